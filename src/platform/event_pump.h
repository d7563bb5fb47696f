#pragma once

namespace vantrel {

// Lets pending user-interface events run (callbacks included) and returns.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessSystemEvents() = 0;
};

}  // namespace vantrel
