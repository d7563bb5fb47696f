/*
 * Turns a chosen COM number or device path into the name, device and key of a port.
 */
#include "platform/port_address.h"

#include "platform/com_ports.h"

namespace vantrel {

PortAddress ComPortAddress(const std::string& programDirectory, int number) {
    std::string device = ComPortDevicePath(programDirectory, number);
    // Taken before device is moved from below.
    std::string key = DeviceKeyOf(device);
    return {"COM" + std::to_string(number), std::move(device), std::move(key)};
}

PortAddress DevicePathAddress(const std::string& path) { return {path, path, DeviceKeyOf(path)}; }

}  // namespace vantrel
