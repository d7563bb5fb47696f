#pragma once
// Which COM number each serial port is listed under, as the window's COM selector and
// `vantrel ports` both list them (see ComPortDevicePath for where a number leads). A USB
// adapter keeps its number across unplugging and restarts through a COM link to its stable
// by-id path; a new adapter gets the first free number from 5 up.
//
// PlanComPorts is the rule alone, over plain data; ListComPorts reads the links, plans, and
// makes the new links. How an entry reads in the selector is the window's (ComLabel).

#include <string>
#include <vector>

#include "platform/com_links.h"
#include "platform/places.h"

namespace vantrel {

inline constexpr int kFirstAdapterComPort = 5;

struct ComEntry {
    int number = 0;  // 0 for an adapter that got none
    bool mayOpen = false;
    // What stands behind the number (the device found, else what its link holds), and the
    // adapter's name and serial number where known.
    std::string device{};
    std::string adapter{};
    std::string serialNumber{};
    // Why it cannot be opened, one cause each ("not connected"); none when it may be.
    std::vector<std::string> reasons{};

    // The reasons in one text, "; " between them.
    std::string Reason() const;
};

struct ComPortPlan {
    std::vector<ComEntry> entries;  // by COM number
    std::vector<ComLinkToMake> linksToMake;
};

// The rule:
// - each COM<n> entry keeps n; it shows the found port it leads to (by by-id or system
//   path), else its target, "not connected" when dangling;
// - /dev/ttyS<n-1>, and a port the system itself calls COM n (Windows), shows as COM n
//   unless an entry COM<n> shadows it;
// - any other port that no entry leads to gets the first number from 5 up that no entry
//   and no listed ttyS port holds, to be recorded as a link to its by-id path (its system
//   path when it has none).
ComPortPlan PlanComPorts(const std::vector<FoundPort>& ports, const std::vector<ComLink>& links);

// Reads the links, plans, and makes the new links where places say. An adapter whose link
// cannot be made is listed as one that cannot be opened, with the file and the reason,
// since its number would lead elsewhere. The ports' accessError is filled here.
std::vector<ComEntry> ListComPorts(const Places& places, std::vector<FoundPort> ports);

}  // namespace vantrel
