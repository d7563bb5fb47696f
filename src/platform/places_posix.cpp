/*
 * Answers the directory and permission questions of places.h for POSIX systems. The user's
 * directories come from an XDG variable, then HOME, then the account database, the first absolute
 * path winning; when none is found the lookup returns a problem text instead of a path.
 * MayReplaceFile builds on MayWriteInDirectory, and MakeUserDirectory creates missing parents one
 * by one.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/places.h"

namespace vantrel {
namespace {

constexpr std::string_view kOwnDirectory = "vantrel";
constexpr std::string_view kSystemDirectory = "/etc/vantrel";
constexpr mode_t kUserOnly = 0700;

// Relative values are to be ignored, as the XDG directories say.
std::string AbsoluteDirectory(const char* value) {
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// $HOME, else the home directory of the user's account.
std::string HomeDirectory() {
    auto home = AbsoluteDirectory(std::getenv("HOME"));
    if (!home.empty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The strings of entry point into this buffer, so pw_dir must be copied before it goes out of
    // scope.
    std::array<char, 4096> buffer{};
    // A user without an account entry gives 0 with found null, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return {};
    }
    return AbsoluteDirectory(found->pw_dir);
}

DirectoryLookup XdgDirectory(const char* variable, std::string_view underHome) {
    auto base = AbsoluteDirectory(std::getenv(variable));
    if (base.empty()) {
        const auto home = HomeDirectory();
        if (home.empty()) {
            return {{}, "neither " + std::string(variable) + " nor HOME names a directory"};
        }
        base = home + std::string(underHome);
    }
    return {PathIn(base, kOwnDirectory), {}};
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UserHomeDirectory() { return HomeDirectory(); }

DirectoryLookup UserConfigDirectory() { return XdgDirectory("XDG_CONFIG_HOME", "/.config"); }

DirectoryLookup UserStateDirectory() { return XdgDirectory("XDG_STATE_HOME", "/.local/state"); }

std::string SystemConfigDirectory() { return std::string(kSystemDirectory); }

bool MayWriteInDirectory(const std::string& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool MayReplaceFile(const std::string& path) {
    if (!MayWriteInDirectory(ParentOf(path))) return false;
    // errno is read only after access failed; ENOENT means there is no file yet, and the writable
    // directory lets one be made.
    return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

Result MakeUserDirectory(const std::string& directory) {
    std::string made;
    // Starting past the first character keeps a leading slash from yielding an empty name: "/a/b"
    // makes "/a", then "/a/b".
    std::size_t from = 1;
    while (from <= directory.size()) {
        auto slash = directory.find('/', from);
        if (slash == std::string::npos) slash = directory.size();
        made = directory.substr(0, slash);
        from = slash + 1;
        // EEXIST lets existing parents pass with their mode unchanged, but a plain file passes
        // too, so the stat below settles it.
        if (::mkdir(made.c_str(), kUserOnly) == 0 || errno == EEXIST) continue;
        return Result::Failed(std::strerror(errno));
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return Result::Failed(std::strerror(ENOTDIR));
}

}  // namespace vantrel
