#include "platform/system_ports.h"
#include "ui/com_selector.h"

namespace vantrel {

// The Qt kit for Windows has no SerialPort module; the registry's list is the one the
// command line shows.
std::vector<FoundPort> FindSystemPorts() { return FindSystemSerialPorts(); }

}  // namespace vantrel
