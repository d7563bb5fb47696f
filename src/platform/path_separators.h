#pragma once

#include <string_view>

namespace vantrel {

// The characters that end a folder's name in a path on this system: '/' on POSIX, and on
// Windows '\' as well.
std::string_view PathSeparators();

}  // namespace vantrel
