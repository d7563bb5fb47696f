#pragma once
// The port and bit-rate selectors a connect reads: the window's selectors, or the command
// line's options.

#include <cstdint>

#include "platform/port_address.h"

namespace vantrel {

class LinkControls {
public:
    virtual ~LinkControls() = default;
    // Resolved when asked: the selection as it stands.
    virtual PortAddress Port() const = 0;
    virtual std::uint16_t BaudIndex() const = 0;
};

}  // namespace vantrel
