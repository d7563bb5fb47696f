#pragma once
// The serial ports of this system without a GUI toolkit, for the command line's port list,
// and whether a port can be had now: the state of a port as `vantrel ports` shows it and
// the reason added to a failed open.

#include <string>
#include <string_view>
#include <vector>

#include "platform/com_links.h"

namespace vantrel {

// The serial ports the system has (on Linux from sysfs, on Windows from the registry),
// with their stable by-id paths, adapter names and serial numbers where known.
std::vector<FoundPort> FindSystemSerialPorts();

enum class PortUse {
    kFree,
    kInUse,  // another program holds it, as this tool holds the port it works on
    kNoSuchDevice,
    kNoPermission,
    kNotASerialPort,
    kOtherError,
};

struct PortProbe {
    PortUse use = PortUse::kFree;
    std::string systemReason;  // the system's words for kOtherError
};

// Opens the port for a moment without touching its line settings and lets it go. A port
// this tool holds shows as in use to every other process.
PortProbe ProbePort(const std::string& devicePath);

// "free", "in use by another program", ...
std::string PortUseWords(const PortProbe& probe);

}  // namespace vantrel
