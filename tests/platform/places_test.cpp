// Where the program's files live in portable and installed use, over scratch directories
// that stand for the program's, the system's and the user's.

#include "platform/places.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/com_ports.h"
#include "platform/com_links.h"
#include "support/environment_guard.h"
#include "support/installed_places.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentGuard;

// The user, program and system directories, and Installed(), which joins them into one set of
// places, come from the base fixture. The tests lay files or links in them and compare the paths
// that are chosen.
class PlacesTest : public testing::InstalledPlacesTest {
protected:
    static void Touch(const fs::path& path) {
        // An ofstream does not make missing folders and fails without a word, so the parent has to
        // exist first or a case would run without its file.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
};

TEST_F(PlacesTest, AUsersFileStartsFromTheAdministratorsAndIsWrittenToTheUsersOwn) {
    // Each case lists the directories that hold a copy and the one that must be read. With no copy
    // at all, readFrom still names the user's path, though no file is there yet.
    const struct {
        const char* name;
        std::vector<const char*> present;  // "user", "program", "system"
        const char* readFrom;
    } cases[] = {
        {"none anywhere: the user's, to be made", {}, "user"},
        {"the system's", {"system"}, "system"},
        {"beside the program before the system's", {"program", "system"}, "program"},
        {"the user's before everything", {"user", "program", "system"}, "user"},
    };
    // A name other than "user" or "program" means the system directory, so a misspelt name in the
    // table would not be noticed here.
    const auto directoryOf = [this](const std::string& which) {
        return which == "user" ? user : which == "program" ? program : system;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* which : c.present) Touch(directoryOf(which) / "Settings.cfg");
        const auto place = UserFilePlaceOf(Installed(), "Settings.cfg");
        EXPECT_EQ(place.readFrom, (directoryOf(c.readFrom) / "Settings.cfg").string());
        // Writing goes to the user's directory in every case, even when the text was read from the
        // program's or the system's copy, so a shared file is not the one written to.
        EXPECT_EQ(place.writeTo, (user / "Settings.cfg").string());
        // The next case must start with no copies. fs::remove returns false for a file that is not
        // there, so all three can be tried.
        for (const auto& directory : {user, program, system}) fs::remove(directory / "Settings.cfg");
    }

    // Only the system's copy exists now. Portable use must pass over it and name the program's
    // path for both reading and writing, although no file is there.
    Touch(system / "Settings.cfg");
    const auto portable = UserFilePlaceOf(PortablePlaces(program.string()), "Settings.cfg");
    EXPECT_EQ(portable.readFrom, (program / "Settings.cfg").string());
    EXPECT_EQ(portable.writeTo, (program / "Settings.cfg").string());

    // Without a user directory the system's copy can still be read, but writeTo is empty and
    // problem carries the reason. Code that saves has to look for the empty path first.
    auto lost = Installed();
    lost.userDirectory.clear();
    lost.userDirectoryProblem = "no home";
    const auto nowhere = UserFilePlaceOf(lost, "Settings.cfg");
    EXPECT_EQ(nowhere.readFrom, (system / "Settings.cfg").string());
    EXPECT_EQ(nowhere.writeTo, "");
    EXPECT_EQ(nowhere.problem, "no home");
}

TEST_F(PlacesTest, AnAdministratorsPasswordFileTakesPrecedenceOverTheUsersOwn) {
    const auto name = "GatePassword.cfg";
    auto place = PasswordPlaceOf(Installed(), name);
    EXPECT_EQ(place.path, (user / name).string());
    EXPECT_FALSE(place.administrators);
    EXPECT_TRUE(place.changeable);

    // The user's own file exists too, so the system's one wins over a real rival. This is the
    // reverse of Settings.cfg, where the user's copy comes first.
    Touch(user / name);
    Touch(system / name);
    place = PasswordPlaceOf(Installed(), name);
    EXPECT_EQ(place.path, (system / name).string());
    EXPECT_TRUE(place.administrators);

    Touch(program / name);
    EXPECT_EQ(PasswordPlaceOf(Installed(), name).path, (program / name).string());

    auto lost = Installed();
    lost.userDirectory.clear();
    lost.userDirectoryProblem = "no home";
    // Both shared copies have to go, or one of them would be found and the missing user directory
    // would not matter.
    fs::remove(program / name);
    fs::remove(system / name);
    place = PasswordPlaceOf(lost, name);
    EXPECT_EQ(place.path, "");
    EXPECT_EQ(place.problem, "no home");

    // Portable use: the one beside the program, whatever the system directory holds.
    Touch(system / name);
    // The program's copy was removed above, so the path is given without a file behind it, and the
    // system's copy does not take over.
    place = PasswordPlaceOf(PortablePlaces(program.string()), name);
    EXPECT_EQ(place.path, (program / name).string());
    EXPECT_FALSE(place.administrators);
}

