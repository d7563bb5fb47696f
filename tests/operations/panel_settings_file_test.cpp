// The panel settings file shown in and taken from the controls: no file, a file of another
// type, missing items, the golden file both ways, and round trips of awkward paths.

#include "operations/panel_settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "files/files_test_support.h"
#include "files/ini_document.h"
#include "operations/fake_panel_view.h"

namespace vantrel::testing {
namespace {

// Must match the golden file exactly. The backslash and the spaces are there to go through the
// file's quoting, and the two literals join into one path.
const std::string kGoldenProjectPath =
    "/home/service/Vantrel Projects/customer\\site A/long directory name for the sensor "
    "update/IniFile.ini";
const std::string kGoldenEepromPath = "/home/service/backups/EEPROM_Backup.dat";

// Uses portable places, so settings are read from and written to the scratch directory itself.
// Tests set the view and paths, save or load, and look at the other side.
class PanelSettingsTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        settings = std::make_unique<PanelSettingsFile>(view, paths, PortablePlaces(dir_));
    }
    std::string SettingsPath() const { return PathIn("PanelSettings.cfg"); }
    // Compares with the initial values of FakePanelView. The count of position sets also catches a
    // call that happens to set the same numbers.
    void ExpectUntouchedView() const {
        EXPECT_EQ(view.positionSets, 0);
        EXPECT_EQ(view.left, 333);
        EXPECT_EQ(view.top, 222);
        EXPECT_EQ(view.comPort, 7);
        EXPECT_EQ(view.baudIndex, 1);
    }
    // The project dialog starts in the program's directory; no backup file is named.
    void ExpectDefaultPaths() const {
        EXPECT_EQ(paths.ProjectFile(), dir_);
        EXPECT_EQ(paths.EepromBackupFile(), "");
        // The view must have been told of the empty path; its initial text is a different one.
        EXPECT_EQ(view.shownEepromFile, "");
    }

    // The settings work on this view and these paths, so both are declared first and outlive them.
    FakePanelView view;
    CurrentPaths paths;
    std::unique_ptr<PanelSettingsFile> settings;
};

TEST_F(PanelSettingsTest, TheFileLivesInTheProgramDirectory) {
    EXPECT_EQ(settings->SettingsFilePath(), SettingsPath());
    EXPECT_EQ(settings->ProgramDir(), dir_);
}

TEST_F(PanelSettingsTest, WithoutAFileOnlyThePathsAreSet) {
    // Loading has to replace paths left from before even when there is no file to read.
    paths.SetProjectFile("/stale");
    paths.SetEepromBackupFile("/stale.dat");
    settings->LoadPanelSettings();
    ExpectUntouchedView();
    ExpectDefaultPaths();
}

TEST_F(PanelSettingsTest, AFileOfAnotherTypeIsIgnoredWhole) {
    // The value is compared exactly, so other case or a trailing space makes it another type, and
    // the right value under another key does not count. The rest of each file is valid, which
    // shows that none of it is used.
    const std::vector<std::string> firstItems{"FILE TYPE: = \"panel settings\"",
                                              "FILE TYPE: = \"Panel Settings \"",
                                              "OTHER = \"Panel Settings\""};
    for (const auto& fileType : firstItems) {
        SCOPED_TRACE(fileType);
        WriteBytes(SettingsPath(),
                   "[GENERAL INFO]\r\n" + fileType +
                       "\r\n\r\n[PANEL POSITION]\r\nMAINPANEL LEFT = 1\r\nMAINPANEL TOP = 2\r\n\r\n"
                       "[COMMUNICATION SETTINGS]\r\nCOMPORT = 3\r\nBAUDRATE = 0\r\n\r\n"
                       "[DIRECTORIES]\r\nEEPROM FILE = \"/x.dat\"\r\n\r\n");
        settings->LoadPanelSettings();
        ExpectUntouchedView();
        ExpectDefaultPaths();
    }
}

TEST_F(PanelSettingsTest, MissingOrInvalidItemsTakeTheirDefaults) {
    // Section and key names in lower case are still found, unlike a file type value in another
    // case. COMPORT 70000 is above the 65535 a 16-bit number holds and gives 1, BAUDRATE 4x ends
    // as 4, the empty left gives 10 and the absent top gives 40.
    WriteBytes(SettingsPath(),
               "[general info]\r\nfile type: = \"Panel Settings\"\r\nSCOPE VERSION: = \"other\"\r\n"
               "\r\n[COMMUNICATION SETTINGS]\r\nCOMPORT = 70000\r\nBAUDRATE = 4x\r\n"
               "\r\n[PANEL POSITION]\r\nMAINPANEL LEFT = \"\"\r\n");
    settings->LoadPanelSettings();
    // Position defaults are applied through one call for both coordinates, although the file has
    // no usable value for either.
    EXPECT_EQ(view.positionSets, 1);
    EXPECT_EQ(view.left, 10);
    EXPECT_EQ(view.top, 40);
    EXPECT_EQ(view.comPort, 1);
    EXPECT_EQ(view.baudIndex, 4);
    ExpectDefaultPaths();
}

