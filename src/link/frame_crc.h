#pragma once

#include <cstdint>

namespace vantrel {

// CRC-8 of the sensor frames over count bytes from bytes[start]: reflected 0x31, register
// starting at 0xAA, no final XOR. A block followed by its own CRC gives 0.
std::uint8_t FrameCrc(const std::uint8_t* bytes, int start, int count);

}  // namespace vantrel