TEST_F(PlacesTest, AComLinkOfTheUserComesFirstThenTheProgramsThenTheSystems) {
    // create_symlink does not make parent folders, so the user's directory is made before a link
    // is put in it.
    fs::create_directories(user);
    // The user's COM3 has a target unlike the others, so that the list read below shows by its
    // target which COM3 was kept.
    fs::create_symlink("/dev/null", user / "COM3");
    fs::create_symlink("/dev/zero", program / "COM3");
    fs::create_symlink("/dev/zero", program / "COM4");
    fs::create_symlink("/dev/zero", system / "COM4");
    fs::create_symlink("/dev/zero", system / "COM6");
    const auto places = Installed();
    EXPECT_EQ(ComPortDevicePath(places, 3), (user / "COM3").string());
    EXPECT_EQ(ComPortDevicePath(places, 4), (program / "COM4").string());
    EXPECT_EQ(ComPortDevicePath(places, 6), (system / "COM6").string());
    // No directory has a COM7, so the number less one applies: /dev/ttyS6.
    EXPECT_EQ(ComPortDevicePath(places, 7), "/dev/ttyS6");

    // Five links give three entries: COM3 and COM4 each occur twice and the earlier directory's
    // link is kept. The entries come in order of number, 3, 4, 6.
    const auto links = ReadComLinks(ComLinkDirectories(places));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].target, "/dev/null");  // COM3: the user's
    EXPECT_EQ(links[1].number, 4);
    EXPECT_EQ(links[2].number, 6);
}

// The package's mark decides, not whether this user may write there: root may write in
// every directory, and an installed copy run as root must still use root's own files.
TEST_F(PlacesTest, TheInstalledMarkMeansInstalledUseWritableOrNot) {
    EnvironmentGuard environment;
    // A fixed value makes the expected user directory the same whoever runs the test.
    environment.Set("XDG_CONFIG_HOME", "/srv/config");
    const fs::path absent = root / "absent";  // no one can make files in it, root included
    const struct {
        const char* name;
        fs::path directory;
        bool marked;
        bool portable;
    } cases[] = {
        {"writable, as a build tree or a USB stick", program, false, true},
        {"writable and marked, as the package run by root", program, true, false},
        {"not writable and not marked: still the copy's own files", absent, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark is a file named "installed" in the program directory; one left by an earlier
        // case would turn the next into installed use.
        fs::remove(program / "installed");
        if (c.marked) Touch(program / "installed");
        const auto places = PlacesOf(c.directory.string());
        EXPECT_EQ(places.portable, c.portable);
        EXPECT_EQ(places.programDirectory, c.directory.string());
        // Portable use leaves both other directories empty, so emptiness is what later code sees.
        // Installed use adds "vantrel" to the config home: /srv/config gives /srv/config/vantrel.
        EXPECT_EQ(places.userDirectory, c.portable ? "" : "/srv/config/vantrel");
        EXPECT_EQ(places.systemDirectory, c.portable ? "" : "/etc/vantrel");
    }
}

// The same two directories in portable and installed use, the user's own never: a user
// cannot add a key that lets a file through.
TEST_F(PlacesTest, TrustedKeysAreTheAdministratorsOnly) {
    // The program's folder comes before the system's. The second argument lets a test name a
    // scratch system directory; without it /etc/vantrel is used.
    EXPECT_EQ(TrustedKeyDirectories(program.string(), system.string()),
              (std::vector<std::string>{(program / "trusted-keys").string(),
                                        (system / "trusted-keys").string()}));
    EXPECT_EQ(TrustedKeyDirectories(program.string()),
              (std::vector<std::string>{(program / "trusted-keys").string(),
                                        "/etc/vantrel/trusted-keys"}));
}

TEST(UserDirectoryTest, ConfigHomeElseHome) {
    // An unset, an empty and a relative XDG_CONFIG_HOME all lead to .config under HOME, and none
    // of them counts as a problem.
    const struct {
        const char* name;
        const char* configHome;
        const char* home;
        const char* path;
    } cases[] = {
        {"config home", "/srv/config", "/home/tech", "/srv/config/vantrel"},
        {"no config home", nullptr, "/home/tech", "/home/tech/.config/vantrel"},
        {"empty config home", "", "/home/tech", "/home/tech/.config/vantrel"},
        {"relative config home is ignored", "config", "/home/tech", "/home/tech/.config/vantrel"},
    };
    for (const auto& c : cases) {
        EnvironmentGuard environment;
        // Both variables are given in each case, so the result does not hang on the environment of
        // whoever runs the tests.
        environment.Set("XDG_CONFIG_HOME", c.configHome);
        environment.Set("HOME", c.home);
        const auto found = UserConfigDirectory();
        EXPECT_EQ(found.path, c.path) << c.name;
        EXPECT_EQ(found.problem, "") << c.name;
    }
    EnvironmentGuard environment;
    // The state directory follows its own variable, with the same "vantrel" added at the end.
    environment.Set("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(UserStateDirectory().path, "/srv/state/vantrel");
}

}  // namespace
}  // namespace vantrel
