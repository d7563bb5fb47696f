// Saving onto a symbolic link: every file the program writes goes where the link points,
// still through a temporary file renamed over it, and the link stays a link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "files/backup_file.h"
#include "files/gate_password.h"
#include "files/panel_settings.h"
#include "files/project_file.h"
#include "files_test_support.h"
#include "platform/file_system.h"
#include "support/fakes.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class FileLinks : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        fs::create_directory(PathIn("program"));
        fs::create_directory(PathIn("real"));
    }
    static bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
};

// What the program writes, each through its own writer. The link lies where the program
// looks for the file; the file it points to has another name in another directory.
TEST_F(FileLinks, EveryKindOfFileIsWrittenWhereItsLinkPoints) {
    struct Case {
        const char* name;
        const char* fileName;  // beside the program
        // Writes the file of this kind at path, in the program directory; true on success.
        std::function<bool(const std::string& programDir, const std::string& path)> write;
        // True when the target holds what write just wrote.
        std::function<bool(const std::string& target)> written;
        // Brings the target to a state the writer accepts to replace.
        std::function<void(const std::string& target)> prepare;
    };
    const auto writeOld = [](const std::string& target) { WriteBytes(target, "old\r\n"); };
    const Case cases[] = {
        {"project file", "IniFile.ini",
         [](const std::string&, const std::string& path) {
             ProjectSettingsRecord settings;
             settings.comment = "through the link";
             return SaveProjectFile(path, settings).Ok();
         },
         [](const std::string& target) {
             return ReadBytes(target).starts_with(
                 "[Comment]\r\nComment = \"through the link\"\r\n");
         },
         writeOld},
        {"EEPROM backup file", "EEPROM_Backup.dat",
         [](const std::string&, const std::string& path) {
             std::array<std::uint16_t, 256 * 16> image{};
             image[0] = 4711;
             return WriteBackupFile(path, image, 16).Ok();
         },
         [](const std::string& target) { return ReadBytes(target).starts_with("4711\t0\t"); },
         writeOld},
        {"panel settings file", kPanelSettingsFileName,
         [](const std::string&, const std::string& path) {
             return WritePanelSettings(path, PanelSettingsRecord{}).Ok();
         },
         [](const std::string& target) {
             return ReadBytes(target).starts_with(
                 "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n");
         },
         writeOld},
        // A password file that is there must be readable to be replaced: the target
        // starts as a valid one of another password.
        {"gate password file", kGatePasswordFileName,
         [](const std::string& programDir, const std::string&) {
             return GatePassword(PortablePlaces(programDir))
                        .ChangePassword("first-1", "second-2", "second-2")
                        .result == PasswordChange::kChanged;
         },
         [](const std::string& target) {
             const fs::path directory = fs::path(target).parent_path() / "check";
             fs::create_directory(directory);
             fs::copy_file(target, directory / kGatePasswordFileName,
                           fs::copy_options::overwrite_existing);
             return GatePassword(PortablePlaces(directory.string())).CheckPassword("second-2") ==
                    GateCheck::kOpen;
         },
         [](const std::string& target) {
             const fs::path directory = fs::path(target).parent_path() / "make";
             fs::create_directory(directory);
             GatePassword(PortablePlaces(directory.string()))
                 .ChangePassword("tupvex", "first-1", "first-1");
             fs::rename(directory / kGatePasswordFileName, target);
             fs::remove(directory);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string programDir = PathIn("program");
        const std::string link = programDir + "/" + c.fileName;
        const std::string target = PathIn("real/target of the link");
        c.prepare(target);
        ASSERT_TRUE(fs::exists(target));
        fs::create_symlink("../real/target of the link", link);

        ASSERT_TRUE(c.write(programDir, link));

        EXPECT_TRUE(IsLink(link));
        EXPECT_EQ(fs::read_symlink(link), "../real/target of the link");
        EXPECT_TRUE(c.written(target));
        EXPECT_EQ(EntriesOf(programDir), std::set<std::string>{c.fileName});
        fs::remove_all(PathIn("real/check"));
        EXPECT_EQ(EntriesOf(PathIn("real")), std::set<std::string>{"target of the link"});
        fs::remove(link);
        fs::remove(target);
    }
}

TEST_F(FileLinks, LinksOfEveryShapeAreFollowedToTheEnd) {
    const std::string file = PathIn("real/file");
    struct Case {
        const char* name;
        std::function<void()> make;  // makes PathIn("program/entry") and what it points to
        bool targetExistsBefore;
    };
    const Case cases[] = {
        {"relative link", [&] { fs::create_symlink("../real/file", PathIn("program/entry")); },
         true},
        {"absolute link", [&] { fs::create_symlink(file, PathIn("program/entry")); }, true},
        {"link to a link",
         [&] {
             fs::create_symlink("file", PathIn("real/hop"));
             fs::create_symlink("../real/hop", PathIn("program/entry"));
         },
         true},
        {"dangling link: the file is made where it points",
         [&] { fs::create_symlink("../real/file", PathIn("program/entry")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.targetExistsBefore) WriteBytes(file, "old");
        c.make();

        const auto replaced = ReplaceFileContents(PathIn("program/entry"), "new");
        EXPECT_TRUE(replaced) << replaced.Reason();

        EXPECT_EQ(ReadBytes(file), "new");
        EXPECT_TRUE(IsLink(PathIn("program/entry")));
        fs::remove_all(PathIn("program"));
        fs::remove_all(PathIn("real"));
        fs::create_directory(PathIn("program"));
        fs::create_directory(PathIn("real"));
    }
}

TEST_F(FileLinks, ALinkLoopFailsWithTheSystemsReasonAndChangesNothing) {
    fs::create_symlink("b", PathIn("real/a"));
    fs::create_symlink("a", PathIn("real/b"));
    const auto replaced = ReplaceFileContents(PathIn("real/a"), "new");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.Reason(), "Too many levels of symbolic links");
    EXPECT_TRUE(IsLink(PathIn("real/a")));
    EXPECT_TRUE(IsLink(PathIn("real/b")));
    EXPECT_EQ(EntriesOf(PathIn("real")), (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vantrel::testing
