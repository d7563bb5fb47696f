/*
 * Translates between selector indices and bit rates through one table in which a rate's position
 * is its index, so inserting or reordering a rate changes what an index means to callers.
 */
#include "platform/baud_rates.h"

#include <array>
#include <cstddef>

namespace vantrel {
namespace {

constexpr std::array kBaudRates{9600L, 19200L, 38400L, 57600L, 115200L};
static_assert(kBaudRates[kBaudIndex115200] == 115200);

}  // namespace

long BaudRateFor(int baudIndex) {
    if (baudIndex < 0 || static_cast<std::size_t>(baudIndex) >= kBaudRates.size()) {
        return kBaudRates[kBaudIndex115200];
    }
    return kBaudRates[static_cast<std::size_t>(baudIndex)];
}

std::optional<std::uint16_t> BaudIndexOf(long bitRate) {
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        if (kBaudRates[i] == bitRate) return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

}  // namespace vantrel
