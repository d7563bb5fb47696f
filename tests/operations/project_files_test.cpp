// The project file through the editor: golden files both ways, defaults and completeness,
// and the choice of a project file with the check of its S-record files.

#include "operations/project_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/files_test_support.h"
#include "files/ini_document.h"
#include "platform/file_system.h"
#include "support/fake_project_editor.h"
#include "support/fakes.h"

namespace vantrel::testing {
namespace {

const std::string kLongComment =
    "Release 2.10 for \"Type B\" sensors.\r\nCopy to C:\\Service\\Fw\\ and\tcheck th\nsums "
    "first.\r\nDo NOT interrupt a download!\r\nQuestions: \"service desk\" 4711 ext. \\ok";

const std::string kNoCompleteFile = "\nATTENTION! \nCOULD NOT LOAD FILE:\n";
const std::string kIncompleteTail =
    "\nFILE IS NOT COMPLETE OR IS DAMAGED!\nFIRMWARE UPDATE CAN NOT BE DONE!\n";
const std::string kNoFileChosenText = "\nATTENTION! \nNO INI-FILE WAS CHOOSEN!\n";
const std::string kNoFolder =
    "COULD NOT LOAD FIRMWARE FILE (S-RECORD FILE).\nMAKE SURE THAT THE S-RECORD FILE IS IN THE "
    "SAME DIRECTORY LIKE THE INI-FILE.\n";

std::string MissingSrecord(const std::string& name) {
    return "\nATTENTION! \nCOULD NOT LOAD FILE:\n" + name +
           "\nFILE DOES NOT EXIST OR IS DAMAGED!\nFIRMWARE UPDATE CAN NOT BE DONE!\nMAKE SURE "
           "THAT THE S-RECORD FILE IS IN THE SAME DIRECTORY LIKE THE INI-FILE!\n";
}

std::string Loaded(const std::string& path) { return "\nFILE LOADED: \n" + path + "\n"; }

// The editor as each golden file describes it.
struct GoldenProject {
    const char* file;
    FakeProjectEditor editor;
    std::uint16_t pageCount;
    std::uint16_t baseAddress;
};

std::vector<GoldenProject> GoldenProjects() {
    FakeProjectEditor all;
    all.comment = "Standard update, all pages restored";
    all.microcontroller = 8365;
    all.programMemoryFirst = 1;
    all.createBackup = 1;
    all.programMemoryFile = "progmem_8365.s19";
    all.firmwareFile = "firmware_v2_1.s19";
    all.SelectAllPages();

    FakeProjectEditor none;
    none.microcontroller = 8322;
    none.programMemoryFile = "pm.s19";
    none.firmwareFile = "fw.s19";
    none.SelectNoPages();

    FakeProjectEditor longComment;
    longComment.comment = kLongComment;
    longComment.microcontroller = 8366;
    longComment.createBackup = 1;
    longComment.programMemoryFile = "pm.s19";
    longComment.firmwareFile = "fw.s19";
    for (std::size_t i = 0; i < 64; ++i) {
        longComment.pages[i] = i % 2 == 0 ? static_cast<std::int32_t>(i) : -1;
    }
    return {{"project_all_pages.ini", all, 64, 0x4000},
            {"project_no_pages.ini", none, 16, 0x1000},
            {"project_long_comment.ini", longComment, 64, 0x4000}};
}

void ExpectEditorsEqual(const FakeProjectEditor& actual, const FakeProjectEditor& expected) {
    EXPECT_EQ(actual.comment, expected.comment);
    EXPECT_EQ(actual.microcontroller, expected.microcontroller);
    EXPECT_EQ(actual.programMemoryFirst, expected.programMemoryFirst);
    EXPECT_EQ(actual.createBackup, expected.createBackup);
    EXPECT_EQ(actual.programMemoryFile, expected.programMemoryFile);
    EXPECT_EQ(actual.firmwareFile, expected.firmwareFile);
    EXPECT_EQ(actual.pages, expected.pages);
}

void ExpectSettingsShowEditor(const ProjectSettingsRecord& settings,
                              const FakeProjectEditor& editor) {
    EXPECT_EQ(settings.comment, editor.comment);
    EXPECT_EQ(settings.microcontrollerNumber, editor.microcontroller);
    EXPECT_EQ(settings.programMemoryFirst, editor.programMemoryFirst);
    EXPECT_EQ(settings.createEepromBackup, editor.createBackup);
    EXPECT_EQ(settings.programMemoryFileName, editor.programMemoryFile);
    EXPECT_EQ(settings.firmwareFileName, editor.firmwareFile);
    EXPECT_EQ(settings.pageMap, editor.pages);
}

class ProjectFileTest : public ScratchDirectoryTest {
protected:
    void UseProjectFile(const std::string& path) { paths.SetProjectFile(path); }
    // A complete project whose S-record files may or may not exist in dir_.
    void WriteProject(const std::string& name, std::int32_t programMemoryFirst,
                      std::int32_t microcontroller = 8323,
                      const std::string& firmwareFile = "fw.s19") {
        FakeProjectEditor source;
        source.microcontroller = microcontroller;
        source.programMemoryFirst = programMemoryFirst;
        source.programMemoryFile = "pm.s19";
        source.firmwareFile = firmwareFile;
        source.SelectAllPages();
        CurrentPaths sourcePaths;
        sourcePaths.SetProjectFile(PathIn(name));
        ProjectFiles writer(status, dialogs, source, sourcePaths);
        ASSERT_TRUE(writer.SaveProjectFile());
    }
    void Choose(FileSelectResult result, const std::string& path) {
        dialogs.fileAnswers.push_back({result, path});
    }