TEST_F(PanelSettingsTest, TheGoldenFileLoads) {
    std::filesystem::copy_file(GoldenPath("panel_settings_long_path.cfg"), SettingsPath());
    settings->LoadPanelSettings();
    EXPECT_EQ(view.left, 120);
    // A negative position is valid and must not fall back to the default of 40.
    EXPECT_EQ(view.top, -15);
    EXPECT_EQ(view.comPort, 3);
    EXPECT_EQ(view.baudIndex, 2);
    EXPECT_EQ(paths.ProjectFile(), kGoldenProjectPath);
    EXPECT_EQ(paths.EepromBackupFile(), kGoldenEepromPath);
    EXPECT_EQ(view.shownEepromFile, kGoldenEepromPath);
}

TEST_F(PanelSettingsTest, SavingGivesTheGoldenFile) {
    view.left = 120;
    view.top = -15;
    view.comPort = 3;
    view.baudIndex = 2;
    paths.SetProjectFile(kGoldenProjectPath);
    paths.SetEepromBackupFile(kGoldenEepromPath);
    ASSERT_TRUE(settings->SavePanelSettings());
    // The comparison is of bytes, so item order, spacing, quoting and line ends are fixed along
    // with the values.
    EXPECT_EQ(ReadBytes(SettingsPath()), ReadBytes(GoldenPath("panel_settings_long_path.cfg")));
}

// The verify switch is written only when on: a file saved with it off is the golden file.
TEST_F(PanelSettingsTest, TheVerifySwitchComesBackAndOffLeavesNoTrace) {
    // On comes first, so the second save has to drop the item that the first one wrote.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        view.verifyRestoredPages = on;
        ASSERT_TRUE(settings->SavePanelSettings());
        EXPECT_EQ(ReadBytes(SettingsPath()).find("VERIFY RESTORED PAGES") != std::string::npos, on);
        FakePanelView otherView;
        // Starts at the opposite value, so the load must set the switch both ways; a missing item
        // has to turn it off.
        otherView.verifyRestoredPages = !on;
        CurrentPaths reloaded;
        PanelSettingsFile(otherView, reloaded, PortablePlaces(dir_)).LoadPanelSettings();
        EXPECT_EQ(otherView.verifyRestoredPages, on);
    }
}

TEST_F(PanelSettingsTest, PathsComeBackUnchanged) {
    // Backslashes, quotes and a tab test the escaping. The long path has 258 characters, and 259
    // with the added x, the greatest length that is still kept. An empty project path must come
    // back empty and not as the program directory.
    const std::vector<std::string> awkwardPaths{"C:\\Program Files\\Vantrel\\IniFile.ini",
                                                "/a b/\"q\"/\t.ini", "/" + std::string(257, 'p'),
                                                ""};
    for (const auto& path : awkwardPaths) {
        SCOPED_TRACE(path);
        paths.SetProjectFile(path);
        paths.SetEepromBackupFile(path + "x");
        ASSERT_TRUE(settings->SavePanelSettings());
        CurrentPaths reloaded;
        FakePanelView otherView;
        PanelSettingsFile(otherView, reloaded, PortablePlaces(dir_)).LoadPanelSettings();
        EXPECT_EQ(reloaded.ProjectFile(), path);
        EXPECT_EQ(reloaded.EepromBackupFile(), path + "x");
    }
}

// A path too long for the paths' buffers, put into the file by hand, is ignored whole.
TEST_F(PanelSettingsTest, AStoredPathThatDoesNotFitIsIgnored) {
    IniDocument document;
    // Without the right file type the whole file would be ignored, and the length of the paths
    // would not be tested.
    document.PutString("GENERAL INFO", "FILE TYPE:", "Panel Settings");
    // 260 characters, one more than fits, so the project path falls back to the program directory.
    // The backup path has 259 and is taken, which shows that each path is judged by itself.
    document.PutString("DIRECTORIES", "INI FILE", "/" + std::string(259, 'i'));
    document.PutString("DIRECTORIES", "EEPROM FILE", "/" + std::string(258, 'e'));
    ASSERT_TRUE(document.WriteToFile(SettingsPath()));
    settings->LoadPanelSettings();
    EXPECT_EQ(paths.ProjectFile(), dir_);
    EXPECT_EQ(paths.EepromBackupFile(), "/" + std::string(258, 'e'));
}

TEST_F(PanelSettingsTest, AFailedSaveKeepsTheOldFile) {
    WriteBytes(SettingsPath(), "old");
    // The save aims at PanelSettings.cfg/PanelSettings.cfg, which cannot be created whatever the
    // user's rights, so the test also holds for root.
    PanelSettingsFile unwritable(view, paths,
                                 PortablePlaces(SettingsPath()));  // its directory is a file
    EXPECT_FALSE(unwritable.SavePanelSettings());
    EXPECT_EQ(ReadBytes(SettingsPath()), "old");
    // No partly written or temporary file may remain beside the old one.
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"PanelSettings.cfg"});
}

}  // namespace
}  // namespace vantrel::testing
