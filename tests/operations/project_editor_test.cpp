// The project editor's buttons and the password gate's boxes, with scripted dialogs: which
// answer of the file dialog leads to which box, and what is written or loaded.

#include "operations/project_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/files_test_support.h"
#include "support/fake_project_editor.h"
#include "support/fakes.h"

namespace vantrel::testing {
namespace {

using Box = std::pair<std::string, std::string>;
const Box kSaved{"Info!", "File has been saved!"};
const Box kNoFile{"ATTENTION!", "No IniFile was choosen!"};
const Box kAlreadyExists{"ATTENTION!",
                         "File already exist! \nDo you want to select existing file?"};
const Box kWrongPassword{"ATTENTION!", "Wrong password. \nPlease try again."};
const std::string kEarlierBytes = "earlier content\r\n";

class ProjectEditorTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        paths.SetProjectFile(PathIn("start.ini"));
        editor.comment = "typed in the editor";
        editor.microcontroller = 8365;
        editor.firmwareFile = "fw.s19";
        editor.SelectAllPages();
    }

    RecordingStatusWindow status;
    ScriptedDialogs dialogs;
    FakeProjectEditor editor;
    CurrentPaths paths;
    ProjectFiles project{status, dialogs, editor, paths};
    ProjectEditor buttons{project, paths, dialogs, editor};
};

TEST_F(ProjectEditorTest, SavingFollowsTheDialogAndTheConfirmation) {
    struct Case {
        const char* name;
        FileSelectResult dialogResult;
        bool fileExists;
        int confirmAnswer;  // -1: no confirmation expected
        bool written;
        Box box;  // empty title: no box
    };
    const Case cases[] = {
        {"cancelled", FileSelectResult::kNoFileChosen, false, -1, false, kNoFile},
        {"dialog error", FileSelectResult::kFailed, false, -1, false, kNoFile},
        {"new name", FileSelectResult::kNewFileNameTyped, false, -1, true, kSaved},
        {"existing file, yes", FileSelectResult::kExistingFileChosen, true, 1, true, kSaved},
        {"existing file, no", FileSelectResult::kExistingFileChosen, true, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = PathIn(std::string(c.name) + ".ini");
        if (c.fileExists) WriteBytes(target, kEarlierBytes);
        dialogs.messages.clear();
        dialogs.confirms.clear();
        dialogs.fileAnswers.push_back({c.dialogResult, target});
        if (c.confirmAnswer >= 0) dialogs.confirmAnswers.push_back(c.confirmAnswer == 1);
        project.settings.comment = "before";

        buttons.SaveInifile();

        ASSERT_EQ(dialogs.fileRequests.back().title, "IniFile");
        EXPECT_EQ(dialogs.fileRequests.back().defaultFileName, "IniFile.ini");
        EXPECT_EQ(dialogs.fileRequests.back().fileTypeFilter, "*.ini");
        EXPECT_EQ(dialogs.confirms,
                  c.confirmAnswer >= 0 ? std::vector<Box>{kAlreadyExists} : std::vector<Box>{});
        EXPECT_EQ(dialogs.messages, c.box.first.empty() ? std::vector<Box>{} : std::vector{c.box});
        const std::string bytes = ReadBytes(target);
        if (c.written) {
            EXPECT_NE(bytes.find("Comment = \"typed in the editor\""), std::string::npos);
            EXPECT_EQ(project.settings.comment, "typed in the editor");
        } else {
            EXPECT_EQ(bytes, c.fileExists ? kEarlierBytes : "");
            EXPECT_EQ(project.settings.comment, "before");
        }
    }
}

TEST_F(ProjectEditorTest, AChosenPathTooLongForItsBufferIsNoFileChosen) {
    const std::string longPath = "/" + std::string(259, 'x') + ".ini";
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, longPath});
    buttons.SaveInifile();
    EXPECT_EQ(dialogs.messages, std::vector<Box>{kNoFile});
    EXPECT_EQ(paths.ProjectFile(), PathIn("start.ini"));

    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, longPath});
    buttons.LoadInifile();
    EXPECT_EQ(dialogs.messages, (std::vector<Box>{kNoFile, kNoFile}));
    EXPECT_EQ(editor.comment, "typed in the editor");
}

TEST_F(ProjectEditorTest, AFailedSaveNamesTheFileAndTheReasonAndNeverSaysSaved) {
    const std::string target = PathIn("no such folder/IniFile.ini");
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, target});
    project.ready = true;

    buttons.SaveInifile();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].first, "ATTENTION!");
    EXPECT_EQ(dialogs.messages[0].second,
              "File could not be saved! \n" + target + "\nNo such file or directory");
    EXPECT_TRUE(project.ready);
}

