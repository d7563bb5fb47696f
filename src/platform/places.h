#pragma once
// Where the program's own files live.
//
// Portable use: settings, password file and COM links stay beside the program, as in a
// build tree or a copy on a USB stick. Installed use: the package marks the program's
// directory as installed, and each user keeps settings and COM links in a directory of
// their own. The mark decides, not whether the directory is writable: root may write
// anywhere, and would otherwise take an installed copy for a portable one. What an administrator put beside the program
// or in the system directory is where a user starts from; an administrator's password
// file takes precedence over a user's own, and only who may write it can change it.
//
// The rules are here and in places.cpp; the lookups of the operating system (the user's
// and the system's directories, whether a directory or file may be written) have one
// implementation per system.

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel {

struct Places {
    std::string programDirectory;
    bool portable = true;
    // Installed use only. The user's directory is empty when it cannot be found; then
    // userDirectoryProblem says why.
    std::string userDirectory;
    std::string userDirectoryProblem;
    std::string systemDirectory;
};

// ---- lookups of the operating system ----

struct DirectoryLookup {
    std::string path;     // empty when there is none
    std::string problem;  // why there is none
};

// Settings and COM links: $XDG_CONFIG_HOME/vantrel, else ~/.config/vantrel.
DirectoryLookup UserConfigDirectory();
// The service log and what is kept beside it: $XDG_STATE_HOME/vantrel, else
// ~/.local/state/vantrel.
DirectoryLookup UserStateDirectory();
// The user's home directory ($HOME, else the account's; %USERPROFILE% on Windows); empty
// when there is none.
std::string UserHomeDirectory();
// The administrator's files for every user: /etc/vantrel.
std::string SystemConfigDirectory();
// Whether this user may create and rename files in the directory.
bool MayWriteInDirectory(const std::string& directory);
// Whether this user may replace the file (or create it, when there is none).
bool MayReplaceFile(const std::string& path);

// ---- the rules ----

// The file the package puts beside the program to mark its directory as installed.
inline constexpr std::string_view kInstalledMarkName = "installed";

// Everything beside the program in the directory given, whether it is writable or not.
Places PortablePlaces(std::string programDirectory);
// Installed use, with the lookups above, when programDirectory holds the installed mark;
// otherwise portable use.
Places PlacesOf(const std::string& programDirectory);
// Where file dialogs start when no current file names a folder: beside the program in
// portable use, the user's home in installed use (the program's directory is no place to
// write in, and the working directory is wherever the program was started from).
std::string DialogStartFolder(const Places& places);
// A file's path in a directory.
std::string PathIn(const std::string& directory, std::string_view name);
// Whether anything is at the path, a dangling link included. A path the system tells
// nothing about (a directory on the way that this user may not search) counts as free.
bool EntryExists(const std::string& path);
// The same, except that a path the system tells nothing about counts as taken: for files
// whose absence would allow more, such as the password file.
bool EntryMayExist(const std::string& path);

// A file each user may have their own of, with an administrator's as the starting point.
struct UserFilePlace {
    std::string readFrom;  // the first of the user's, beside the program, the system's
                           // that exists; else the one to write (empty when none)
    std::string writeTo;   // empty when the user's directory is unknown
    std::string problem;   // why writeTo is empty
};
UserFilePlace UserFilePlaceOf(const Places& places, std::string_view name);

// The password file in force: an administrator's beside the program or in the system
// directory, else the user's own (in portable use, the one beside the program).
struct PasswordPlace {
    std::string path;             // empty when the user's directory is unknown
    bool administrators = false;  // set for everyone by whoever may write there
    bool changeable = false;      // this user may replace it
    std::string problem;          // why path is empty
};
PasswordPlace PasswordPlaceOf(const Places& places, std::string_view name);

// Where COM<n> links are looked for, the first directory winning for a number.
std::vector<std::string> ComLinkDirectories(const Places& places);
// Where a new COM link is made; empty (problem set) when the user's directory is unknown.
DirectoryLookup NewComLinkDirectory(const Places& places);

// Where an administrator's trusted public keys for firmware files are looked for, in
// portable and installed use alike: "trusted-keys" beside the program, then in the system
// directory. The user's own directory is never among them, so that in installed use a user
// cannot add a key.
std::vector<std::string> TrustedKeyDirectories(const std::string& programDirectory,
                                               const std::string& systemDirectory);
// The same with SystemConfigDirectory().
std::vector<std::string> TrustedKeyDirectories(const std::string& programDirectory);

// Creates the directory and its parents, the new ones for this user alone.
Result MakeUserDirectory(const std::string& directory);

}  // namespace vantrel
