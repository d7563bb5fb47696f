/*
 * Puts a port probe's result into words for the user; kOtherError leaves the switch and falls back
 * to the system's own text, carried in the probe.
 */
#include "platform/system_ports.h"

namespace vantrel {

std::string PortUseWords(const PortProbe& probe) {
    switch (probe.use) {
        case PortUse::kFree:
            return "free";
        case PortUse::kInUse:
            return "in use by another program";
        case PortUse::kNoSuchDevice:
            return "no such device";
        case PortUse::kNoPermission:
            return "no permission: join the dialout group";
        case PortUse::kNotASerialPort:
            return "not a serial port";
        case PortUse::kOtherError:
            break;
    }
    return probe.systemReason;
}

}  // namespace vantrel
