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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rs232.h"

namespace vantrel {

// Bits of a GetComStat result; any of them makes it greater than 0.
inline constexpr int kComStatusOverrun = 0x0001;
inline constexpr int kComStatusParityError = 0x0002;
inline constexpr int kComStatusFramingError = 0x0004;
inline constexpr int kComStatusBreak = 0x0008;
inline constexpr int kComStatusDeviceGone = 0x0100;
inline constexpr int kComStatusPortNotOpen = 0x0200;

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

// One open port; only PosixRs232 uses it.
struct PosixPortState {
    int fd = -1;
    double timeoutSeconds = 0.0;
    std::size_t outputLimit = 0;
    std::vector<std::uint8_t> output;
    bool gone = false;
    std::optional<LineErrorCounts> lineErrorsSeen;  // at the last check
};

// A port is used by one program at a time: an open takes flock(LOCK_EX) on the device,
// which holds against root as well, and TIOCEXCL, which also keeps out programs that take
// no lock; a device held elsewhere gives kCannotOpenPort. Closing releases both.
class PosixRs232 final : public Rs232 {
public:
    // programDirectory holds the COM<n> links (see ComPortDevicePath).
    explicit PosixRs232(std::string programDirectory,
                        LineErrorCounter lineErrors = DriverLineErrorCounts);
    ~PosixRs232() override;
    PosixRs232(const PosixRs232&) = delete;
    PosixRs232& operator=(const PosixRs232&) = delete;

    // A non-empty deviceName is opened as a path instead of the port number's device.
    // Parity: 0 none, 1 odd, 2 even. The input queue is the driver's; inputQueueSize is
    // accepted and not used. Opening a port that is open re-opens it.
    int OpenComConfig(int port, const std::string& deviceName, long baudRate, int parity,
                      int dataBits, int stopBits, int inputQueueSize, int outputQueueSize) override;
    // Discards what is still queued for sending, so that closing never waits on a stalled
    // line. Gives kPortNotOpen and does nothing else for a port that is not open.
    int CloseCom(int port) override;
    int SetComTime(int port, double seconds) override;
    int SetCTSMode(int port, int mode) override;
    int SetXMode(int port, int mode) override;
    int FlushInQ(int port) override;
    int FlushOutQ(int port) override;
    // When the queue lacks room, waits up to the port's time-out for the line to make
    // room; returns the count queued, which is short only when that time ran out.
    int ComWrt(int port, const std::uint8_t* bytes, int count) override;
    int ComRd(int port, std::uint8_t* buffer, int count) override;
    // The termination byte is consumed but neither stored nor counted.
    int ComRdTerm(int port, std::uint8_t* buffer, int count, int terminationByte) override;
    int GetInQLen(int port) override;
    int GetOutQLen(int port) override;
    // Line errors count from the last check (or the open or input flush after it): the
    // errors of bytes already discarded do not fail a later exchange.
    int GetComStat(int port) override;
    void WaitForInput(int port, double maxSeconds) override;

private:
    PosixPortState* Find(int port);

    std::string programDirectory_;
    LineErrorCounter lineErrors_;
    std::map<int, PosixPortState> ports_;
};

}  // namespace vantrel
