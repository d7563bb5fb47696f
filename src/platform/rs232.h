#pragma once
// The RS-232 operations the program relies on. Every call takes the COM port number
// first; a negative result is an error code of the error-text table, whose texts the
// status window shows.

#include <cstdint>
#include <string>

namespace vantrel {

// Error codes of the RS-232 layer.
enum Rs232Error : int {
    kUnknownSystemError = -1,
    kInvalidPortNumber = -2,
    kPortNotOpen = -3,
    kUnknownIoError = -4,
    kRs232Error = -5,
    kNoSerialPortFound = -6,
    kCannotOpenPort = -7,
    kRs232Timeout = -99,
};

class Rs232 {
public:
    virtual ~Rs232() = default;

    virtual int OpenComConfig(int port, const std::string& deviceName, long baudRate, int parity,
                              int dataBits, int stopBits, int inputQueueSize,
                              int outputQueueSize) = 0;
    virtual int CloseCom(int port) = 0;
    virtual int SetComTime(int port, double seconds) = 0;
    virtual int SetCTSMode(int port, int mode) = 0;
    virtual int SetXMode(int port, int mode) = 0;
    virtual int FlushInQ(int port) = 0;
    virtual int FlushOutQ(int port) = 0;
    // Queues the bytes; returns the count queued or a negative code.
    virtual int ComWrt(int port, const std::uint8_t* bytes, int count) = 0;
    // Reads count bytes, waiting at most the port's I/O time-out; returns bytes read.
    virtual int ComRd(int port, std::uint8_t* buffer, int count) = 0;
    // Reads at most count bytes, ending early after the termination byte.
    virtual int ComRdTerm(int port, std::uint8_t* buffer, int count, int terminationByte) = 0;
    virtual int GetInQLen(int port) = 0;
    virtual int GetOutQLen(int port) = 0;
    // > 0: the port reports an error condition (line error, vanished device, not open).
    virtual int GetComStat(int port) = 0;

    // Blocks until new input arrives on the port or maxSeconds have passed, so that
    // polling loops wait instead of spinning; callers pass about a millisecond.
    virtual void WaitForInput(int port, double maxSeconds) = 0;
};

}  // namespace vantrel
