#include <filesystem>
#include <system_error>

#include "platform/com_ports.h"

namespace vantrel {

std::string ComPortDevicePath(const std::string& programDirectory, int port) {
    if (!IsValidComPort(port)) return {};
    const auto link = std::filesystem::path(programDirectory) / ("COM" + std::to_string(port));
    std::error_code error;
    // symlink_status: a dangling link still names this port; falling back to /dev/ttyS
    // would talk to a different device.
    if (std::filesystem::exists(std::filesystem::symlink_status(link, error))) return link.string();
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace vantrel
