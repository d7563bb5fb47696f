#pragma once

namespace vantrel {

// Monotonic time in seconds; only differences are used.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;
};

class SteadyClock final : public Clock {
public:
    double Now() override;
};

}  // namespace vantrel
