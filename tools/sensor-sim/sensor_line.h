#pragma once
// The sensor's end of a line, free of any device: what the tool set on its end, and a way
// to send bytes towards the tool or hang up. A pseudo-terminal is one; an in-process line
// on virtual time is another.

#include <cstdint>
#include <span>

namespace vantrel::sim {

struct LineState {
    long baud = 0;  // the bit rate the tool set on its end
    bool xonXoff = false;
};

// What Send gives besides a count of bytes taken.
enum SendResult : long {
    kSendBlocked = -1,      // the line takes nothing now; try again once it drains
    kSendInterrupted = -2,  // nothing taken this time; try again at once
    kSendGone = -3,         // the line is gone for good
};

class SensorLine {
public:
    virtual ~SensorLine() = default;
    virtual LineState Line() const = 0;
    // Bytes towards the tool: the count taken, or a SendResult.
    virtual long Send(std::span<const std::uint8_t> bytes) = 0;
    // The sensor drops the line: the device vanishes for the tool.
    virtual void HangUp() = 0;
};

}  // namespace vantrel::sim
