/*
 * Decides where settings, password files, COM links and key directories are read and written.
 * PlacesOf settles portable or installed use and fills a Places; the rules for files and links
 * take that value and build candidate paths with PathIn. In portable use they answer from the
 * program's directory alone. In installed use they search directories in an order that differs by
 * purpose: a user's own settings file goes before an administrator's, while an administrator's
 * password file goes before the user's.
 */
#include "platform/places.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace vantrel {
namespace {

constexpr std::string_view kTrustedKeyDirectoryName = "trusted-keys";

// The administrator's directories, the one beside the program first: it belongs to this
// copy of the program alone.
std::vector<std::string> AdministratorDirectories(const Places& places) {
    std::vector<std::string> directories{places.programDirectory};
    // An empty directory must stay out: PathIn would turn it into a path at the root, such as
    // "/name".
    if (!places.systemDirectory.empty()) directories.push_back(places.systemDirectory);
    return directories;
}

}  // namespace

std::string PathIn(const std::string& directory, std::string_view name) {
    return directory + "/" + std::string(name);
}

bool EntryExists(const std::string& path) {
    // On an error symlink_status yields type none, which exists() counts as absent; the link
    // itself is examined, not its target.
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool EntryMayExist(const std::string& path) {
    std::error_code ignored;
    // Only a definite not_found frees the path: type none, from a failed lookup, differs from it
    // and so counts as taken.
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

Places PortablePlaces(std::string programDirectory) {
    Places places;
    places.programDirectory = std::move(programDirectory);
    return places;
}

Places PlacesOf(const std::string& programDirectory) {
    Places places;
    places.programDirectory = programDirectory;
    places.portable = !EntryExists(PathIn(programDirectory, kInstalledMarkName));
    if (places.portable) return places;
    const auto user = UserConfigDirectory();
    places.userDirectory = user.path;
    places.userDirectoryProblem = user.problem;
    places.systemDirectory = SystemConfigDirectory();
    return places;
}

UserFilePlace UserFilePlaceOf(const Places& places, std::string_view name) {
    if (places.portable) {
        const auto path = PathIn(places.programDirectory, name);
        return {path, path, {}};
    }
    UserFilePlace place;
    // Without a user directory writeTo stays empty, yet an administrator's file may still be found
    // below and read.
    if (places.userDirectory.empty()) {
        place.problem = places.userDirectoryProblem;
    } else {
        place.writeTo = PathIn(places.userDirectory, name);
        if (EntryExists(place.writeTo)) {
            place.readFrom = place.writeTo;
            return place;
        }
    }
    for (const auto& directory : AdministratorDirectories(places)) {
        const auto path = PathIn(directory, name);
        if (EntryExists(path)) {
            // Only readFrom changes: a file written to writeTo then wins over this one at the next
            // call.
            place.readFrom = path;
            return place;
        }
    }
    place.readFrom = place.writeTo;
    return place;
}

PasswordPlace PasswordPlaceOf(const Places& places, std::string_view name) {
    if (places.portable) {
        const auto path = PathIn(places.programDirectory, name);
        return {path, false, MayReplaceFile(path), {}};
    }
    for (const auto& directory : AdministratorDirectories(places)) {
        const auto path = PathIn(directory, name);
        // The cautious test: an administrator's file that cannot be examined still ends the
        // search, so the user's own does not take its place.
        if (EntryMayExist(path)) return {path, true, MayReplaceFile(path), {}};
    }
    if (places.userDirectory.empty()) return {{}, false, false, places.userDirectoryProblem};
    const auto path = PathIn(places.userDirectory, name);
    // Replacing the user's own file may first need the directory made.
    return {path, false, true, {}};
}

std::vector<std::string> ComLinkDirectories(const Places& places) {
    if (places.portable) return {places.programDirectory};
    std::vector<std::string> directories;
    // The user's directory leads because ReadComLinks lets the first directory holding a number
    // win.
    if (!places.userDirectory.empty()) directories.push_back(places.userDirectory);
    for (auto& directory : AdministratorDirectories(places)) directories.push_back(directory);
    return directories;
}

DirectoryLookup NewComLinkDirectory(const Places& places) {
    if (places.portable) return {places.programDirectory, {}};
    return {places.userDirectory, places.userDirectoryProblem};
}

std::string DialogStartFolder(const Places& places) {
    if (places.portable) return places.programDirectory;
    const std::string home = UserHomeDirectory();
    return home.empty() ? places.programDirectory : home;
}

std::vector<std::string> TrustedKeyDirectories(const std::string& programDirectory,
                                               const std::string& systemDirectory) {
    std::vector<std::string> directories{PathIn(programDirectory, kTrustedKeyDirectoryName)};
    if (!systemDirectory.empty()) {
        directories.push_back(PathIn(systemDirectory, kTrustedKeyDirectoryName));
    }
    return directories;
}

std::vector<std::string> TrustedKeyDirectories(const std::string& programDirectory) {
    return TrustedKeyDirectories(programDirectory, SystemConfigDirectory());
}

}  // namespace vantrel
