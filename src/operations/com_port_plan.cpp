/*
 * Gives the serial ports their COM numbers and says why a listed one cannot be opened.
 * PlanComPorts works in passes whose order matters: existing links claim their numbers first, then
 * ports the system numbers itself, and the ports left over take free numbers. The numbers taken
 * and the ports reached are carried from pass to pass. ListComPorts fills in the access errors
 * before planning, because the plan turns them into reasons, and afterwards makes the planned
 * links and marks the entries whose link failed.
 */
#include "operations/com_port_plan.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/com_ports.h"

namespace vantrel {
namespace {

constexpr std::string_view kNotConnected = "not connected";
constexpr std::string_view kNoPermission = "no permission: join the dialout group";
constexpr std::string_view kNoFreeNumber = "no free COM number";
constexpr std::string_view kNotALink = "(entry in the program's directory)";

// An empty text means the port may be opened: MakeEntry derives mayOpen from it, so every error
// has to give some words.
std::string AccessReason(int accessError) {
    if (accessError == 0) return {};
    if (accessError == EACCES || accessError == EPERM) return std::string(kNoPermission);
    return "cannot be opened: " + std::generic_category().message(accessError);
}

// An entry for a port found, or (port null) for a link that leads to none of them.
ComEntry MakeEntry(int number, const FoundPort* port, const std::string& device,
                   const std::string& reason) {
    ComEntry entry;
    entry.number = number;
    entry.mayOpen = reason.empty();
    entry.device = device;
    if (!reason.empty()) entry.reasons.push_back(reason);
    if (port != nullptr) {
        entry.adapter = port->description;
        entry.serialNumber = port->serialNumber;
    }
    return entry;
}

ComEntry MakeEntry(int number, const FoundPort& port) {
    return MakeEntry(number, &port, port.systemPath, AccessReason(port.accessError));
}

bool LeadsTo(const ComLink& link, const FoundPort& port) {
    if (link.target.empty()) return false;
    return link.target == port.systemPath ||
           (!port.byIdPath.empty() && link.target == port.byIdPath);
}

// The first port the link leads to wins. Its address goes into reached, which keeps it from
// getting a second number as a new adapter; the addresses hold only while the ports vector is left
// unchanged.
ComEntry EntryOfLink(const ComLink& link, const std::vector<FoundPort>& ports,
                     std::set<const FoundPort*>& reached) {
    for (const auto& port : ports) {
        if (!LeadsTo(link, port)) continue;
        reached.insert(&port);
        return MakeEntry(link.number, port);
    }
    const std::string name = link.target.empty() ? std::string(kNotALink) : link.target;
    // Tested before the access error, so a link to an unplugged adapter reads "not connected"
    // rather than as a system error.
    if (link.dangling) return MakeEntry(link.number, nullptr, name, std::string(kNotConnected));
    return MakeEntry(link.number, nullptr, name, AccessReason(link.accessError));
}

// The stable name first, so that two new adapters get their numbers in the same order
// however the system happens to list them.
std::string SortKey(const FoundPort& port) {
    return port.byIdPath.empty() ? port.systemPath : port.byIdPath;
}

// With 5, 6 and 8 taken the result is 7. When every number up to kHighestComPort is taken it is 0,
// which no port can have and the caller tests for.
int FirstFreeNumber(const std::set<int>& taken) {
    for (int number = kFirstAdapterComPort; number <= kHighestComPort; ++number) {
        if (!taken.contains(number)) return number;
    }
    return 0;
}

// Why the new link of an adapter was not made, or nothing when it was.
std::optional<std::string> LinkNotMade(const Places& places, const DirectoryLookup& directory,
                                       const ComLinkToMake& link) {
    const std::string name = "COM" + std::to_string(link.number);
    if (directory.path.empty())
        return "COM number not recorded in " + name + ": " + directory.problem;
    const Result made = places.portable ? Result{} : MakeUserDirectory(directory.path);
    // Holds the directory's failure; once the directory is there, the error of making the link
    // replaces it.
    std::string reason = made.Reason();
    if (made) {
        const int error = MakeComLink(directory.path, link);
        if (error == 0) return std::nullopt;
        reason = std::generic_category().message(error);
    }
    return "COM number not recorded in " + PathIn(directory.path, name) + ": " + reason;
}

}  // namespace

std::string ComEntry::Reason() const {
    std::string text;
    for (const auto& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
    return text;
}

ComPortPlan PlanComPorts(const std::vector<FoundPort>& ports, const std::vector<ComLink>& links) {
    ComPortPlan plan;
    std::set<int> taken;
    std::set<const FoundPort*> reached;
    for (const auto& link : links) {
        taken.insert(link.number);
        plan.entries.push_back(EntryOfLink(link, ports, reached));
    }
    std::set<int> ttySNumbers;
    for (const auto& port : ports) {
        const auto number = SystemComNumber(port.systemPath);
        if (!number) continue;
        // Kept apart from taken during this loop, so that the shadow test below sees link numbers
        // only. Merged at once, a second port with the same system number would vanish from the
        // list.
        ttySNumbers.insert(*number);
        if (taken.contains(*number)) continue;  // shadowed by an entry COM<n>
        plan.entries.push_back(MakeEntry(*number, port));
    }
    // Must come before new numbers are given: /dev/ttyS4 is COM5, so with it present and no links
    // the first new adapter gets 6.
    taken.insert(ttySNumbers.begin(), ttySNumbers.end());

    std::vector<const FoundPort*> newPorts;
    for (const auto& port : ports) {
        if (!SystemComNumber(port.systemPath) && !reached.contains(&port))
            newPorts.push_back(&port);
    }
    std::sort(newPorts.begin(), newPorts.end(),
              [](const FoundPort* a, const FoundPort* b) { return SortKey(*a) < SortKey(*b); });
    for (const FoundPort* port : newPorts) {
        const int number = FirstFreeNumber(taken);
        if (number == 0) {
            // The adapter is still listed, under number 0 and with its reason, but no link is
            // planned for it.
            plan.entries.push_back(
                MakeEntry(0, port, port->systemPath, std::string(kNoFreeNumber)));
            continue;
        }
        // Claimed at once, so that the next new adapter gets another number.
        taken.insert(number);
        // The link's target is the by-id path where there is one, a string LeadsTo will match when
        // the links are next read.
        plan.linksToMake.push_back({number, SortKey(*port)});
        plan.entries.push_back(MakeEntry(number, *port));
    }
    // Entries with number 0 come first, and entries with equal numbers keep the order in which
    // they were added.
    std::stable_sort(plan.entries.begin(), plan.entries.end(),
                     [](const ComEntry& a, const ComEntry& b) { return a.number < b.number; });
    return plan;
}

std::vector<ComEntry> ListComPorts(const Places& places, std::vector<FoundPort> ports) {
    for (auto& port : ports) port.accessError = AccessError(port.systemPath);
    auto plan = PlanComPorts(ports, ReadComLinks(ComLinkDirectories(places)));
    const auto directory = NewComLinkDirectory(places);
    for (const auto& link : plan.linksToMake) {
        const auto notMade = LinkNotMade(places, directory, link);
        if (!notMade) continue;
        for (auto& entry : plan.entries) {
            // A planned number was free when it was given, so only the new adapter's entry
            // matches.
            if (entry.number != link.number) continue;
            entry.mayOpen = false;
            entry.reasons.push_back(*notMade);
        }
    }
    return plan.entries;
}

}  // namespace vantrel
