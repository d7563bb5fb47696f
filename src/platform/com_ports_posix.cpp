#include <filesystem>
#include <system_error>

#include "platform/com_ports.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;

bool IsIn(const fs::path& path, const fs::path& directory) {
    return !directory.empty() && path.parent_path() == directory;
}

// Follows the links at the path's end one by one; stops at a name in byIdDirectory, which is
// stable, or at the last name that exists.
fs::path FollowToDevice(fs::path path, const fs::path& byId) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (IsIn(path, byId)) return path;
        std::error_code error;
        if (!fs::is_symlink(path, error)) break;
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    std::error_code error;
    const fs::path device = fs::canonical(path, error);
    return error ? path : device;
}

// The adapter's name under byId whose link leads to the device, if any.
fs::path StableNameOf(const fs::path& device, const fs::path& byId) {
    std::error_code error;
    for (fs::directory_iterator entries(byId, error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        std::error_code resolve;
        if (fs::canonical(entries->path(), resolve) == device && !resolve) return entries->path();
    }
    return {};
}

}  // namespace

std::string DeviceKeyOf(const std::string& devicePath, const std::string& byIdDirectory) {
    if (devicePath.empty()) return {};
    fs::path byId = fs::path(byIdDirectory).lexically_normal();
    if (!byId.has_filename()) byId = byId.parent_path();
    const fs::path reached = FollowToDevice(fs::path(devicePath).lexically_normal(), byId);
    if (IsIn(reached, byId)) return reached.string();
    const fs::path stable = StableNameOf(reached, byId);
    return stable.empty() ? reached.string() : stable.string();
}

std::string DeviceKeyOf(const std::string& devicePath) {
    return DeviceKeyOf(devicePath, "/dev/serial/by-id");
}

std::string ComPortDevicePath(const Places& places, int port) {
    if (!IsValidComPort(port)) return {};
    for (const auto& directory : ComLinkDirectories(places)) {
        // A dangling link still names this port; falling back to /dev/ttyS would talk to
        // a different device.
        const auto link = PathIn(directory, "COM" + std::to_string(port));
        if (EntryExists(link)) return link;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace vantrel
