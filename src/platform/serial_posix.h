#pragma once
// The RS-232 operations on POSIX termios. The port is always raw (8 data bits, no echo,
// no line editing, no CR/LF translation, no signals); with XON/XOFF off every byte value
// passes both ways unchanged.
//
// Output goes through a queue of our own, bounded by the output queue size given at open,
// which is pushed to the non-blocking descriptor whenever the layer is called. So an
// XOFF that stalls the line shows as an output queue that does not drain.
//
// A device that vanishes (hang-up, EIO) stays "gone" until the port is opened again:
// GetComStat reports kComStatusDeviceGone, GetInQLen and GetOutQLen give kUnknownIoError,
// reads return at once with what they have, writes give kUnknownIoError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/serial_port.h"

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
class PosixSerialPorts final : public SerialPorts {
public:
    explicit PosixSerialPorts(LineErrorCounter lineErrors = DriverLineErrorCounts)
        : lineErrors_(std::move(lineErrors)) {}

    // An empty path (a port number with no device) gives kInvalidPortNumber. The input
    // queue is the driver's; inputQueueSize is accepted and not used.
    std::unique_ptr<SerialPort> OpenComConfig(const std::string& devicePath,
                                              const LineSettings& line, int& error) override;
    // Nothing to wait on: the time passes.
    void WaitWithoutPort(double maxSeconds) override;
    InputSignal SignalWithoutPort() override { return {InputSignal::Kind::kNever}; }

private:
    LineErrorCounter lineErrors_;
};

}  // namespace vantrel
