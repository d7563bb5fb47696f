/*
 * Follows Linux's /proc/self/exe link to the program and drops the file name.
 */
#include "platform/program_dir.h"

#include <filesystem>
#include <system_error>

namespace vantrel {

std::string ProgramDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without the link the working directory stands in; if that fails too, the result is empty,
    // not an exception.
    if (error) return std::filesystem::current_path(error).string();
    return executable.parent_path().string();
}

}  // namespace vantrel
