#pragma once

#include <string>

namespace vantrel {

// The directory that holds the running executable, without a closing separator.
std::string ProgramDirectory();

}  // namespace vantrel
