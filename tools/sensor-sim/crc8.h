#pragma once
// The sensor's frame check: CRC-8, reflected polynomial 0x8C, register start 0xAA.
// Deliberately independent of the tool's own CRC code, so each checks the other.

#include <cstdint>
#include <span>

namespace vantrel::sim {

inline constexpr std::uint8_t kCrcStart = 0xAA;

std::uint8_t Crc8(std::span<const std::uint8_t> bytes, std::uint8_t start = kCrcStart);

}  // namespace vantrel::sim
