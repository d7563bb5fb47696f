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
#include <map>
#include <string>
#include <vector>

#include "platform/rs232.h"

namespace vantrel {

// Bits of a GetComStat result; any of them makes it greater than 0.
inline constexpr int kComStatusDeviceGone = 0x0100;
inline constexpr int kComStatusPortNotOpen = 0x0200;

// One open port; only PosixRs232 uses it.
struct PosixPortState {
    int fd = -1;
    double timeoutSeconds = 0.0;
    std::size_t outputLimit = 0;
    std::vector<std::uint8_t> output;
    bool gone = false;
};

class PosixRs232 final : public Rs232 {
public:
    // programDirectory holds the COM<n> links (see ComPortDevicePath).
    explicit PosixRs232(std::string programDirectory);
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
    int GetComStat(int port) override;
    void WaitForInput(int port, double maxSeconds) override;

private:
    PosixPortState* Find(int port);

    std::string programDirectory_;
    std::map<int, PosixPortState> ports_;
};

}  // namespace vantrel