    RecordingStatusWindow status;
    ScriptedDialogs dialogs;
    FakeProjectEditor editor;
    CurrentPaths paths;
    ProjectFiles project{status, dialogs, editor, paths};
};

// ---- golden files ----

TEST_F(ProjectFileTest, SavingGivesTheGoldenFilesByteForByte) {
    for (auto& golden : GoldenProjects()) {
        SCOPED_TRACE(golden.file);
        editor = golden.editor;
        UseProjectFile(PathIn(golden.file));
        ASSERT_TRUE(project.SaveProjectFile());
        EXPECT_EQ(ReadBytes(PathIn(golden.file)), ReadBytes(GoldenPath(golden.file)));
        ExpectSettingsShowEditor(project.settings, golden.editor);
        EXPECT_EQ(project.settings.pageCount, golden.pageCount);
        EXPECT_EQ(project.settings.eepromBaseAddress, golden.baseAddress);
    }
}

TEST_F(ProjectFileTest, LoadingTheGoldenFilesGivesTheirValuesAndKeepsReady) {
    for (const auto& golden : GoldenProjects()) {
        SCOPED_TRACE(golden.file);
        editor = FakeProjectEditor{};
        editor.comment = "left over";
        project.ready = true;
        UseProjectFile(GoldenPath(golden.file));
        project.LoadProjectFile();
        ExpectEditorsEqual(editor, golden.editor);
        ExpectSettingsShowEditor(project.settings, golden.editor);
        EXPECT_EQ(project.settings.pageCount, golden.pageCount);
        EXPECT_EQ(project.settings.eepromBaseAddress, golden.baseAddress);
        EXPECT_TRUE(project.ready);
    }
    EXPECT_EQ(status.text, "");  // loading and saving report nothing
}

// ---- loading: defaults and completeness ----

TEST_F(ProjectFileTest, AFileThatCannotBeOpenedGivesEveryDefault) {
    project.ready = true;
    UseProjectFile(PathIn("absent.ini"));
    project.LoadProjectFile();
    FakeProjectEditor defaults;
    defaults.comment = "No Comment";
    defaults.programMemoryFile = "No file name available";
    defaults.firmwareFile = "No file name available";
    defaults.SelectNoPages();
    ExpectEditorsEqual(editor, defaults);
    ExpectSettingsShowEditor(project.settings, defaults);
    EXPECT_FALSE(project.ready);
}

// Edits of the golden "all pages" file and what loading it gives.
struct LoadCase {
    const char* label;
    std::string from;  // text replaced in the golden file
    std::string to;
    bool ready;
    std::int32_t microcontroller;
    std::uint16_t pageCount;
    std::uint16_t baseAddress;
    std::int32_t page63;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.label; }

class LoadEdited : public ProjectFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadEdited, ReadinessAndGeometry) {
    const auto& param = GetParam();
    auto text = ReadBytes(GoldenPath("project_all_pages.ini"));
    const auto at = text.find(param.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, param.from.size(), param.to);
    WriteBytes(PathIn("edited.ini"), text);
    UseProjectFile(PathIn("edited.ini"));
    project.ready = true;
    project.LoadProjectFile();
    EXPECT_EQ(project.ready, param.ready);
    EXPECT_EQ(project.settings.microcontrollerNumber, param.microcontroller);
    EXPECT_EQ(editor.microcontroller, param.microcontroller);
    EXPECT_EQ(project.settings.pageCount, param.pageCount);
    EXPECT_EQ(project.settings.eepromBaseAddress, param.baseAddress);
    EXPECT_EQ(project.settings.pageMap[63], param.page63);
    EXPECT_EQ(editor.pages[63], param.page63);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadEdited,
    ::testing::Values(
        LoadCase{"unchanged", "", "", 1, 8365, 64, 0x4000, 63},
        LoadCase{"mc8322", "Number = 8365", "Number = 8322", 1, 8322, 16, 0x1000, 63},
        LoadCase{"mc8323", "Number = 8365", "Number = 8323", 1, 8323, 16, 0x1000, 63},
        LoadCase{"mc8366", "Number = 8365", "Number = 8366", 1, 8366, 64, 0x4000, 63},
        LoadCase{"unknownMicrocontroller", "Number = 8365", "Number = 1", 0, 0, 0, 0x1000, 63},
        LoadCase{"quotedNumber", "Number = 8365", "Number = \"8365\"", 1, 8365, 64, 0x4000, 63},
        LoadCase{"invalidNumber", "Number = 8365", "Number = 8365x", 0, 0, 0, 0x1000, 63},
        LoadCase{"missingPage63", "Page 63 = 63\r\n", "", 0, 8365, 64, 0x4000, -1},
        LoadCase{"blankPage63", "Page 63 = 63", "Page 63 = \"\"", 0, 8365, 64, 0x4000, -1},
        LoadCase{"missingSwitch", "Program Memory First = 1", "", 0, 8365, 64, 0x4000, 63},
        LoadCase{"missingFileName", "S Record File = \"firmware_v2_1.s19\"", "", 0, 8365, 64,
                 0x4000, 63},
        LoadCase{"emptyStringsAreNotMissing", "\"Standard update, all pages restored\"", "\"\"", 1,
                 8365, 64, 0x4000, 63},
        LoadCase{"otherCase", "Page 63 = 63", "PAGE 63 = 5", 1, 8365, 64, 0x4000, 5}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(ProjectFileTest, TheOrderOfSectionsDoesNotMatter) {
    const auto golden = GoldenProjects().front();
    auto text = ReadBytes(GoldenPath(golden.file));
    std::vector<std::string> sections;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n\r\n", start) + 4;
        sections.insert(sections.begin(), text.substr(start, end - start));
        start = end;
    }
    ASSERT_EQ(sections.size(), 6u);
    std::string reversed;
    for (const auto& section : sections) reversed += section;
    WriteBytes(PathIn("reversed.ini"), reversed);
    UseProjectFile(PathIn("reversed.ini"));
    project.ready = true;
    project.LoadProjectFile();
    ExpectEditorsEqual(editor, golden.editor);
    EXPECT_TRUE(project.ready);
}

TEST_F(ProjectFileTest, LongTextsAreCutToTheirFields) {
    editor.comment = std::string(3000, 'c');
    editor.programMemoryFile = std::string(150, 'p');
    editor.firmwareFile = std::string(150, 'f');
    UseProjectFile(PathIn("long.ini"));
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(project.settings.comment, std::string(2047, 'c'));
    EXPECT_EQ(project.settings.programMemoryFileName, std::string(99, 'p'));

    IniDocument longer;
    ASSERT_TRUE(longer.ReadFromFile(PathIn("long.ini")));
    longer.PutString("File Names", "S Record File", std::string(500, 'f'));
    ASSERT_TRUE(longer.WriteToFile(PathIn("long.ini")));
    project.LoadProjectFile();
    EXPECT_EQ(editor.comment, std::string(2047, 'c'));
    EXPECT_EQ(editor.firmwareFile, std::string(99, 'f'));
    EXPECT_EQ(project.settings.firmwareFileName, std::string(99, 'f'));
}

// A UTF-8 letter that would straddle the limit is left out whole, on saving and loading.
TEST_F(ProjectFileTest, CutTextsKeepWholeCharacters) {
    const std::string name = std::string(98, 'p') + "\xC2\xB5.s19";
    editor.programMemoryFile = name;
    editor.firmwareFile = "fw.s19";
    UseProjectFile(PathIn("utf8.ini"));
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(project.settings.programMemoryFileName, std::string(98, 'p'));

    IniDocument document;
    ASSERT_TRUE(document.ReadFromFile(PathIn("utf8.ini")));
    document.PutString("File Names", "S Record File", name);
    ASSERT_TRUE(document.WriteToFile(PathIn("utf8.ini")));
    project.LoadProjectFile();
    EXPECT_EQ(editor.firmwareFile, std::string(98, 'p'));
}

// ---- saving ----

TEST_F(ProjectFileTest, SavingSetsTheGeometryAtOnceAndWritesAnyNumber) {
    UseProjectFile(PathIn("p.ini"));
    editor.microcontroller = 8365;
    project.SaveProjectFile();
    EXPECT_EQ(project.settings.pageCount, 64);
    EXPECT_EQ(project.settings.eepromBaseAddress, 0x4000);

    editor.microcontroller = 1;
    project.ready = true;
    project.SaveProjectFile();
    EXPECT_EQ(project.settings.microcontrollerNumber, 1);
    EXPECT_EQ(project.settings.pageCount, 0);
    EXPECT_EQ(project.settings.eepromBaseAddress, 0x1000);
    EXPECT_NE(ReadBytes(PathIn("p.ini")).find("\r\nNumber = 1\r\n"), std::string::npos);
    EXPECT_TRUE(project.ready);
}

// A failed write leaves the project in force whole: the editor's fields beside another
// file's S-record paths would mix two projects.
TEST_F(ProjectFileTest, SavingLeavesTheSrecordPathsAndAFailedWriteEveryField) {
    project.settings.firmwareSrecPath = "/earlier/fw.s19";
    project.settings.firmwareFileName = "fw.s19";
    editor.firmwareFile = "other.s19";
    UseProjectFile(dir_);  // a directory cannot be replaced by a file
    EXPECT_FALSE(project.SaveProjectFile());
    EXPECT_EQ(project.settings.firmwareFileName, "fw.s19");
    EXPECT_EQ(project.settings.firmwareSrecPath, "/earlier/fw.s19");

    UseProjectFile(PathIn("p.ini"));
    EXPECT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(project.settings.firmwareFileName, "other.s19");
    EXPECT_EQ(project.settings.firmwareSrecPath, "/earlier/fw.s19");
}

// ---- choosing a project file ----

TEST_F(ProjectFileTest, TheDialogStartsInTheFolderOfTheCurrentProjectFile) {
    UseProjectFile("/opt/vantrel");
    project.SelectProjectFile();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].defaultDirectory, "/opt/");
    EXPECT_EQ(dialogs.fileRequests[0].defaultFileName, "IniFile.ini");
    EXPECT_EQ(dialogs.fileRequests[0].fileTypeFilter, "*.ini");
    EXPECT_EQ(dialogs.fileRequests[0].title, "IniFile");
}

