/*
 * Builds the list of serial ports under COM numbers and records numbers for new adapters as
 * symbolic links. ListComPorts fills each port's accessError, reads the existing links, lets
 * PlanComPorts decide, then makes the planned links and marks entries whose link failed.
 * PlanComPorts touches no files: links claim their numbers first, then ports with a system number,
 * then the remaining ports take free ones. An entry may be opened only while its reason is empty,
 * so a failure is passed on as reason text.
 */
#include "platform/port_list.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/com_ports.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTtySPrefix = "/dev/ttyS";
constexpr std::string_view kWindowsDevicePrefix = "\\\\.\\";
constexpr std::string_view kLabelGap = "  ";
constexpr std::string_view kNotConnected = "not connected";
constexpr std::string_view kNoPermission = "no permission: join the dialout group";
constexpr std::string_view kNoFreeNumber = "no free COM number";
constexpr std::string_view kNotALink = "(entry in the program's directory)";

// "123" -> 123 for a number without sign or leading zero; nothing otherwise.
std::optional<int> ParsePortNumber(std::string_view digits) {
    // At most three digits keeps value within 999, so it cannot overflow; "05" is refused so that
    // a number has one spelling only.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> ComLinkNumber(std::string_view name);

// COM n for /dev/ttyS<n-1>, and for a port the system itself names COM n (Windows).
std::optional<int> SystemComNumber(std::string_view systemPath) {
    // "\\.\COM3" loses its prefix and gives 3; "/dev/ttyS4" gives 5, as ttyS counts from 0.
    if (systemPath.starts_with(kWindowsDevicePrefix)) {
        systemPath.remove_prefix(kWindowsDevicePrefix.size());
    }
    if (systemPath.starts_with("COM")) return ComLinkNumber(systemPath);
    if (!systemPath.starts_with(kTtySPrefix)) return std::nullopt;
    const auto index = ParsePortNumber(systemPath.substr(kTtySPrefix.size()));
    if (!index || !IsValidComPort(*index + 1)) return std::nullopt;
    return *index + 1;
}

std::optional<int> ComLinkNumber(std::string_view name) {
    if (!name.starts_with("COM")) return std::nullopt;
    const auto number = ParsePortNumber(name.substr(3));
    if (!number || !IsValidComPort(*number)) return std::nullopt;
    return number;
}

std::string AccessReason(int accessError) {
    if (accessError == 0) return {};
    // Both codes mean the system refused this user, so the label can name the remedy; others get
    // the system's own text.
    if (accessError == EACCES || accessError == EPERM) return std::string(kNoPermission);
    return "cannot be opened: " + std::generic_category().message(accessError);
}

std::string PortName(const FoundPort& port) {
    if (port.systemPath.starts_with(kTtySPrefix) || port.description.empty()) {
        return port.systemPath;
    }
    if (port.serialNumber.empty()) return port.description;
    return port.description + " (" + port.serialNumber + ")";
}

std::string Parenthesized(std::string_view reason) { return "(" + std::string(reason) + ")"; }

// An entry for a port found, or (port null) for a link that leads to none of them.
ComEntry MakeEntry(int number, const FoundPort* port, const std::string& device,
                   const std::string& reason) {
    const std::string name = port != nullptr ? PortName(*port) : device;
    std::string label = "COM" + std::to_string(number);
    label += kLabelGap;
    label += name;
    if (!reason.empty()) {
        label += kLabelGap;
        label += Parenthesized(reason);
    }
    ComEntry entry;
    entry.number = number;
    entry.label = label;
    entry.mayOpen = reason.empty();
    entry.device = device;
    entry.reason = reason;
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
    // An empty target marks an entry that is not a link. The comparison below is by text, without
    // resolving paths, so a link through some other alias matches no port.
    if (link.target.empty()) return false;
    return link.target == port.systemPath ||
           (!port.byIdPath.empty() && link.target == port.byIdPath);
}

ComEntry EntryOfLink(const ComLink& link, const std::vector<FoundPort>& ports,
                     std::set<const FoundPort*>& reached) {
    for (const auto& port : ports) {
        if (!LeadsTo(link, port)) continue;
        // PlanComPorts reads this set to keep a linked adapter from getting a second number.
        reached.insert(&port);
        return MakeEntry(link.number, port);
    }
    const std::string name = link.target.empty() ? std::string(kNotALink) : link.target;
    // Tested before accessError, because access through a dangling link fails too and would hide
    // the plainer reason.
    if (link.dangling) return MakeEntry(link.number, nullptr, name, std::string(kNotConnected));
    return MakeEntry(link.number, nullptr, name, AccessReason(link.accessError));
}

// The stable name first, so that two new adapters get their numbers in the same order
// however the system happens to list them.
std::string SortKey(const FoundPort& port) {
    return port.byIdPath.empty() ? port.systemPath : port.byIdPath;
}

int FirstFreeNumber(const std::set<int>& taken) {
    // With 1, 5 and 6 taken the answer is 7; 0 means the range is used up.
    for (int number = kFirstAdapterComPort; number <= kHighestComPort; ++number) {
        if (!taken.contains(number)) return number;
    }
    return 0;
}

ComLink ReadComLink(const fs::directory_entry& entry, int number) {
    ComLink link;
    link.number = number;
    std::error_code linkError;
    if (fs::is_symlink(entry.symlink_status(linkError))) {
        link.target = fs::read_symlink(entry.path(), linkError).string();
        // exists() follows the link; a target that cannot be examined also counts as dangling.
        link.dangling = !fs::exists(entry.path(), linkError);
    }
    link.accessError = AccessError(entry.path().string());
    return link;
}

}  // namespace

