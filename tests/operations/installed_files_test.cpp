// The panel settings and the gate password in installed use: a program directory the user
// may not write, an administrator's directory and the user's own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/files_test_support.h"
#include "files/gate_password.h"
#include "operations/fake_panel_view.h"
#include "operations/panel_settings_file.h"
#include "support/ordinary_user.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// The password that ChangePassword accepts as the current one while no password file has been
// written.
constexpr const char* kShipped = "tupvex";

// Lays out a program, a system and a home directory below the scratch directory, the first two
// closed to the ordinary user. The user's settings directory is only named, not created, so a save
// has to make it.
class InstalledFilesTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        // Comes first because the paths below are built inside the scratch directory.
        ScratchDirectoryTest::SetUp();
        // The ordinary user of AsOrdinaryUser reaches everything and owns the home.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        program = PathIn("program");
        system = PathIn("etc");
        home = PathIn("home");
        user = home + "/.config/vantrel";
        for (const auto& directory : {program, system, home}) fs::create_directory(directory);
        // Saving as the ordinary user creates .config in here, which needs ownership of home.
        // Without root this succeeds only if the ids are ones the running user may assign.
        ASSERT_EQ(::chown(home.c_str(), OrdinaryUid(), OrdinaryGid()), 0);
        // Root is not held back by mode bits, so for root the closing is left to ownership: the
        // directories belong to root and the saves run as the ordinary user.
        if (::geteuid() != 0) {
            // Without root the administrator's directories are closed by their mode.
            for (const auto& directory : {program, system}) {
                fs::permissions(directory, fs::perms::owner_write, fs::perm_options::remove);
            }
        }
    }
    // Removing a file needs write permission on its directory, so the permission comes back before
    // the base class clears up.
    void TearDown() override {
        for (const auto& directory : {program, system}) {
            fs::permissions(directory, fs::perms::owner_write, fs::perm_options::add);
        }
        ScratchDirectoryTest::TearDown();
    }

    // Gives a fresh copy on each call, so a test can bend one place without touching the fixture.
    Places Installed() const {
        Places places;
        places.programDirectory = program;
        places.portable = false;
        places.userDirectory = user;
        places.systemDirectory = system;
        return places;
    }
    // An administrator's file, written with the permissions set aside for a moment.
    void AdministratorWrites(const std::string& directory, const std::string& name,
                             const std::string& bytes) {
        fs::permissions(directory, fs::perms::owner_write, fs::perm_options::add);
        WriteBytes(directory + "/" + name, bytes);
        // Closes the directory again under the same condition as SetUp.
        if (::geteuid() != 0) {
            fs::permissions(directory, fs::perms::owner_write, fs::perm_options::remove);
        }
    }

    std::string program, system, home, user;
};

TEST_F(InstalledFilesTest, SettingsStartFromTheAdministratorsAndAreKeptInTheUsersDirectory) {
    const std::string administrators =
        "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
        "[COMMUNICATION SETTINGS]\r\nCOMPORT = 4\r\nBAUDRATE = 2\r\n";
    AdministratorWrites(system, kPanelSettingsFileName, administrators);
    const auto places = Installed();
    const std::string userFile = user + "/" + kPanelSettingsFileName;

    FakePanelView view;
    CurrentPaths paths;
    PanelSettingsFile settings(view, paths, places);
    settings.LoadPanelSettings();
    EXPECT_EQ(view.comPort, 4);
    EXPECT_EQ(view.baudIndex, 2);
    // The path named is where a save will go, although the values just loaded came from the system
    // directory.
    EXPECT_EQ(settings.SettingsFilePath(), userFile);

    view.comPort = 9;
    // The lambda hands back just a bool, so the reason for a failure is printed inside it.
    const bool saved = AsOrdinaryUser([&] {
        const Result written = PanelSettingsFile(view, paths, places).SavePanelSettings();
        if (!written) std::fprintf(stderr, "save failed: %s\n", written.Reason().c_str());
        return written.Ok();
    });
    ASSERT_TRUE(saved);
    // The save created this directory, and it must be open to its owner alone (0700). Masking with
    // perms::all keeps the set-id and sticky bits in the comparison.
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(system + "/" + kPanelSettingsFileName), administrators);
    EXPECT_FALSE(fs::exists(program + "/" + kPanelSettingsFileName));

    // From now on the user's own file is the one read.
    FakePanelView restarted;
    // The administrator's file still says 4, so reading 9 shows that the user's file wins.
    PanelSettingsFile(restarted, paths, places).LoadPanelSettings();
    EXPECT_EQ(restarted.comPort, 9);
}

TEST_F(InstalledFilesTest, ASettingsFileThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    FakePanelView view;
    CurrentPaths paths;
    WriteBytes(PathIn("file"), "");
    auto places = Installed();
    // A directory below a regular file fails with ENOTDIR for every user, root included, where a
    // mode bit would not stop root.
    places.userDirectory = PathIn("file") + "/vantrel";
    PanelSettingsFile blocked(view, paths, places);
    const Result refused = blocked.SavePanelSettings();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Reason(), std::strerror(ENOTDIR));
    EXPECT_EQ(blocked.SettingsFilePath(), places.userDirectory + "/" + kPanelSettingsFileName);

    // With no user directory at all, the problem text from Places becomes the reason as it stands,
    // and the path shrinks to the bare file name.
    places.userDirectory.clear();
    places.userDirectoryProblem = "neither XDG_CONFIG_HOME nor HOME names a directory";
    PanelSettingsFile homeless(view, paths, places);
    const Result nowhere = homeless.SavePanelSettings();
    EXPECT_FALSE(nowhere);
    EXPECT_EQ(nowhere.Reason(), places.userDirectoryProblem);
    EXPECT_EQ(homeless.SettingsFilePath(), kPanelSettingsFileName);
}

