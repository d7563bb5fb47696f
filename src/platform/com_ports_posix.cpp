#include "platform/com_ports.h"

namespace vantrel {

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
