#include "platform/com_ports.h"

namespace vantrel {

// COM numbers are the system's own: the device namespace reaches every one of them,
// COM10 and above included, and no link in the program's directory is consulted.
std::string ComPortDevicePath(const Places&, int port) {
    if (!IsValidComPort(port)) return {};
    return "\\\\.\\COM" + std::to_string(port);
}

// A COM number is the device's own name on Windows.
std::string DeviceKeyOf(const std::string& devicePath, const std::string&) { return devicePath; }

std::string DeviceKeyOf(const std::string& devicePath) { return DeviceKeyOf(devicePath, {}); }

}  // namespace vantrel