ComPortPlan PlanComPorts(const std::vector<FoundPort>& ports, const std::vector<ComLink>& links) {
    ComPortPlan plan;
    std::set<int> taken;
    // Holds addresses of elements of ports, which must therefore not change while planning.
    std::set<const FoundPort*> reached;
    for (const auto& link : links) {
        taken.insert(link.number);
        plan.entries.push_back(EntryOfLink(link, ports, reached));
    }
    std::set<int> ttySNumbers;
    for (const auto& port : ports) {
        const auto number = SystemComNumber(port.systemPath);
        if (!number) continue;
        // Recorded even when shadowed, and kept apart from taken, which in this loop must hold
        // link numbers alone to mean shadowed.
        ttySNumbers.insert(*number);
        if (taken.contains(*number)) continue;  // shadowed by an entry COM<n>
        plan.entries.push_back(MakeEntry(*number, port));
    }
    // Joined before new numbers are given: with a link COM5 and /dev/ttyS5 listed as COM6, the
    // next adapter gets 7.
    taken.insert(ttySNumbers.begin(), ttySNumbers.end());

    std::vector<const FoundPort*> newPorts;
    for (const auto& port : ports) {
        // A port with a system number is left out even when shadowed, so it gets no second number.
        if (!SystemComNumber(port.systemPath) && !reached.contains(&port))
            newPorts.push_back(&port);
    }
    std::sort(newPorts.begin(), newPorts.end(),
              [](const FoundPort* a, const FoundPort* b) { return SortKey(*a) < SortKey(*b); });
    for (const FoundPort* port : newPorts) {
        const int number = FirstFreeNumber(taken);
        // The label is rebuilt because MakeEntry would write "COM0"; with number 0 the entry sorts
        // to the front and no link is planned.
        if (number == 0) {
            ComEntry entry = MakeEntry(0, port, port->systemPath, std::string(kNoFreeNumber));
            entry.label = PortName(*port) + std::string(kLabelGap) + Parenthesized(kNoFreeNumber);
            plan.entries.push_back(std::move(entry));
            continue;
        }
        taken.insert(number);
        plan.linksToMake.push_back({number, SortKey(*port)});
        plan.entries.push_back(MakeEntry(number, *port));
    }
    std::stable_sort(plan.entries.begin(), plan.entries.end(),
                     [](const ComEntry& a, const ComEntry& b) { return a.number < b.number; });
    return plan;
}

std::vector<ComLink> ReadComLinks(const std::string& programDirectory) {
    return ReadComLinks(std::vector<std::string>{programDirectory});
}

std::vector<ComLink> ReadComLinks(const std::vector<std::string>& directories) {
    std::vector<ComLink> links;
    std::set<int> seen;
    for (const auto& directory : directories) {
        // A directory that cannot be opened leaves the iterator at its end, so it adds nothing and
        // the others still count.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error)) {
            const auto number = ComLinkNumber(entry.path().filename().string());
            // insert reports false for a number an earlier directory gave, so that entry stands; a
            // plain file named COM7 also holds 7.
            if (number && seen.insert(*number).second) links.push_back(ReadComLink(entry, *number));
        }
    }
    std::sort(links.begin(), links.end(),
              [](const ComLink& a, const ComLink& b) { return a.number < b.number; });
    return links;
}

std::string FindByIdPath(const std::string& systemPath, const std::string& byIdDirectory) {
    std::error_code error;
    // Both sides are resolved to the real device, since by-id entries are links; a device that is
    // gone ends the search here.
    const auto device = fs::canonical(systemPath, error);
    if (error) return {};
    std::vector<std::string> matches;
    for (const auto& entry : fs::directory_iterator(byIdDirectory, error)) {
        std::error_code entryError;
        if (fs::canonical(entry.path(), entryError) == device && !entryError) {
            matches.push_back(entry.path().string());
        }
    }
    // Several names may lead to one device; sorting makes the choice independent of the order the
    // directory gives.
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? std::string{} : matches.front();
}

int MakeComLink(const std::string& directory, const ComLinkToMake& link) {
    std::error_code error;
    // Fails when the entry already exists instead of replacing it, so a recorded number is not
    // redirected.
    fs::create_symlink(link.target, fs::path(directory) / ("COM" + std::to_string(link.number)),
                       error);
    return error.value();
}

std::vector<ComEntry> ListComPorts(const Places& places, std::vector<FoundPort> ports) {
    // Must come before PlanComPorts, which turns accessError into the entries' reasons.
    for (auto& port : ports) port.accessError = AccessError(port.systemPath);
    auto plan = PlanComPorts(ports, ReadComLinks(ComLinkDirectories(places)));
    const auto directory = NewComLinkDirectory(places);
    for (const auto& link : plan.linksToMake) {
        std::string reason;
        const auto path = PathIn(directory.path, "COM" + std::to_string(link.number));
        if (directory.path.empty()) {
            reason = directory.problem;
        } else if (places.portable || MakeUserDirectory(directory.path, &reason)) {
            const int error = MakeComLink(directory.path, link);
            if (error == 0) continue;
            reason = std::generic_category().message(error);
        }
        // The entry stays listed but is closed to opening, because its number has no link behind
        // it.
        for (auto& entry : plan.entries) {
            if (entry.number != link.number) continue;
            entry.mayOpen = false;
            const std::string notRecorded =
                "COM number not recorded in " +
                (directory.path.empty() ? "COM" + std::to_string(link.number) : path) + ": " +
                reason;
            entry.label += std::string(kLabelGap) + Parenthesized(notRecorded);
            // A reason already there is kept in front, as in "no permission: ...; COM number not
            // recorded in ...".
            entry.reason += (entry.reason.empty() ? "" : "; ") + notRecorded;
        }
    }
    return plan.entries;
}


}  // namespace vantrel
