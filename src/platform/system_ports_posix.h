#pragma once
// The Linux side of FindSystemSerialPorts, over a device tree that tests can fake.

#include <string>
#include <vector>

#include "platform/com_links.h"

namespace vantrel {

struct DeviceTree {
    std::string ttyClass = "/sys/class/tty";
    std::string devices = "/dev";
    std::string byId = "/dev/serial/by-id";
};

// Every tty of the class that a device stands behind: not the virtual consoles and
// pseudo-terminals, nor a UART slot of the kernel's with no UART in it (type 0). A USB
// adapter's name and serial number come from the USB device above the tty.
std::vector<FoundPort> FindSerialPortsIn(const DeviceTree& tree);

}  // namespace vantrel
