#pragma once
// vantrel ports: what the window's COM selector lists, with the device behind each number,
// the adapter, and whether the port can be had now.

#include <functional>
#include <string>
#include <vector>

#include "platform/places.h"
#include "operations/com_port_plan.h"
#include "platform/com_links.h"
#include "platform/system_ports.h"

namespace vantrel::cli {

struct ListedPort {
    ComEntry entry;
    std::string opens;  // the path `--port <n>` opens: a COM link or the system's device
    PortProbe probe;    // asked only of a port the selector would let be chosen
    bool probed = false;
};

using PortProber = std::function<PortProbe(const std::string& devicePath)>;

// The selector's list for these places and ports (new adapters' links made as the selector
// makes them), each port that may be opened probed.
std::vector<ListedPort> ListPorts(const Places& places, std::vector<FoundPort> found,
                                  const PortProber& probe = ProbePort);

// One line per port: "COM5  /dev/ttyUSB0  FTDI FT232R USB UART (A10K1ABC)  free".
std::string PortsListing(const std::vector<ListedPort>& ports);
// {"ports": [{"com", "device", "opens", "adapter", "serialNumber", "inUse", "state"}]}.
std::string JsonPorts(const std::vector<ListedPort>& ports);

// The words a failed open of devicePath adds after its fixed status text; empty when the
// port shows nothing wrong by now.
std::string OpenFailureWords(const std::string& devicePath, const PortProber& probe = ProbePort);

}  // namespace vantrel::cli