TEST_F(ProjectEditorTest, LoadingTakesOnlyAnExistingFile) {
    FakeProjectEditor source;
    source.comment = "from the file";
    source.microcontroller = 8322;
    source.SelectNoPages();
    CurrentPaths sourcePaths;
    sourcePaths.SetProjectFile(PathIn("saved.ini"));
    ASSERT_TRUE(ProjectFiles(status, dialogs, source, sourcePaths).SaveProjectFile());

    for (const FileSelectResult result :
         {FileSelectResult::kNoFileChosen, FileSelectResult::kFailed,
          FileSelectResult::kNewFileNameTyped}) {
        SCOPED_TRACE(static_cast<int>(result));
        dialogs.messages.clear();
        dialogs.fileAnswers.push_back({result, PathIn("saved.ini")});
        buttons.LoadInifile();
        EXPECT_EQ(dialogs.messages, std::vector<Box>{kNoFile});
        EXPECT_EQ(editor.comment, "typed in the editor");
        EXPECT_EQ(editor.pages[5], 5);
    }

    dialogs.messages.clear();
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, PathIn("saved.ini")});
    buttons.LoadInifile();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(editor.comment, "from the file");
    EXPECT_EQ(editor.microcontroller, 8322);
    EXPECT_EQ(editor.pages[5], -1);
    EXPECT_EQ(project.settings.pageCount, 16);
    EXPECT_EQ(paths.ProjectFile(), PathIn("saved.ini"));
}

// An update takes its S-record files and its page map from the project in force, which only
// "Read project file" makes. A load or save in the editor shows nothing in the status window
// and leaves no project in force, so that no update mixes two projects; where nothing is
// loaded or saved, the project in force stays whole, its path included.
TEST_F(ProjectEditorTest, ALoadOrASaveLeavesNoProjectInForceAndTheStatusWindowAsItWas) {
    std::filesystem::create_directories(PathIn("a"));
    std::filesystem::create_directories(PathIn("b"));
    WriteBytes(PathIn("a/a.s19"), "S0");
    WriteBytes(PathIn("b/b.s19"), "S0");
    FakeProjectEditor fieldsOfB = editor;
    fieldsOfB.firmwareFile = "b.s19";
    fieldsOfB.microcontroller = 8322;
    const auto write = [&](const std::string& path, FakeProjectEditor fields) {
        CurrentPaths where;
        where.SetProjectFile(path);
        ASSERT_TRUE(ProjectFiles(status, dialogs, fields, where).SaveProjectFile());
    };
    FakeProjectEditor fieldsOfA = editor;
    fieldsOfA.firmwareFile = "a.s19";
    write(PathIn("a/a.ini"), fieldsOfA);

    enum class Button { kLoad, kSave };
    struct Case {
        const char* name;
        Button button;
        FileSelectResult dialogResult;
        bool bTaken;  // the editor's file is now b.ini, and the project's record holds it
    };
    const Case cases[] = {
        {"load", Button::kLoad, FileSelectResult::kExistingFileChosen, true},
        {"load, a new name typed", Button::kLoad, FileSelectResult::kNewFileNameTyped, false},
        {"save", Button::kSave, FileSelectResult::kNewFileNameTyped, true},
        {"save declined", Button::kSave, FileSelectResult::kExistingFileChosen, false},
        {"save failed", Button::kSave, FileSelectResult::kNewFileNameTyped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PathIn("b/b.ini"));
        if (std::string(c.name) == "save failed") {
            std::filesystem::create_directory(PathIn("b/b.ini"));  // no file replaces it
        } else if (c.button == Button::kLoad ||
                   c.dialogResult == FileSelectResult::kExistingFileChosen) {
            write(PathIn("b/b.ini"), fieldsOfB);
        }
        project.SelectProjectFile(ChoiceOfFile(PathIn("a/a.ini"), paths));
        ASSERT_TRUE(project.ready);
        status.text = "what the status window held";
        dialogs.fileAnswers.assign({{c.dialogResult, PathIn("b/b.ini")}});
        dialogs.confirmAnswers.assign({false});  // declines overwriting an existing file

        if (c.button == Button::kLoad) {
            buttons.LoadInifile();
        } else {
            editor = fieldsOfB;
            buttons.SaveInifile();
        }

        EXPECT_EQ(status.text, "what the status window held");
        EXPECT_EQ(project.ready, !c.bTaken);
        if (c.bTaken) {
            EXPECT_EQ(paths.ProjectFile(), PathIn("b/b.ini"));
            EXPECT_EQ(project.settings.pageCount, 16);
        } else {
            EXPECT_EQ(paths.ProjectFile(), PathIn("a/a.ini"));
            EXPECT_EQ(project.settings.pageCount, 64);  // A's 8365
            EXPECT_EQ(project.settings.firmwareSrecPath, PathIn("a/a.s19"));
        }
    }
}

