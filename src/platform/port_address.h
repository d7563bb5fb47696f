#pragma once
// A serial port as the operator chose it, resolved once where it is chosen: the window's
// selector at each connect, the command line's --port when the command starts.

#include <string>

namespace vantrel {

struct PortAddress {
    std::string name;    // as chosen: "COM3", or the device path given instead of a number
    std::string device;  // the device that is opened
    std::string key;     // the device every path to it leads to (see DeviceKeyOf)
};

// COM n through the COM-link directories of the program in programDirectory.
PortAddress ComPortAddress(const std::string& programDirectory, int number);
// A device path given instead of a number: it names itself.
PortAddress DevicePathAddress(const std::string& path);

}  // namespace vantrel
