#pragma once
// A pseudo-terminal for the waits' tests: the test writes at the master side, the code under
// test opens the slave as its serial port. POSIX only.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial_port.h"

namespace vantrel::testing {

class PtyLine {
public:
    PtyLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slavePath_ = ptsname(master_);
        }
    }
    ~PtyLine() {
        if (master_ >= 0) close(master_);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The slave as a port at 115200 bit/s; none when the pseudo-terminal could not be made.
    std::unique_ptr<SerialPort> Open(SerialPorts& ports) const {
        if (slavePath_.empty()) return nullptr;
        auto opened = ports.Open(slavePath_, LineSettings{115200, 0, 8, 1, 4096, 4096});
        return opened ? std::move(*opened) : nullptr;
    }

    bool Send(std::uint8_t byte) const { return write(master_, &byte, 1) == 1; }

    // Looks at the port as a loop does, then sends a byte and lets it arrive: it comes
    // between the look and the loop's wait. The count the look saw, or -1 when the byte
    // could not be sent.
    int LookThenSend(SerialPort& port, std::uint8_t byte) const {
        const int looked = port.InputWaiting();
        if (!Send(byte)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return looked;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace vantrel::testing