// A text is stored as bytes: one that does not fit its field would be cut, and a cut
// S-record name names another file. It is refused before any dialog, naming the field.
TEST_F(ProjectEditorTest, ATextTooLongForItsFieldIsRefusedNamingTheField) {
    const std::string e = "\xC3\xA9";  // one character, two bytes
    const auto times = [](const std::string& piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    struct Case {
        const char* name;
        std::string FakeProjectEditor::*field;
        std::string text;
        std::string refusal;  // empty: saved
    };
    const Case cases[] = {
        {"comment of 2047 bytes", &FakeProjectEditor::comment, times(e, 1023) + "x", ""},
        {"comment of 2048 bytes in 1024 characters", &FakeProjectEditor::comment, times(e, 1024),
         "File could not be saved! \nThe comment has 2048 bytes, at most 2047 bytes fit."},
        {"program memory name of 99 bytes", &FakeProjectEditor::programMemoryFile,
         times(e, 49) + ".", ""},
        {"program memory name of 100 bytes", &FakeProjectEditor::programMemoryFile, times(e, 50),
         "File could not be saved! \nThe program memory S-record file name has 100 bytes, at "
         "most 99 bytes fit."},
        {"firmware name of 101 bytes", &FakeProjectEditor::firmwareFile, times(e, 50) + "s",
         "File could not be saved! \nThe firmware S-record file name has 101 bytes, at most 99 "
         "bytes fit."},
    };
    const FakeProjectEditor typed = editor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = PathIn(std::string(c.name) + ".ini");
        editor = typed;
        editor.*c.field = c.text;
        dialogs.messages.clear();
        dialogs.fileRequests.clear();
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, target});

        buttons.SaveInifile();

        if (c.refusal.empty()) {
            EXPECT_EQ(dialogs.messages, std::vector{kSaved});
            editor.*c.field = "";
            project.LoadProjectFile();
            EXPECT_EQ(editor.*c.field, c.text);  // whole, not cut
        } else {
            EXPECT_EQ(dialogs.messages, (std::vector<Box>{{"ATTENTION!", c.refusal}}));
            EXPECT_TRUE(dialogs.fileRequests.empty());
            EXPECT_FALSE(std::filesystem::exists(target));
            dialogs.fileAnswers.clear();
        }
    }
}

// The file is written as the number stands, but a number the table does not accept leaves
// a project every operation refuses; the engineer hears it when saving.
TEST_F(ProjectEditorTest, SavingANumberNotAcceptedSaysTheProjectCannotBeUsed) {
    for (const std::int32_t number : {0, 1, 8321, 8367, 8322, 8366}) {
        SCOPED_TRACE(number);
        editor.microcontroller = number;
        dialogs.messages.clear();
        const std::string target = PathIn("mc" + std::to_string(number) + ".ini");
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, target});

        buttons.SaveInifile();

        const bool accepted = FindMicrocontroller(number).has_value();
        const Box notAccepted{"ATTENTION!", "File has been saved!\nMicrocontroller number " +
                                                std::to_string(number) +
                                                " is not accepted! \nThe project can not be "
                                                "used for a firmware update."};
        EXPECT_EQ(dialogs.messages, std::vector{accepted ? kSaved : notAccepted});
        EXPECT_NE(ReadBytes(target).find("Number = " + std::to_string(number) + "\r\n"),
                  std::string::npos);
    }
}

