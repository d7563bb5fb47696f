/*
 * Collects the trusted public keys from a list of directories. LoadTrustedKeys lists each
 * directory with ListKeyFiles and passes the files to ReadKey; all three share one TrustedKeys, in
 * which Problem records what went wrong. The false that Problem returns travels up and ends the
 * loading. Keys read before that stay in the result, so a caller has to ask HasProblem and not
 * just look at the keys.
 */
#include "files/trusted_keys.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotAMinisignKey = "not a minisign public key";
constexpr std::string_view kNotADirectory = "not a directory";

// Paths are UTF-8 on every system.
fs::path PathOf(const std::string& utf8) {
    // Built from char8_t because Windows would read plain char in its own code page.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool Problem(TrustedKeys& keys, std::string path, std::string reason) {
    keys.problemPath = std::move(path);
    keys.problemReason = std::move(reason);
    return false;
}

// The key files of one directory, sorted; false (problem set) when it cannot be listed.
bool ListKeyFiles(const std::string& directory, std::vector<std::string>& files,
                  TrustedKeys& keys) {
    std::error_code error;
    // Does not follow a link, so a link to a missing directory counts as present and fails at the
    // listing instead of passing for "no keys".
    const auto status = fs::symlink_status(PathOf(directory), error);
    // Tested before error, since a missing path may set error as well.
    if (status.type() == fs::file_type::not_found) return true;
    if (error) return Problem(keys, directory, error.message());
    fs::directory_iterator entries(PathOf(directory), error);
    if (error) {
        const bool notDirectory = error == std::errc::not_a_directory;
        return Problem(keys, directory,
                       notDirectory ? std::string(kNotADirectory) : error.message());
    }
    // A failing increment turns the iterator into the end iterator, so the loop stops and error
    // has to be checked after it.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = Utf8Of(entries->path().filename());
        if (name.size() > kTrustedKeyExtension.size() && name.ends_with(kTrustedKeyExtension)) {
            files.push_back(Utf8Of(entries->path()));
        }
    }
    if (error) return Problem(keys, directory, error.message());
    // Directory order is unspecified; sorting makes the key order and the first problem found
    // repeatable.
    std::sort(files.begin(), files.end());
    return true;
}

bool ReadKey(const std::string& file, TrustedKeys& keys) {
    std::string text;
    std::string reason;
    switch (ReadRegularFile(file, text, kMaxMinisignFileBytes, &reason)) {
        case FileRead::kRead:
            break;
        case FileRead::kMissing:
        // The file was listed a moment ago, so its absence now is a problem, unlike a missing
        // directory.
        case FileRead::kFailed:
            return Problem(keys, file, std::move(reason));
        case FileRead::kNotARegularFile:
        case FileRead::kTooLarge:
            return Problem(keys, file, std::string(kNotAMinisignKey));
    }
    auto key = ParseMinisignPublicKey(text);
    if (!key) return Problem(keys, file, std::string(kNotAMinisignKey));
    keys.keys.push_back({file, std::move(*key)});
    return true;
}

}  // namespace

TrustedKeys LoadTrustedKeys(const std::vector<std::string>& directories) {
    TrustedKeys keys;
    for (const auto& directory : directories) {
        std::vector<std::string> files;
        if (!ListKeyFiles(directory, files, keys)) return keys;
        for (const auto& file : files) {
            if (!ReadKey(file, keys)) return keys;
        }
    }
    return keys;
}

}  // namespace vantrel
