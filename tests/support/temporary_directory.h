#pragma once
// A new directory under the system's temporary directory, on POSIX and Windows alike.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vantrel::testing {

// The directory's path, or empty when none could be made.
inline std::string MakeTemporaryDirectory(const std::string& prefix) {
    static std::mt19937 generator{std::random_device{}()};
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = base / (prefix + std::to_string(generator()));
        if (std::filesystem::create_directory(path, error)) return path.string();
    }
    return {};
}

}  // namespace vantrel::testing