TEST_F(InstalledFilesTest, WithoutAnAdministratorsPasswordEachUserChangesTheirOwn) {
    const auto places = Installed();
    // Run as the ordinary user, with no password file in any of the places; the new one goes into
    // the user's directory, which does not exist yet.
    const bool changed = AsOrdinaryUser([&] {
        return GatePassword(places).ChangePassword(kShipped, "mine-1", "mine-1").result ==
               PasswordChange::kChanged;
    });
    ASSERT_TRUE(changed);
    EXPECT_TRUE(fs::exists(user + "/" + kGatePasswordFileName));
    // Each check builds a new GatePassword, so the answer does not come from the object that made
    // the change.
    EXPECT_EQ(GatePassword(places).CheckPassword("mine-1"), GateCheck::kOpen);
    EXPECT_EQ(GatePassword(places).CheckPassword(kShipped), GateCheck::kWrong);
}

TEST_F(InstalledFilesTest, TheAdministratorsPasswordHoldsAndCannotBeChangedByTheUser) {
    // The administrator's, made in a writable directory and moved beside the program.
    const std::string made = PathIn("made");
    // Portable places let ChangePassword write here, which gives a genuine password file whose
    // bytes can then be put in the closed program directory.
    fs::create_directory(made);
    ASSERT_EQ(
        GatePassword(PortablePlaces(made)).ChangePassword(kShipped, "admin-1", "admin-1").result,
        PasswordChange::kChanged);
    const std::string administrators = ReadBytes(made + "/" + kGatePasswordFileName);
    AdministratorWrites(program, kGatePasswordFileName, administrators);
    const std::string adminFile = program + "/" + kGatePasswordFileName;
    // A user's own from before does not count beside it.
    fs::create_directories(user);
    // The copy holds the same password, so which file counts shows in place.path below and not in
    // the password checks.
    fs::copy_file(made + "/" + kGatePasswordFileName, user + "/" + kGatePasswordFileName);
    const auto places = Installed();

    EXPECT_EQ(GatePassword(places).CheckPassword("admin-1"), GateCheck::kOpen);
    EXPECT_EQ(GatePassword(places).CheckPassword(kShipped), GateCheck::kWrong);

    // Whether the file is changeable depends on who asks, so the place, the attempt and both texts
    // are all taken as the ordinary user and folded into one bool. The current password given is
    // the right one, which leaves the administrator's file as the ground for refusal.
    const bool refused = AsOrdinaryUser([&] {
        const GatePassword gate(places);
        const auto place = gate.Place();
        GatePassword changing(places);
        const auto outcome = changing.ChangePassword("admin-1", "mine-1", "mine-1");
        const auto box = PasswordChangeMessage(outcome);
        const auto note = PasswordFixedNote(place);
        return place.path == adminFile && place.administrators && !place.changeable &&
               outcome.result == PasswordChange::kAdministrators &&
               box.text.find(adminFile) != std::string::npos && box.title == "ATTENTION!" &&
               note.find(adminFile) != std::string::npos;
    });
    EXPECT_TRUE(refused);
    // A refused change must leave the file as it was, byte for byte.
    EXPECT_EQ(ReadBytes(adminFile), administrators);
    EXPECT_EQ(GatePassword(places).CheckPassword("admin-1"), GateCheck::kOpen);
}

// The two flags are administrators and changeable. Of the three pairs tried, only an
// administrator's file that is not changeable gets a note; a user's own file gets none even when
// it cannot be changed.
TEST(PasswordFixedNoteTest, OnlyAnAdministratorsFileThatCannotBeReplacedIsFixed) {
    EXPECT_EQ(PasswordFixedNote({"/etc/vantrel/GatePassword.cfg", true, true, {}}), "");
    EXPECT_EQ(PasswordFixedNote({"/home/u/.config/vantrel/GatePassword.cfg", false, false, {}}),
              "");
    EXPECT_NE(PasswordFixedNote({"/etc/vantrel/GatePassword.cfg", true, false, {}})
                  .find("/etc/vantrel/GatePassword.cfg"),
              std::string::npos);
}

TEST(PasswordChangeMessageTest, AFailedWriteNamesTheFileAndTheReason) {
    const auto box = PasswordChangeMessage(
        PasswordChangeOutcome{PasswordChange::kCannotWrite, "/x/GatePassword.cfg", "Disk full"});
    EXPECT_EQ(box.title, "ATTENTION!");
    // The sentence quotes the bare file name, taken from the end of the path; the full path and
    // the reason follow on lines of their own. The spaces before the line breaks are part of the
    // text.
    EXPECT_EQ(box.text,
              "The password file \"GatePassword.cfg\" could not be written. \n"
              "The password was not changed. \n/x/GatePassword.cfg\nDisk full");
}

}  // namespace
}  // namespace vantrel::testing
