#pragma once
// What the sensor, the boot loader and our files hold are bytes. Shown as text, bytes that
// are valid UTF-8 read as UTF-8 and any others as Windows-1252 (0xB5 is µ).

#include <string>
#include <string_view>

namespace vantrel {

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, by the rule above.
std::string Utf8TextFromBytes(std::string_view bytes);

}  // namespace vantrel
