#pragma once
// SHA-256, so that what the tool wrote back can be checked against what it read: a backup
// file that another update replaced since must never go into this sensor as its own.

#include <string>
#include <string_view>

namespace vantrel {

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vantrel
