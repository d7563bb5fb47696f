// The project file on its own: read into a ProjectSettingsRecord and written back byte for byte,
// with what makes a file complete and where its S-record files are looked up.

#include "files/project_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files_test_support.h"

namespace vantrel::testing {
namespace {

using ProjectFileLayerTest = ScratchDirectoryTest;

TEST_F(ProjectFileLayerTest, GoldenFilesLoadCompleteAndSaveBackByteForByte) {
    struct Case {
        const char* file;
        std::int32_t microcontroller;
        std::uint16_t pageCount;
        std::uint16_t baseAddress;
    };
    const Case cases[] = {{"project_all_pages.ini", 8365, 64, 0x4000},
                          {"project_no_pages.ini", 8322, 16, 0x1000},
                          {"project_long_comment.ini", 8366, 64, 0x4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ProjectSettingsRecord settings;
        settings.firmwareSrecPath = "/earlier/fw.s19";
        ASSERT_TRUE(LoadProjectFile(GoldenPath(c.file), settings));
        EXPECT_EQ(settings.microcontrollerNumber, c.microcontroller);
        EXPECT_EQ(settings.pageCount, c.pageCount);
        EXPECT_EQ(settings.eepromBaseAddress, c.baseAddress);
        EXPECT_EQ(settings.firmwareSrecPath, "/earlier/fw.s19");  // only a selection forms it

        ASSERT_TRUE(SaveProjectFile(PathIn(c.file), settings));
        EXPECT_EQ(ReadBytes(PathIn(c.file)), ReadBytes(GoldenPath(c.file)));
    }
}

// Each case names the one item or value at fault, the first one when there are several.
TEST_F(ProjectFileLayerTest, WhatMakesAFileIncomplete) {
    const auto golden = ReadBytes(GoldenPath("project_all_pages.ini"));
    struct Case {
        const char* label;
        std::string from;  // replaced in the golden file; empty: no file at all
        std::string to;
        std::int32_t microcontroller;
        std::uint16_t pageCount;
        std::int32_t page63;
        std::string fault;
    };
    const Case cases[] = {
        {"no file", "", "", 0, 0, -1, "the file cannot be read"},
        {"number not accepted", "Number = 8365", "Number = 1", 0, 0, 63,
         "the microcontroller number 1 is not accepted (only 8322, 8323, 8365, 8366)"},
        {"number not a number", "Number = 8365", "Number = 83x5", 0, 0, 63,
         "the item [Microcontroller] Number is not a whole number"},
        {"page 63 missing", "Page 63 = 63\r\n", "", 8365, 64, -1,
         "the item [Page] Page 63 is missing or empty"},
        {"switch missing", "Program Memory First = 1", "", 8365, 64, 63,
         "the item [Program Memory] Program Memory First is missing or empty"},
        {"first of two faults", "Number = 8365\r\n\r\n[Program Memory]\r\nProgram Memory First = 1",
         "Number = 2\r\n", 0, 0, 63,
         "the microcontroller number 2 is not accepted (only 8322, 8323, 8365, 8366)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = PathIn("edited.ini");
        std::filesystem::remove(path);
        if (!c.from.empty()) {
            auto text = golden;
            text.replace(text.find(c.from), c.from.size(), c.to);
            WriteBytes(path, text);
        }
        ProjectSettingsRecord settings;
        const auto loaded = LoadProjectFile(path, settings);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.Reason(), c.fault);
        EXPECT_EQ(CheckProjectFile(path).Reason(), c.fault);
        EXPECT_EQ(settings.microcontrollerNumber, c.microcontroller);
        EXPECT_EQ(settings.pageCount, c.pageCount);
        EXPECT_EQ(settings.pageMap[63], c.page63);
    }
}

// No caller can write a text longer than its field holds.
TEST_F(ProjectFileLayerTest, SavingCutsTextsToTheirFields) {
    ProjectSettingsRecord settings;
    settings.comment = std::string(3000, 'c');
    settings.firmwareFileName = std::string(150, 'f');
    ASSERT_TRUE(SaveProjectFile(PathIn("long.ini"), settings));
    ProjectSettingsRecord loaded;
    LoadProjectFile(PathIn("long.ini"), loaded);
    EXPECT_EQ(loaded.comment, std::string(2047, 'c'));
    EXPECT_EQ(loaded.firmwareFileName, std::string(99, 'f'));
}

TEST_F(ProjectFileLayerTest, AFailedWriteSaysWhy) {
    const auto saved = SaveProjectFile(dir_, ProjectSettingsRecord{});
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.Reason().empty());
}

// The key that must have signed the project's files is an item of its own, after every
// other: a project without it reads and writes exactly as before (above), one with it keeps
// it, and a tool that does not know the item reads the rest as always.
TEST_F(ProjectFileLayerTest, ASigningKeyIsAnOptionalSectionOfItsOwn) {
    const std::string withKey = ReadBytes(GoldenPath("project_all_pages.ini")) +
                                "[Signature]\r\nKey ID = \"11C418B4C7217898\"\r\n\r\n";
    WriteBytes(PathIn("signed.ini"), withKey);
    ProjectSettingsRecord settings;
    ASSERT_TRUE(LoadProjectFile(PathIn("signed.ini"), settings));
    EXPECT_EQ(settings.signingKeyId, "11C418B4C7217898");
    ASSERT_TRUE(SaveProjectFile(PathIn("saved.ini"), settings));
    EXPECT_EQ(ReadBytes(PathIn("saved.ini")), withKey);

    ProjectSettingsRecord without;
    ASSERT_TRUE(LoadProjectFile(GoldenPath("project_all_pages.ini"), without));
    settings.signingKeyId.clear();
    EXPECT_EQ(settings.pageMap, without.pageMap);
    EXPECT_EQ(settings.firmwareFileName, without.firmwareFileName);

    // Loading a project without the item drops the key of the one before.
    settings.signingKeyId = "11C418B4C7217898";
    ASSERT_TRUE(LoadProjectFile(GoldenPath("project_all_pages.ini"), settings));
    EXPECT_TRUE(settings.signingKeyId.empty());
}

TEST(SrecordPath, LiesBesideTheProjectFile) {
    struct Case {
        std::string projectFile;
        std::string fileName;
        std::string expected;
    };
    const Case cases[] = {
        {"/service/fw/IniFile.ini", "fw.s19", "/service/fw/fw.s19"},
        {"/IniFile.ini", "fw.s19", "/fw.s19"},
        {"IniFile.ini", "fw.s19", ""},  // no folder to look in
        {"/service/IniFile.ini", "../fw.s19", ""},
        {"/service/IniFile.ini", "C:fw.s19", ""},
        {"/service/IniFile.ini", "", ""},
        {"/service/IniFile.ini", std::string(260, 'f'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(SrecordPathBeside(c.projectFile, c.fileName), c.expected);
    }
}

// A file complete in itself may still name an S-record file that cannot be looked up.
TEST_F(ProjectFileLayerTest, AnSrecordFileNameThatCannotBeLookedUpIsNamed) {
    const auto golden = ReadBytes(GoldenPath("project_all_pages.ini"));
    const std::string longName(99, 'f');
    // Deep enough that the longest name makes a path of more than 259 characters.
    const std::string deep(170, 'd');
    using Edits = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* label;
        std::string folder;
        Edits edits;  // each replaces a text of the golden file
        std::string fault;
    } cases[] = {
        {"usable", ".", {}, ""},
        {"firmware in a folder", ".", {{"\"firmware_v2_1.s19\"", "\"fw/v2.s19\""}},
         "the S-record file \"fw/v2.s19\" is named with a folder or drive"},
        {"program memory with a drive", ".", {{"\"progmem_8365.s19\"", "\"C:pm.s19\""}},
         "the S-record file \"C:pm.s19\" is named with a folder or drive"},
        {"program memory not downloaded", ".",
         {{"\"progmem_8365.s19\"", "\"C:pm.s19\""},
          {"Program Memory First = 1", "Program Memory First = 0"}},
         ""},
        {"firmware name empty", ".", {{"\"firmware_v2_1.s19\"", "\"\""}},
         "an S-record file name is empty"},
        {"path too long", deep, {{"\"firmware_v2_1.s19\"", "\"" + longName + "\""}},
         "the S-record file \"" + longName +
             "\" beside it makes a path longer than 259 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto text = golden;
        for (const auto& [from, to] : c.edits) text.replace(text.find(from), from.size(), to);
        std::filesystem::create_directories(PathIn(c.folder));
        const std::string path = PathIn(c.folder) + "/named.ini";
        WriteBytes(path, text);
        EXPECT_EQ(CheckProjectFile(path).Reason(), c.fault);
    }
}

TEST(MicrocontrollerTable, AcceptedNumbersOnly) {
    EXPECT_EQ(FindMicrocontroller(8322)->pageCount, 16);
    EXPECT_EQ(FindMicrocontroller(8366)->eepromBaseAddress, 0x4000);
    for (const std::int32_t other : {0, 1, -1, 8321, 8324, 8364, 8367}) {
        EXPECT_FALSE(FindMicrocontroller(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace vantrel::testing