// Only the entries of the pages the sensor has are read by the restore, which skips a
// target the sensor lacks. Such a map is saved only on a yes.
TEST_F(ProjectEditorTest, PageTargetsTheRestoreWouldSkipAreConfirmedBeforeSaving) {
    const std::string kAsk =
        "\nThese pages will not be restored! \nDo you want to save the file anyway?";
    struct Case {
        const char* name;
        std::int32_t number;
        std::vector<std::pair<std::size_t, std::int32_t>> entries;  // page, target
        std::string question;                                       // empty: none asked
        int answer;
        bool written;
    };
    const Case cases[] = {
        {"16 pages, target 99 declined",
         8322,
         {{5, 99}},
         "Restore targets outside 0 to 15:\npage 5 into 99" + kAsk,
         0,
         false},
        {"16 pages, target 99 confirmed",
         8322,
         {{5, 99}},
         "Restore targets outside 0 to 15:\npage 5 into 99" + kAsk,
         1,
         true},
        {"16 pages, targets 16 and -2",
         8323,
         {{3, 16}, {15, -2}},
         "Restore targets outside 0 to 15:\npage 3 into 16\npage 15 into -2" + kAsk,
         0,
         false},
        {"16 pages, page 20 is never read", 8322, {{20, 99}}, "", -1, true},
        {"16 pages, none and the last page", 8322, {{0, -1}, {4, 15}}, "", -1, true},
        {"64 pages, target 63", 8365, {{40, 63}}, "", -1, true},
        {"64 pages, target 64",
         8366,
         {{63, 64}},
         "Restore targets outside 0 to 63:\npage 63 into 64" + kAsk,
         0,
         false},
        // No page count to judge by: the save itself says the number is not accepted.
        {"number not accepted", 0, {{5, 99}}, "", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.SelectAllPages();
        editor.microcontroller = c.number;
        for (const auto& [page, target] : c.entries) editor.pages.at(page) = target;
        const std::string target = PathIn(std::string(c.name) + ".ini");
        dialogs.confirms.clear();
        dialogs.fileRequests.clear();
        dialogs.fileAnswers.assign({{FileSelectResult::kNewFileNameTyped, target}});
        if (c.answer >= 0) dialogs.confirmAnswers.push_back(c.answer == 1);

        buttons.SaveInifile();

        const std::vector<Box> asked =
            c.question.empty() ? std::vector<Box>{} : std::vector<Box>{{"ATTENTION!", c.question}};
        EXPECT_EQ(dialogs.confirms, asked);
        EXPECT_EQ(std::filesystem::exists(target), c.written);
        EXPECT_EQ(dialogs.fileRequests.size(), c.written ? 1u : 0u);
    }
}

TEST_F(ProjectEditorTest, SelectAllAndNoneSetRowTwo) {
    buttons.SelectNoPages();
    for (std::int32_t value : editor.pages) EXPECT_EQ(value, -1);
    buttons.SelectAllPages();
    for (std::size_t i = 0; i < editor.pages.size(); ++i) {
        EXPECT_EQ(editor.pages[i], static_cast<std::int32_t>(i));
    }
}

TEST_F(ProjectEditorTest, TheGateShowsWhyItStaysShut) {
    GatePassword gate(PortablePlaces(dir_));
    EXPECT_TRUE(PasswordOpensGate(gate, dialogs, "tupvex"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(PasswordOpensGate(gate, dialogs, "Tupvex"));
    EXPECT_EQ(dialogs.messages, std::vector<Box>{kWrongPassword});

    WriteBytes(gate.FilePath(), "[Gate Password]\r\nHash = \"tampered\"\r\n");
    dialogs.messages.clear();
    EXPECT_FALSE(PasswordOpensGate(gate, dialogs, "tupvex"));
    const GateMessage damaged = GateDamagedMessage();
    EXPECT_EQ(dialogs.messages,
              (std::vector<Box>{{std::string(damaged.title), std::string(damaged.text)}}));
}

TEST_F(ProjectEditorTest, AChangeOfPasswordShowsItsResult) {
    GatePassword gate(PortablePlaces(dir_));
    EXPECT_FALSE(ChangeGatePassword(gate, dialogs, "tupvex", "neu-1234", "neu-1243"));
    const GateMessage mismatch = PasswordChangeMessage(PasswordChange::kMismatch);
    EXPECT_EQ(dialogs.messages.back(),
              Box(std::string(mismatch.title), std::string(mismatch.text)));
    EXPECT_EQ(gate.CheckPassword("tupvex"), GateCheck::kOpen);

    EXPECT_TRUE(ChangeGatePassword(gate, dialogs, "tupvex", "neu-1234", "neu-1234"));
    EXPECT_EQ(dialogs.messages.back(), Box("Info!", "The password has been changed."));
    EXPECT_EQ(GatePassword(PortablePlaces(dir_)).CheckPassword("neu-1234"), GateCheck::kOpen);
}

}  // namespace
}  // namespace vantrel::testing
