#pragma once
// The serial devices of POSIX termios, under SystemSerialPort. The line is always raw (no
// echo, no line editing, no CR/LF translation, no signals); with XON/XOFF off every byte
// value passes both ways unchanged. The descriptor is non-blocking; the port's waits poll it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/system_serial_port.h"

namespace vantrel {

// Line errors a driver has counted on a port since it was opened.
struct LineErrorCounts {
    long framing = 0;
    long parity = 0;
    long overrun = 0;  // of the UART and of the driver's buffer
    long breaks = 0;
};

// The counts for the device open on fd, or nothing when its driver keeps none.
using LineErrorCounter = std::function<std::optional<LineErrorCounts>(int fd)>;

// TIOCGICOUNT: a UART or USB adapter counts; a pseudo-terminal does not.
std::optional<LineErrorCounts> DriverLineErrorCounts(int fd);

// A port is used by one program at a time: an open takes flock(LOCK_EX) on the device,
// which holds against root as well, and TIOCEXCL, which also keeps out programs that take
// no lock; a device held elsewhere gives kCannotOpenPort. Closing releases both.
class PosixSerialPorts final : public SystemSerialPorts {
public:
    explicit PosixSerialPorts(LineErrorCounter lineErrors = DriverLineErrorCounts)
        : lineErrors_(std::move(lineErrors)) {}

    InputSignal SignalWithoutPort() override { return {InputSignal::Kind::kNever}; }

protected:
    // The input queue is the driver's; inputQueueSize is accepted and not used.
    OpenedDevice OpenDevice(const std::string& devicePath, const LineSettings& line) override;

private:
    LineErrorCounter lineErrors_;
};

}  // namespace vantrel
