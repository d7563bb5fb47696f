#pragma once

#include <cstdint>

namespace vantrel {

// Which COM port and which bit rate the link uses; copied from the update panel's
// selectors at every connect.
struct LinkSettingsRecord {
    std::uint16_t portNumber = 1;
    std::uint16_t baudIndex = 0;
};

}  // namespace vantrel
