/*
 * Rests the whole-file read, the create-only write, the error text and the path comparison on
 * ReadRegularFile and WriteNewFile, whose bodies are the system's own.
 */
#include "platform/file_system.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/path_separators.h"

namespace vantrel {

bool ReadWholeFile(const std::string& path, std::string& contents) {
    return ReadRegularFile(path, contents, std::numeric_limits<std::size_t>::max()) ==
           FileRead::kRead;
}

Result CreateNewFile(const std::string& path, std::string_view contents) {
    const auto separator = path.find_last_of(PathSeparators());
    const std::string directory = separator == std::string::npos ? "." : path.substr(0, separator);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // Attempt 1 gives an empty name, which ends WriteNewFile's search, so a taken name fails
    // instead of leading to another.
    const auto onlyThatName = [&name](int attempt) { return attempt == 0 ? name : std::string(); };
    return WriteNewFile(directory.empty() ? "/" : directory, contents, onlyThatName).Outcome();
}

std::string FileErrorText(int error) {
    // The marker is -1, no errno value, so it must be caught before strerror.
    return error == kNotARegularFile ? std::string("not a regular file") : std::strerror(error);
}

bool SamePath(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

}  // namespace vantrel