TEST_F(ProjectFileTest, NoExistingFileChosenClearsReadyAndKeepsTheFields) {
    struct Case {
        FileSelectResult result;
        std::string expectedPath;
    };
    for (const auto& [result, expectedPath] :
         {Case{FileSelectResult::kNoFileChosen, "/before/IniFile.ini"},
          Case{FileSelectResult::kNewFileNameTyped, "/typed/new.ini"},
          Case{FileSelectResult::kFailed, "/before/IniFile.ini"}}) {
        SCOPED_TRACE(static_cast<int>(result));
        UseProjectFile("/before/IniFile.ini");
        status.text.clear();
        project.ready = true;
        project.settings.comment = "kept";
        Choose(result, "/typed/new.ini");
        project.SelectProjectFile();
        EXPECT_FALSE(project.ready);
        EXPECT_EQ(status.text, kNoFileChosenText);
        EXPECT_EQ(paths.ProjectFile(), expectedPath);
        EXPECT_EQ(project.settings.comment, "kept");
    }
}

TEST_F(ProjectFileTest, AnIncompleteProjectIsReportedWithItsPath) {
    WriteBytes(PathIn("fw.s19"), "S0");
    WriteProject("complete.ini", 0);
    const auto complete = ReadBytes(PathIn("complete.ini"));
    struct Case {
        const char* label;
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases{{"unknown microcontroller", "Number = 8323", "Number = 1"},
                                  {"page 63 missing", "Page 63 = 63\r\n", ""},
                                  {"not an INI file at all", complete,
                                   "\x7f"
                                   "ELF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto text = complete;
        text.replace(text.find(c.from), c.from.size(), c.to);
        WriteBytes(PathIn("bad.ini"), text);
        status.text.clear();
        project.settings.firmwareSrecPath = "/earlier/fw.s19";
        Choose(FileSelectResult::kExistingFileChosen, PathIn("bad.ini"));
        project.SelectProjectFile();
        EXPECT_FALSE(project.ready);
        EXPECT_EQ(status.text, kNoCompleteFile + PathIn("bad.ini") + kIncompleteTail);
        EXPECT_EQ(project.settings.firmwareSrecPath, "/earlier/fw.s19");  // not formed
    }
    EXPECT_EQ(project.settings.microcontrollerNumber, 0);
    EXPECT_EQ(project.settings.pageCount, 0);
}

TEST_F(ProjectFileTest, ACompleteProjectWithItsFilesIsReady) {
    WriteProject("IniFile.ini", 1);
    WriteBytes(PathIn("pm.s19"), "S0");
    WriteBytes(PathIn("fw.s19"), "S0");
    Choose(FileSelectResult::kExistingFileChosen, PathIn("IniFile.ini"));
    project.SelectProjectFile();
    EXPECT_EQ(status.text, Loaded(PathIn("IniFile.ini")));
    EXPECT_TRUE(project.ready);
    EXPECT_EQ(paths.ProjectFile(), PathIn("IniFile.ini"));
    EXPECT_EQ(project.settings.programMemorySrecPath, PathIn("pm.s19"));
    EXPECT_EQ(project.settings.firmwareSrecPath, PathIn("fw.s19"));
}

TEST_F(ProjectFileTest, MissingSrecordFilesAreReportedInOrder) {
    struct Case {
        std::int32_t programMemoryFirst;
        bool programMemoryPresent;
        bool firmwarePresent;
        std::string messages;
    };
    const std::vector<Case> cases{
        {1, false, false, MissingSrecord("pm.s19") + MissingSrecord("fw.s19")},
        {1, false, true, MissingSrecord("pm.s19")},
        {1, true, false, MissingSrecord("fw.s19")},
        {0, false, false, MissingSrecord("fw.s19")},
        {0, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.programMemoryFirst << c.programMemoryPresent << c.firmwarePresent);
        std::filesystem::remove(PathIn("pm.s19"));
        std::filesystem::remove(PathIn("fw.s19"));
        if (c.programMemoryPresent) WriteBytes(PathIn("pm.s19"), "S0");
        if (c.firmwarePresent) WriteBytes(PathIn("fw.s19"), "S0");
        WriteProject("p.ini", c.programMemoryFirst);
        status.text.clear();
        Choose(FileSelectResult::kExistingFileChosen, PathIn("p.ini"));
        project.SelectProjectFile();
        EXPECT_EQ(status.text, Loaded(PathIn("p.ini")) + c.messages);
        EXPECT_EQ(project.ready, c.messages.empty());
        EXPECT_EQ(project.settings.programMemorySrecPath, PathIn("pm.s19"));
    }
}

// The restore would leave such a page out without a word: the project is refused when it is
// read, naming each entry of the pages the sensor has, before any operation touches it.
TEST_F(ProjectFileTest, APageMapIntoPagesTheSensorLacksIsRefusedNamingTheEntries) {
    FakeProjectEditor source;
    source.microcontroller = 8322;  // 16 pages
    source.firmwareFile = "fw.s19";
    source.SelectAllPages();
    source.pages[5] = 99;
    source.pages[7] = -3;
    source.pages[20] = 99;  // beyond the sensor's pages: never read
    CurrentPaths sourcePaths;
    sourcePaths.SetProjectFile(PathIn("p.ini"));
    ASSERT_TRUE(ProjectFiles(status, dialogs, source, sourcePaths).SaveProjectFile());
    WriteBytes(PathIn("fw.s19"), "S0");
    status.text.clear();

    Choose(FileSelectResult::kExistingFileChosen, PathIn("p.ini"));
    project.SelectProjectFile();

    EXPECT_EQ(status.text, Loaded(PathIn("p.ini")) +
                               "\nATTENTION! \nTHE PAGE MAP RESTORES INTO PAGES OUTSIDE 0 TO 15:"
                               "\nPAGE 5 INTO 99\nPAGE 7 INTO -3\nFIRMWARE UPDATE CAN NOT BE DONE! "
                               "\nCORRECT THE PAGE MAP IN THE PROJECT EDITOR.\n");
    EXPECT_FALSE(project.ready);
    EXPECT_EQ(CheckProjectFile(PathIn("p.ini")).Reason(),
              "the page map restores page 5 into 99, page 7 into -3, outside the sensor's pages "
              "0 to 15");
}

TEST_F(ProjectFileTest, NamesWithADirectoryPartAreNotLookedUp) {
    std::filesystem::create_directory(PathIn("sub"));
    WriteBytes(PathIn("sub/fw.s19"), "S0");
    WriteBytes(PathIn("outside.s19"), "S0");
    WriteBytes(PathIn("sub/C:fw.s19"), "S0");
    WriteProject("sub/p.ini", 0);
    auto text = ReadBytes(PathIn("sub/p.ini"));
    const auto at = text.find("\"fw.s19\"");
    const std::vector<std::string> names{
        "../outside.s19",     "sub2/../fw.s19", "..\\\\outside.s19", "C:fw.s19", "..",
        PathIn("outside.s19")};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto edited = text;
        edited.replace(at, 8, "\"" + name + "\"");
        WriteBytes(PathIn("sub/p.ini"), edited);
        status.text.clear();
        Choose(FileSelectResult::kExistingFileChosen, PathIn("sub/p.ini"));
        project.SelectProjectFile();
        EXPECT_FALSE(project.ready);
        const auto shown = project.settings.firmwareFileName;
        EXPECT_EQ(status.text, Loaded(PathIn("sub/p.ini")) + MissingSrecord(shown));
        EXPECT_EQ(project.settings.firmwareSrecPath, "");
    }
}

TEST_F(ProjectFileTest, PathsLongerThan259AreTreatedAsMissing) {
    // The project file's own path fits; directory, "/" and the firmware name do not.
    auto directory = dir_;
    while (directory.size() < 250) {
        const auto room = 250 - directory.size();
        directory += "/" + std::string(std::min<std::size_t>(40, room > 1 ? room - 1 : 1), 'd');
    }
    const std::string firmware = "firmware_long_name.s19";
    std::filesystem::create_directories(directory);
    WriteBytes(directory + "/" + firmware, "S0");
    WriteProject("p.ini", 0, 8323, firmware);
    std::filesystem::copy_file(PathIn("p.ini"), directory + "/p.ini");
    Choose(FileSelectResult::kExistingFileChosen,
           directory + "/p.ini");  // the history gives this directory
    project.SelectProjectFile();
    EXPECT_EQ(status.text, Loaded(directory + "/p.ini") + MissingSrecord(firmware));
    EXPECT_FALSE(project.ready);
}

// Cutting the chosen path would name another file in another directory: a later save
// must go to the file chosen before, never to the cut path.
TEST_F(ProjectFileTest, AChosenPathLongerThan259CountsAsNoFileChosen) {
    auto directory = dir_;
    while (directory.size() < 250) directory += "/" + std::string(30, 'd');
    std::filesystem::create_directories(directory);
    const auto tooLong = directory + "/" + std::string(20, 'p') + ".ini";
    ASSERT_GT(tooLong.size(), 259u);
    WriteProject("p.ini", 0);
    std::filesystem::copy_file(PathIn("p.ini"), tooLong);
    UseProjectFile(PathIn("before.ini"));
    project.ready = true;

    Choose(FileSelectResult::kExistingFileChosen, tooLong);
    project.SelectProjectFile();
    EXPECT_EQ(status.text, kNoFileChosenText);
    EXPECT_FALSE(project.ready);
    EXPECT_EQ(paths.ProjectFile(), PathIn("before.ini"));

    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_TRUE(RegularFileExists(PathIn("before.ini")));
    EXPECT_FALSE(RegularFileExists(tooLong.substr(0, 259)));
}

// A path without a folder names no place to look for the S-record files.
TEST_F(ProjectFileTest, AProjectPathWithoutAFolderLooksNothingUp) {
    WriteProject("p.ini", 0);
    WriteBytes(PathIn("fw.s19"), "S0");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    Choose(FileSelectResult::kExistingFileChosen, "p.ini");
    project.SelectProjectFile();
    std::filesystem::current_path(before);
    EXPECT_FALSE(project.ready);
    EXPECT_EQ(status.text, Loaded("p.ini") + kNoFolder);
}

// The command line names its project file instead of asking for it.
TEST_F(ProjectFileTest, AFileNamedBeforehandIsChosenOnlyWhenItExistsAndFits) {
    WriteProject("p.ini", 0);
    WriteBytes(PathIn("fw.s19"), "S0");
    std::string tooLong = dir_;
    while (tooLong.size() <= kMaxPathLength) tooLong += "/x";
    std::filesystem::create_directories(std::filesystem::path(tooLong).parent_path());
    std::filesystem::copy_file(PathIn("p.ini"), tooLong);
    struct Case {
        const char* label;
        std::string named;
        bool chosen;
    };
    const Case cases[] = {
        {"an existing file", PathIn("p.ini"), true},
        {"no such file", PathIn("absent.ini"), false},
        {"a folder", dir_, false},
        {"a path that does not fit", tooLong, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CurrentPaths given;
        given.SetProjectFile("/before/IniFile.ini");
        RecordingStatusWindow said;
        ProjectFiles named(said, given, ChoiceOfFile(c.named, given));
        named.SelectProjectFile();
        EXPECT_EQ(named.ready, c.chosen);
        EXPECT_EQ(given.ProjectFile(), c.chosen ? c.named : "/before/IniFile.ini");
        EXPECT_EQ(said.text, c.chosen ? Loaded(c.named) : kNoFileChosenText);
        if (c.chosen) {
            EXPECT_EQ(named.settings.firmwareSrecPath, PathIn("fw.s19"));
        }
    }
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

}  // namespace
}  // namespace vantrel::testing
