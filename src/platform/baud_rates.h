#pragma once
// The bit rates the baud selector offers, by index.

#include <cstdint>
#include <optional>

namespace vantrel {

// The index of 115200 bit/s: the default selection, and the rate the restore always uses.
inline constexpr std::uint16_t kBaudIndex115200 = 4;

// Indices 0..4 select 9600..115200; any other value gives 115200.
long BaudRateFor(int baudIndex);

// The index that selects bitRate, or nothing for a rate the selector does not offer.
std::optional<std::uint16_t> BaudIndexOf(long bitRate);

}  // namespace vantrel
