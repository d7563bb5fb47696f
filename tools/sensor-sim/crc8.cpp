#include "crc8.h"

#include <array>

namespace vantrel::sim {
namespace {

// Bitwise derivation rather than a literal table: a typo in a copied table would be
// shared with whatever it was copied from.
constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned reg = index;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1U) != 0 ? (reg >> 1U) ^ 0x8CU : reg >> 1U;
        }
        table[index] = static_cast<std::uint8_t>(reg);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x5E && kTable[0x80] == 0x8C);

}  // namespace

std::uint8_t Crc8(std::span<const std::uint8_t> bytes, std::uint8_t start) {
    std::uint8_t reg = start;
    for (std::uint8_t byte : bytes) reg = kTable[static_cast<std::uint8_t>(reg ^ byte)];
    return reg;
}

}  // namespace vantrel::sim
