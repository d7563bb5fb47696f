/*
 * Collects the COM entries of one or more directories into a list sorted by number, and derives
 * the same kind of number from a system device name. Both paths use one strict number parser, so
 * COM7 counts and COM07 does not. It also finds a device's by-id name by comparing resolved paths,
 * and creates new links.
 */
#include "platform/com_links.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/com_ports.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTtySPrefix = "/dev/ttyS";
constexpr std::string_view kWindowsDevicePrefix = "\\\\.\\";

// "123" -> 123 for a number without sign or leading zero; nothing otherwise.
std::optional<int> ParsePortNumber(std::string_view digits) {
    // Three digits at most keep the value within 999, so the sum below cannot overflow. A lone "0"
    // passes because ttyS0 is a real name.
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

ComLink ReadComLink(const fs::directory_entry& entry, int number) {
    ComLink link;
    link.number = number;
    std::error_code linkError;
    // symlink_status looks at the entry itself, while exists follows it, so a link to an unplugged
    // device is still listed, marked as dangling.
    if (fs::is_symlink(entry.symlink_status(linkError))) {
        link.target = fs::read_symlink(entry.path(), linkError).string();
        link.dangling = !fs::exists(entry.path(), linkError);
    }
    link.accessError = AccessError(entry.path().string());
    return link;
}

}  // namespace

std::optional<int> ComLinkNumber(std::string_view name) {
    if (!name.starts_with("COM")) return std::nullopt;
    const auto number = ParsePortNumber(name.substr(3));
    if (!number || !IsValidComPort(*number)) return std::nullopt;
    return number;
}

std::optional<int> SystemComNumber(std::string_view systemPath) {
    if (systemPath.starts_with(kWindowsDevicePrefix)) {
        systemPath.remove_prefix(kWindowsDevicePrefix.size());
    }
    if (systemPath.starts_with("COM")) return ComLinkNumber(systemPath);
    if (!systemPath.starts_with(kTtySPrefix)) return std::nullopt;
    const auto index = ParsePortNumber(systemPath.substr(kTtySPrefix.size()));
    // ttyS counts from 0 and COM from 1: ttyS0 gives 1, ttyS254 gives 255, and ttyS255 is refused.
    if (!index || !IsValidComPort(*index + 1)) return std::nullopt;
    return *index + 1;
}

std::vector<ComLink> ReadComLinks(const std::string& programDirectory) {
    return ReadComLinks(std::vector<std::string>{programDirectory});
}

std::vector<ComLink> ReadComLinks(const std::vector<std::string>& directories) {
    std::vector<ComLink> links;
    std::set<int> seen;
    for (const auto& directory : directories) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error)) {
            const auto number = ComLinkNumber(entry.path().filename().string());
            // insert reports false for a number already seen, so the entry of the earlier
            // directory wins.
            if (number && seen.insert(*number).second) links.push_back(ReadComLink(entry, *number));
        }
    }
    std::sort(links.begin(), links.end(),
              [](const ComLink& a, const ComLink& b) { return a.number < b.number; });
    return links;
}

std::string FindByIdPath(const std::string& systemPath, const std::string& byIdDirectory) {
    std::error_code error;
    const auto device = fs::canonical(systemPath, error);
    if (error) return {};
    std::vector<std::string> matches;
    for (const auto& entry : fs::directory_iterator(byIdDirectory, error)) {
        std::error_code entryError;
        // Each entry has its own error code, so one that leads nowhere is passed over without
        // ending the search.
        if (fs::canonical(entry.path(), entryError) == device && !entryError) {
            matches.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting gives the same name each time when several lead to
    // the device.
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? std::string{} : matches.front();
}

int MakeComLink(const std::string& directory, const ComLinkToMake& link) {
    std::error_code error;
    // An existing entry of that name is not replaced: the call fails and its error number is
    // returned.
    fs::create_symlink(link.target, fs::path(directory) / ("COM" + std::to_string(link.number)),
                       error);
    return error.value();
}

}  // namespace vantrel
