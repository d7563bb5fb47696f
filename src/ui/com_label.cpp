/*
 * Builds a port's label from left to right, leaving out the parts the entry lacks.
 */
#include "ui/com_label.h"

#include <string_view>

namespace vantrel {

std::string ComLabel(const ComEntry& entry) {
    constexpr std::string_view kGap = "  ";
    // A built-in port's driver name says less than its path.
    const bool named = !entry.adapter.empty() && !entry.device.starts_with("/dev/ttyS");
    std::string label;
    if (entry.number != 0) label = "COM" + std::to_string(entry.number) + std::string(kGap);
    label += named ? entry.adapter : entry.device;
    // The serial number only follows an adapter name: number 3 on /dev/ttyS0 gives "COM3
    // /dev/ttyS0", whatever serial number the entry holds.
    if (named && !entry.serialNumber.empty()) label += " (" + entry.serialNumber + ")";
    for (const auto& reason : entry.reasons) label += std::string(kGap) + "(" + reason + ")";
    return label;
}

}  // namespace vantrel
