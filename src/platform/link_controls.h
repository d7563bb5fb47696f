#pragma once
// The port and bit-rate selectors a connect reads: the window's selectors, or the command
// line's options.

#include <cstdint>

namespace vantrel {

class LinkControls {
public:
    virtual ~LinkControls() = default;
    virtual std::uint16_t ComPort() const = 0;
    virtual std::uint16_t BaudIndex() const = 0;
};

}  // namespace vantrel
