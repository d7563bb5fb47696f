#pragma once
// Texts the files layer writes, each kept once.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::file_texts {

// Written into the panel settings file; the same text is the main window's title.
inline constexpr std::string_view kScopeVersion = "Vantrel V1.1";

}  // namespace vantrel::file_texts
