/*
 * Supplies the POSIX answer: the slash alone ends a folder's name.
 */
#include "platform/path_separators.h"

namespace vantrel {

std::string_view PathSeparators() { return "/"; }

}  // namespace vantrel
