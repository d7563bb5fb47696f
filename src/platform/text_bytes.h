#pragma once
// Texts from the sensor and from our files are bytes. Bytes that form valid UTF-8 are
// read as UTF-8, any others as Windows-1252, one character per byte; the user interface
// shows them by the same rule. These helpers keep a cut text within that rule.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The length of the longest prefix of at most limit bytes that ends between two
// characters: in valid UTF-8 never inside a sequence; otherwise every byte is one.
std::size_t WholeCharacterLength(std::string_view bytes, std::size_t limit);

// The text cut to at most limit bytes without splitting a character.
std::string CutToWholeCharacters(std::string_view bytes, std::size_t limit);

// One Windows-1252 byte as a UTF-16 unit, and back; false for a unit the code page lacks.
char16_t Windows1252ToUnicode(unsigned char byte);
bool UnicodeToWindows1252(char16_t unit, char& byte);

// The bytes as UTF-8 text by the rule above, for outputs that carry UTF-8 only.
std::string Utf8TextFromBytes(std::string_view bytes);

}  // namespace vantrel
