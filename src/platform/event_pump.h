#pragma once

#include <algorithm>

#include "platform/serial_port.h"

namespace vantrel {

// What ends a wait besides its deadline.
enum class Waking {
    kInput,         // new input on the port; no events run meanwhile
    kInputOrEvent,  // new input, or a user event, which runs before the wait returns
    kDeadline,      // nothing but the deadline; events run meanwhile
};

// A loop that ends once more than `limit` seconds have passed waits this much beyond it, so
// that its next pass finds the limit passed.
inline constexpr double kPastLimitSeconds = 0.0001;

// The wait of a loop that ends once more than `limit` seconds have passed, `elapsed` now.
inline double UntilPast(double limit, double elapsed) {
    return std::max(limit - elapsed, 0.0) + kPastLimitSeconds;
}

// Lets user-interface events run, and is the program's one way of waiting.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Lets pending user-interface events run (callbacks included) and returns.
    virtual void ProcessSystemEvents() = 0;
    // Whether the operator asked the running operation to stop. Every loop that lets events
    // run ends at its next check, as at a time-out, and adds no text of its own: the front
    // end that asked says so.
    virtual bool StopRequested() const { return false; }
    // Blocks until what `waking` names happens or `seconds` have passed, whichever first.
    // Sleeps meanwhile: no pass of a loop runs while nothing happens.
    virtual void Wait(SerialPort& port, double seconds, Waking waking) = 0;
};

}  // namespace vantrel
