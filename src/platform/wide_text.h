#pragma once
// Windows only. Texts and paths are UTF-8 inside the program; the system's own calls take
// UTF-16, so they are converted at the call and nowhere else.

#include <string>
#include <string_view>

namespace vantrel {

// Invalid UTF-8 gives an empty string, which no system call accepts as a path.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's text for an error code of GetLastError(), as UTF-8.
std::string SystemErrorText(unsigned long error);

}  // namespace vantrel
