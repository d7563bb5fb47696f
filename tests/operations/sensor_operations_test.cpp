// The update panel's buttons and the armed update sequence, against recorded transfers, a
// scripted sensor for the connect, and scripted dialogs.

#include "operations/sensor_operations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/backup_file.h"
#include "files/files_test_support.h"
#include "link/port_channel.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"
#include "sensor_operations_fixture.h"
#include "support/fake_project_editor.h"
#include "support/scripted_port.h"
#include "support/temporary_directory.h"
#include "transfers/download.h"
#include "transfers/sensor_transfers.h"

namespace vantrel {
namespace {

// ---- the update sequence ----

struct SequenceRow {
    // RowName passes this to gtest as the suffix of the test's name, so it has to be unique within
    // the suite and made of letters and digits only.
    const char* name;
    // Both switches count as on only at exactly 1; a row with 2 and 5 below expects the same run
    // as 0 and 0.
    std::int32_t programMemoryFirst;
    std::int32_t createBackup;
    // Journal entries as Steps() returns them, so without the busy and colour marks. A restore and
    // an identification carry the bit rate they ran at.
    std::vector<std::string> steps;
    // The status text up to the closing reconnect; the test itself appends the identification
    // line, "SENSOR 4711\n".
    std::string_view textAfterStart;
};

// Joins the panel fixture with gtest's parameter interface. gtest builds a new fixture for each
// row, so journal, dialogs and port start empty every time.
class UpdateSequenceDecisionTest : public SensorOperationsTest,
                                   public ::testing::WithParamInterface<SequenceRow> {};

// Runs one armed update per row and checks it from each side that can be observed: the journal,
// the status text, the stage display, the verdict, the dimming and the number of file dialogs.
TEST_P(UpdateSequenceDecisionTest, RunsTheStepsOfItsRowInOrder) {
    const SequenceRow& row = GetParam();
    MakeReady(row.programMemoryFirst, row.createBackup);
    // With a sensor already named, the identification left in the journal is the one of the final
    // reconnect. Without this call the rows with a backup would journal another one ahead of it.
    ConnectSensor();
    // Queued for the rows without a backup too. There it must stay unused, which the count of file
    // requests at the end of the test confirms.
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});

    const OperationResult result = panel.RunUpdateSequence();

    EXPECT_EQ(Steps(), row.steps);
    // The recorded transfers append nothing to the status text here, so what is compared is the
    // panel's own announcements followed by the identification.
    EXPECT_EQ(status.text, std::string(row.textAfterStart) + "SENSOR 4711\n");
    EXPECT_EQ(result.outcome, ServiceOutcome::kSucceeded);
    // The display names each step that ran, in order, with its place among them.
    std::vector<std::string> stages;
    // Derives the expected stage names from the expected steps. For the row BackupOnly, with four
    // steps, "backup" becomes "Step 1 of 4 · Backup" and "identify at 9600" becomes "Step 4 of 4 ·
    // Reconnect".
    for (const auto& step : row.steps) {
        // The restore is matched by its prefix because its entry ends in the bit rate. Whatever
        // matches none of the cases counts as the reconnect, so a new kind of step needs its own
        // case here.
        const std::string label = step == "download 0"            ? "Program memory"
                                  : step == "backup"              ? "Backup"
                                  : step == "download 1"          ? "New firmware"
                                  : step.rfind("restore", 0) == 0 ? "Restore"
                                                                  : "Reconnect";
        // The size is read before the push, so adding 1 gives the place counted from one.
        stages.push_back("Step " + std::to_string(stages.size() + 1) + " of " +
                         std::to_string(row.steps.size()) + " · " + label);
    }
    EXPECT_EQ(display.stages, stages);
    // Only the beginning is compared, as the rest holds the duration. rfind with position 0 can
    // match nowhere but at the start, so 0 means the prefix is there.
    EXPECT_EQ(UpdateVerdict(result).rfind("Update complete in ", 0), 0U) << UpdateVerdict(result);
    // The busy marks enclose the two colours: the panel is dimmed before the arm colour changes
    // and released after the colour is back.
    EXPECT_EQ(BusyAndColours(),
              (std::vector<std::string>{"busy 1", "colour FF0000", "colour E0E0E0", "busy 0"}));
    // A createBackup of 5 must open no dialog, just as 0 opens none.
    EXPECT_EQ(dialogs.fileRequests.size(), row.createBackup == 1 ? 1U : 0U);
}

// The program memory download depends on both switches: with programMemoryFirst at 1 but no
// backup, the row expects no "download 0". In the rows with a restore it runs at 115200 and the
// reconnect after it at 9600, the rate of selector index 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateSequenceDecisionTest,
    ::testing::Values(SequenceRow{"ProgramMemoryFirstWithBackup",
                                  1,
                                  1,
                                  {"download 0", "backup", "download 1", "restore at 115200",
                                   "identify at 9600"},
                                  "\nDOWNLOAD OF PROGRAM MEMORY.\nDOWNLOAD OF NEW FIRMWARE.\n"},
                      SequenceRow{"BackupOnly",
                                  0,
                                  1,
                                  {"backup", "download 1", "restore at 115200", "identify at 9600"},
                                  "\nDOWNLOAD OF NEW FIRMWARE.\n"},
                      SequenceRow{"ProgramMemoryFirstWithoutBackup",
                                  1,
                                  0,
                                  {"download 1", "identify at 9600"},
                                  "\nDOWNLOAD OF NEW FIRMWARE.\n"},
                      SequenceRow{"NeitherSwitch",
                                  0,
                                  0,
                                  {"download 1", "identify at 9600"},
                                  "\nDOWNLOAD OF NEW FIRMWARE.\n"},
                      SequenceRow{"SwitchesOtherThanOneCountAsOff",
                                  2,
                                  5,
                                  {"download 1", "identify at 9600"},
                                  "\nDOWNLOAD OF NEW FIRMWARE.\n"}),
    RowName<SequenceRow>);

// A failing step ends the sequence: every later step is skipped and its last text stands.
// The backup file is settled before the first step, so its refusal runs no step at all.
struct FailureRow {
    const char* name;
    // Prefixes of journal entries, as RecordingTransfers compares them: "restore" fails "restore
    // at 115200", while "download 0" leaves "download 1" succeeding.
    std::vector<std::string> failing;
    // Paths are bare file names. The rows are built before a fixture and its scratch directory
    // exist, so the test completes them with PathIn.
    std::vector<ScriptedDialogs::FileAnswer> fileAnswers;
    // Answers to the question whether an existing file may be taken: 0 declines, 1 accepts.
    std::vector<int> confirmAnswers;
    // Includes the failing step itself, because RecordingTransfers journals a transfer before it
    // decides whether it fails.
    std::vector<std::string> steps;
    // Compared with the end of the status text only, so a row does not have to spell out what came
    // before.
    std::string_view lastText;
    // The step the result must name. A refusal of the backup file counts as a failure of the
    // backup step, even though no step has run by then.
    UpdateStep failedStep;
};

class UpdateSequenceFailureTest : public SensorOperationsTest,
                                  public ::testing::WithParamInterface<FailureRow> {};

// Each row breaks the sequence at one point and expects the journal to stop there, the result and
// verdict to name that step, and the panel to be released as after a success.
TEST_P(UpdateSequenceFailureTest, SkipsEveryLaterStep) {
    const FailureRow& row = GetParam();
    // Both switches on gives the longest sequence, so there is a later step to skip wherever a row
    // fails.
    MakeReady(1, 1);
    ConnectSensor();
    // Set only after the connect. The connect goes over the scripted port and not through the
    // transfers, so it succeeds in every row.
    transfers.failing = row.failing;
    for (const auto& answer : row.fileAnswers) {
        dialogs.fileAnswers.push_back({answer.result, PathIn(answer.path)});
    }
    dialogs.confirmAnswers.assign(row.confirmAnswers.begin(), row.confirmAnswers.end());

    const OperationResult result = panel.RunUpdateSequence();

    EXPECT_EQ(Steps(), row.steps);
    EXPECT_EQ(result.outcome, ServiceOutcome::kFailed);
    EXPECT_EQ(result.failedStep, row.failedStep);
    // The verdict goes on with a duration, so the comparison ends at "after ".
    const std::string failedAt =
        "Update failed at " + std::string(UpdateStepWord(row.failedStep)) + " after ";
    EXPECT_EQ(UpdateVerdict(result).rfind(failedAt, 0), 0U) << UpdateVerdict(result);
    // Has to be an ASSERT: with a shorter status text the unsigned subtraction below would wrap
    // round and substr would throw instead of reporting a mismatch.
    ASSERT_GE(status.text.size(), row.lastText.size());
    EXPECT_EQ(status.text.substr(status.text.size() - row.lastText.size()), row.lastText);
    // The arm colour and the busy state are taken back after a failure too, otherwise the panel
    // would stay dimmed with nothing running.
    EXPECT_EQ(BusyAndColours(),
              (std::vector<std::string>{"busy 1", "colour FF0000", "colour E0E0E0", "busy 0"}));
    // ConnectSensor emptied the list of writes and the recorded transfers write nothing to the
    // port, so any entry here could only come from a reconnect.
    EXPECT_TRUE(port.writes.empty()) << "no reconnect after a failed step";
}

// The three dialog rows expect no steps at all, although programMemoryFirst is 1 and "download 0"
// would otherwise lead. The transfer rows expect the journal up to and including the transfer that
// fails.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateSequenceFailureTest,
    ::testing::Values(
        FailureRow{"ProgramMemoryDownloadFails",
                   {"download 0"},
                   {{FileSelectResult::kNewFileNameTyped, "EEPROM_Backup.dat"}},
                   {},
                   {"download 0"},
                   "\nDOWNLOAD OF PROGRAM MEMORY.",
                   UpdateStep::kProgramMemory},
        FailureRow{"BackupDialogCancelled",
                   {},
                   {{FileSelectResult::kNoFileChosen, ""}},
                   {},
                   {},
                   "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nFIRMWARE UPDATE ABORTED!",
                   UpdateStep::kBackup},
        FailureRow{"BackupDialogError",
                   {},
                   {{FileSelectResult::kFailed, ""}},
                   {},
                   {},
                   "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nFIRMWARE UPDATE ABORTED!",
                   UpdateStep::kBackup},
        FailureRow{"ExistingBackupFileDeclined",
                   {},
                   {{FileSelectResult::kExistingFileChosen, "EEPROM_Backup.dat"}},
                   {0},
                   {},
                   " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \nFIRMWARE UPDATE ABORTED!",
                   UpdateStep::kBackup},
        FailureRow{"BackupFails",
                   {"backup"},
                   {{FileSelectResult::kNewFileNameTyped, "EEPROM_Backup.dat"}},
                   {},
                   {"download 0", "backup"},
                   "\nDOWNLOAD OF PROGRAM MEMORY.",
                   UpdateStep::kBackup},
        FailureRow{"NewFirmwareDownloadFails",
                   {"download 1"},
                   {{FileSelectResult::kNewFileNameTyped, "EEPROM_Backup.dat"}},
                   {},
                   {"download 0", "backup", "download 1"},
                   "\nDOWNLOAD OF NEW FIRMWARE.",
                   UpdateStep::kNewFirmware},
        FailureRow{"RestoreFails",
                   {"restore"},
                   {{FileSelectResult::kNewFileNameTyped, "EEPROM_Backup.dat"}},
                   {},
                   {"download 0", "backup", "download 1", "restore at 115200"},
                   "\nDOWNLOAD OF NEW FIRMWARE.",
                   UpdateStep::kRestore}),
    RowName<FailureRow>);

// MakeReady is not called, so the project is not ready. The panel still goes through busy and both
// colours, but opens no dialog, runs no transfer and makes no call on the port.
TEST_F(SensorOperationsTest, ArmWithoutProjectOnlySaysSoAndLeavesThePortAlone) {
    panel.RunUpdateSequence();

    EXPECT_EQ(status.text, " \nATTENTION! \nNO FIRMWARE FILE WAS SPECIFIED. \n");
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(port.calls.empty());
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(BusyAndColours(),
              (std::vector<std::string>{"busy 1", "colour FF0000", "colour E0E0E0", "busy 0"}));
}

// Choosing an existing file takes a second answer, the confirmation. Once it is given, the
// sequence runs as with a new name and the chosen path becomes the current backup file.
TEST_F(SensorOperationsTest, ExistingBackupFileConfirmedIsBackedUpInto) {
    MakeReady(0, 1);
    ConnectSensor();
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, BackupFile()});
    dialogs.confirmAnswers.push_back(1);

    panel.RunUpdateSequence();

    EXPECT_EQ(Steps(), (std::vector<std::string>{"backup", "download 1", "restore at 115200",
                                                 "identify at 9600"}));
    ASSERT_EQ(dialogs.confirms.size(), 1U);
    EXPECT_EQ(dialogs.confirms[0].first, "ATTENTION!");
    EXPECT_EQ(dialogs.confirms[0].second,
              "File already exist! \nDo you want to select existing file?");
    EXPECT_EQ(paths.EepromBackupFile(), BackupFile());
}

// Two rates are in play: the restore after a firmware download runs at 115200, while the selector
// stands at index 0, which is 9600. The panel has to switch the link over and back without
// touching the selector.
TEST_F(SensorOperationsTest, RestoreRunsAt115200WhileTheSelectorKeepsItsRate) {
    MakeReady(0, 1);
    controls.baudIndex = 0;
    ConnectSensor();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});

    panel.RunUpdateSequence();

    // ConnectSensor cleared the earlier calls, so the first opening belongs to the restore and the
    // second to the reconnect. The recorded transfers never open the port, so both openings come
    // from outside them.
    EXPECT_EQ(
        port.CallsStartingWith("Open"),
        (std::vector<std::string>{"Open 3 115200 0 8 1 4096 4096", "Open 3 9600 0 8 1 4096 4096"}));
    EXPECT_EQ(controls.baudIndex, 0);
    EXPECT_EQ(link.BaudIndex(), 0) << "the reconnect takes the selector's rate";
}

// Calls Disarm while RunUpdateSequence is still on the stack, as a button pressed during a
// transfer would. It must get through to the transfers at once instead of waiting for the sequence
// to end.
TEST_F(SensorOperationsTest, DisarmDuringTheDownloadReachesTheTransfers) {
    MakeReady(0, 0);
    // onDownload runs inside DownloadFirmware after the journal entry is made, which puts "disarm"
    // directly behind "download 1". The recorded download has its success settled by then, so the
    // sequence still reconnects.
    transfers.onDownload = [this] { panel.Disarm(); };
    panel.RunUpdateSequence();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"download 1", "disarm", "identify at 9600"}));
}

// No dialog answer is queued, so the dialog counts as cancelled. The test looks at what the dialog
// was asked for and at the path that remains afterwards.
TEST_F(SensorOperationsTest, BackupDialogStartsInTheFolderOfTheCurrentBackupFile) {
    MakeReady(0, 1);
    panel.RunUpdateSequence();

    ASSERT_EQ(dialogs.fileRequests.size(), 1U);
    const FileSelectRequest& asked = dialogs.fileRequests[0];
    // SetUp made old/EEPROM_Backup.dat the current backup file. The request splits that path into
    // the folder, with its closing slash, and the bare file name.
    EXPECT_EQ(asked.defaultDirectory, PathIn("old/"));
    EXPECT_EQ(asked.defaultFileName, "EEPROM_Backup.dat");
    EXPECT_EQ(asked.fileTypeFilter, "*.dat");
    EXPECT_EQ(asked.title, "Select EEPROM Backup File ");
    EXPECT_EQ(paths.EepromBackupFile(), PathIn("old/EEPROM_Backup.dat"))
        << "a cancelled dialog keeps the previous path";
}

// ---- the buttons ----

TEST_F(SensorOperationsTest, ReadEepromBeforeAnyProjectAsksForTheProjectThenTheBackupFile) {
    // The answers are used up in the order they are queued: the first goes to the project dialog,
    // the second to the backup dialog. WriteProject puts the project and its S-record files on
    // disk before the panel runs.
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, WriteProject()});
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});

    panel.Backup();

    ASSERT_EQ(dialogs.fileRequests.size(), 2U);
    EXPECT_EQ(dialogs.fileRequests[0].title, "IniFile");
    EXPECT_EQ(dialogs.fileRequests[1].title, "Select EEPROM Backup File ");
    EXPECT_EQ(Steps(), std::vector<std::string>{"backup"});
    // MakeReady was not called, so 16 can only have come from the project file, which WriteProject
    // saved for microcontroller 8322 with all pages selected.
    EXPECT_EQ(project.settings.pageCount, 16);
    // The project is chosen with the busy set undimmed; only the backup runs dimmed.
    EXPECT_EQ(BusyAndColours(), (std::vector<std::string>{"busy 1", "busy 0"}));
}

// Without a project there is nothing to back up, so the second dialog must not open. The busy
// state belongs to the part after the project selection and is therefore never set.
TEST_F(SensorOperationsTest, ReadEepromWithAProjectThatFailsStopsAfterTheSelection) {
    dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
    panel.Backup();
    EXPECT_EQ(dialogs.fileRequests.size(), 1U);
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(BusyAndColours().empty());
}

// One refused press of a button: what the file dialog and the confirmation answer, and the
// complete status text the panel must leave.
struct ButtonRefusalRow {
    const char* name;
    // A pointer to the member function lets one test body drive both Backup and Restore.
    OperationResult (SensorOperations::*button)();
    ScriptedDialogs::FileAnswer answer;
    std::vector<int> confirmAnswers;
    std::string_view text;
};

class ButtonRefusalTest : public SensorOperationsTest,
                          public ::testing::WithParamInterface<ButtonRefusalRow> {};

// The project is ready in each row, so the only dialog is the one for the backup file and the
// refusal comes from its answer or from the confirmation.
TEST_P(ButtonRefusalTest, AppendsItsTextAndTransfersNothing) {
    const ButtonRefusalRow& row = GetParam();
    MakeReady(0, 1);
    // An empty path is handed on as empty, as a cancelled dialog has none; PathIn would turn it
    // into a path in the scratch directory.
    dialogs.fileAnswers.push_back(
        {row.answer.result, row.answer.path.empty() ? "" : PathIn(row.answer.path)});
    dialogs.confirmAnswers.assign(row.confirmAnswers.begin(), row.confirmAnswers.end());

    EXPECT_EQ((panel.*row.button)().outcome, ServiceOutcome::kFailed);

    EXPECT_EQ(status.text, row.text);
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(port.calls.empty());
    // A button sets only the busy state. The arm colours belong to the armed sequence and must not
    // appear here.
    EXPECT_EQ(BusyAndColours(), (std::vector<std::string>{"busy 1", "busy 0"}));
}

// A typed new name is good enough for a backup but not for a restore, which needs a file to read.
// The restore therefore refuses it with the same text as a cancelled dialog.
INSTANTIATE_TEST_SUITE_P(
    Rows, ButtonRefusalTest,
    ::testing::Values(
        ButtonRefusalRow{"ReadEepromCancelled",
                         &SensorOperations::Backup,
                         {FileSelectResult::kNoFileChosen, ""},
                         {},
                         "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \n"
                         "EEPROM BACKUP WILL NOT BE DONE! \n"},
        ButtonRefusalRow{"ReadEepromDeclined",
                         &SensorOperations::Backup,
                         {FileSelectResult::kExistingFileChosen, "EEPROM_Backup.dat"},
                         {0},
                         " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \n"
                         "EEPROM BACKUP WILL NOT BE DONE! \n"},
        ButtonRefusalRow{"SaveEepromNewName",
                         &SensorOperations::Restore,
                         {FileSelectResult::kNewFileNameTyped, "EEPROM_Backup.dat"},
                         {},
                         "\nATTENTION! \nNO EXISTING EEPROM BACKUP FILE WAS CHOSSEN! \n"
                         "EEPROM SAVING WILL NOT BE DONE! \n"},
        ButtonRefusalRow{"SaveEepromCancelled",
                         &SensorOperations::Restore,
                         {FileSelectResult::kNoFileChosen, ""},
                         {},
                         "\nATTENTION! \nNO EXISTING EEPROM BACKUP FILE WAS CHOSSEN! \n"
                         "EEPROM SAVING WILL NOT BE DONE! \n"}),
    RowName<ButtonRefusalRow>);

// A restore by button takes the link as it stands. Index 2 is selected on the link while the
// controls stay at index 0, so "restore at 38400" shows that neither the selector's 9600 nor the
// 115200 of the armed update was used.
TEST_F(SensorOperationsTest, SaveEepromRestoresAnExistingFileWithTheCurrentLink) {
    MakeReady(0, 1);
    link.Select(vantrel::testing::TestComPort(3), 2);
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, BackupFile()});

    panel.Restore();

    EXPECT_EQ(Steps(), std::vector<std::string>{"restore at 38400"});
    // The chosen file is only read, so there is no overwriting to confirm, unlike in a backup.
    EXPECT_TRUE(dialogs.confirms.empty());
    EXPECT_EQ(paths.EepromBackupFile(), BackupFile());
}

// A path beyond the limit is treated like a cancelled dialog: same text, no transfer, and the
// previous backup path stays in place.
TEST_F(SensorOperationsTest, ChosenBackupPathTooLongCountsAsNotChosen) {
    MakeReady(0, 1);
    // The slash and kMaxPathLength letters make a path exactly one character over kMaxPathLength.
    const std::string longPath = "/" + std::string(kMaxPathLength, 'x');
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, longPath});

    panel.Backup();

    EXPECT_EQ(
        status.text,
        "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nEEPROM BACKUP WILL NOT BE DONE! \n");
    EXPECT_EQ(paths.EepromBackupFile(), PathIn("old/EEPROM_Backup.dat"));
    EXPECT_TRUE(Steps().empty());
}

// Only the end of the status text is fixed: the comment from the project file, then the message
// that the update can be armed. What loading says before that is left open.
TEST_F(SensorOperationsTest, ReadFirmwareShowsTheCommentAfterTheLoadedProject) {
    const std::string projectFile = WriteProject();
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, projectFile});

    panel.ReadProjectFile();

    EXPECT_TRUE(project.ready);
    const std::string expectedEnd =
        "\nFrom disk\n\nFILE READ OK! \nPRESS ARM VANTREL TO START FIRMWARE UPDATE.\n";
    ASSERT_GE(status.text.size(), expectedEnd.size());
    EXPECT_EQ(status.text.substr(status.text.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(BusyAndColours(), (std::vector<std::string>{"busy 1", "busy 0"}));
}

// MakeReady sets ready first, so the final false shows that a cancelled selection takes back an
// earlier project and does not merely leave the default standing.
TEST_F(SensorOperationsTest, ReadFirmwareCancelledLeavesThePanelNotReady) {
    MakeReady(0, 0);
    dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
    panel.ReadProjectFile();
    EXPECT_FALSE(project.ready);
    EXPECT_EQ(status.text.find("FILE READ OK"), std::string::npos);
}

// Port 4 and index 3 differ from the defaults of the controls, so an identification at 57600 shows
// that the connect read the selectors when it was pressed. It needs no project.
TEST_F(SensorOperationsTest, ConnectRunsDimmedWithTheSelectorsValues) {
    controls.comPort = 4;
    controls.baudIndex = 3;
    panel.TryToConnect();
    EXPECT_EQ(Steps(), std::vector<std::string>{"identify at 57600"});
    EXPECT_EQ(status.text, "SENSOR 4711\n");
    EXPECT_EQ(BusyAndColours(), (std::vector<std::string>{"busy 1", "busy 0"}));
}

// ---- a project without EEPROM geometry ----

// As the editor leaves it: a ready project saved again with microcontroller number 0 stays
// ready, with no pages.
struct UnacceptedRow {
    const char* name;
    // Each row calls one operation and may check its result inside the lambda; the test body
    // compares what all of them must leave behind.
    std::function<void(SensorOperations&)> act;
};

class UnacceptedMicrocontrollerTest : public SensorOperationsTest,
                                      public ::testing::WithParamInterface<UnacceptedRow> {};

// Loads a project properly, then saves it with a number that has no geometry, and lets each
// operation meet it. All of them must stop with the same text before they ask or send anything.
TEST_P(UnacceptedMicrocontrollerTest, IsRefusedBeforeAnyDialogFileOrByte) {
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, WriteProject()});
    project.SelectProjectFile();
    ASSERT_TRUE(project.ready);
    editor.microcontroller = 0;
    ASSERT_TRUE(project.SaveProjectFile());
    ASSERT_TRUE(project.ready);
    // A file with known content at the place a backup would overwrite; the last check reads it
    // back to show that it was not touched.
    testing::WriteBytes(BackupFile(), "a good backup\r\n");
    // Loading the project went through the file dialog, so that request has to go before the test
    // can demand an empty list.
    dialogs.fileRequests.clear();
    // These answers would let the operation carry on, so a refusal cannot be put down to a
    // cancelled dialog or a declined question.
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, BackupFile()});
    dialogs.confirmAnswers.push_back(1);
    status.text.clear();

    GetParam().act(panel);

    EXPECT_EQ(status.text,
              "\nATTENTION! \nTHE MICROCONTROLLER NUMBER OF THE PROJECT IS NOT ACCEPTED: 0"
              "\nNOTHING HAS BEEN SENT TO THE SENSOR! \n");
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.confirms.empty());
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(testing::ReadBytes(BackupFile()), "a good backup\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnacceptedMicrocontrollerTest,
    ::testing::Values(UnacceptedRow{"Backup",
                                    [](SensorOperations& panel) {
                                        EXPECT_EQ(panel.Backup().outcome, ServiceOutcome::kFailed);
                                    }},
                      UnacceptedRow{"Restore",
                                    [](SensorOperations& panel) {
                                        EXPECT_EQ(panel.Restore().outcome, ServiceOutcome::kFailed);
                                    }},
                      UnacceptedRow{"Arm",
                                    [](SensorOperations& panel) { panel.RunUpdateSequence(); }}),
    RowName<UnacceptedRow>);

// The number matters only where its geometry is used: a backup and its restore.
TEST_F(SensorOperationsTest, ArmRefusesAnUnacceptedMicrocontrollerOnlyWhenTheEepromIsTouched) {
    // The same project is armed twice. With the backup switch on, number 1 and no pages stop the
    // update; with the switch off, nothing uses the geometry and the firmware download goes ahead.
    MakeReady(0, 1);
    project.settings.microcontrollerNumber = 1;
    project.settings.pageCount = 0;
    EXPECT_EQ(panel.RunUpdateSequence().outcome, ServiceOutcome::kFailed);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(BusyAndColours(),
              (std::vector<std::string>{"busy 1", "colour FF0000", "colour E0E0E0", "busy 0"}));

    // Drops the marks of the refused run so that the steps below are those of the second run
    // alone.
    journal.clear();
    project.settings.createEepromBackup = 0;
    EXPECT_EQ(panel.RunUpdateSequence().outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"download 1", "identify at 9600"}));
}

// ---- the backup file settled before the sensor is touched ----

TEST_F(SensorOperationsTest, TheBackupFileIsAskedForBeforeTheProgramMemoryDownload) {
    MakeReady(1, 1);
    ConnectSensor();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    // The number of file dialogs opened so far, noted as each recorded download returns.
    std::vector<std::size_t> dialogsBeforeDownload;
    transfers.onDownload = [&] { dialogsBeforeDownload.push_back(dialogs.fileRequests.size()); };

    panel.RunUpdateSequence();

    // One entry for "download 0" and one for "download 1". The first 1 shows that the dialog was
    // already open by the program memory download, the second that the backup did not ask again.
    EXPECT_EQ(dialogsBeforeDownload, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(Steps(), (std::vector<std::string>{"download 0", "backup", "download 1",
                                                 "restore at 115200", "identify at 9600"}));
}

// The folder the backup file goes into must take a file; the file's name is only created
// by the backup itself.
TEST_F(SensorOperationsTest, ABackupFolderThatTakesNoFileIsRefusedNamingFolderAndReason) {
    // The folder is never created. weakly_canonical accepts a path whose end does not exist and
    // resolves the part that does, so the comparison also holds where the temporary directory is
    // reached through a symbolic link.
    const std::string folder = std::filesystem::weakly_canonical(PathIn("missing")).string();
    // The two operations differ only in how they are started and in the closing line of their
    // refusal.
    struct Case {
        const char* name;
        std::function<void(SensorOperations&)> act;
        std::string end;
    };
    const Case cases[] = {
        {"update", [](SensorOperations& p) { p.RunUpdateSequence(); },
         "\nFIRMWARE UPDATE ABORTED!"},
        {"read EEPROM",
         [](SensorOperations& p) { EXPECT_EQ(p.Backup().outcome, ServiceOutcome::kFailed); },
         "\nEEPROM BACKUP WILL NOT BE DONE! \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With both switches on, the update would begin with "download 0". The empty steps below
        // show that the folder is tested before that.
        MakeReady(1, 1);
        // Both cases share one fixture, so the text and journal of the previous case are removed.
        // The port's calls are left, as neither case may make one.
        status.text.clear();
        journal.clear();
        dialogs.fileAnswers.push_back(
            {FileSelectResult::kNewFileNameTyped, PathIn("missing/EEPROM_Backup.dat")});

        c.act(panel);

        EXPECT_EQ(status.text, "\nATTENTION! \nNO BACKUP FILE CAN BE WRITTEN IN THE FOLDER: \n" +
                                   folder + " (NO SUCH FILE OR DIRECTORY)" + c.end);
        EXPECT_TRUE(Steps().empty());
        EXPECT_TRUE(port.calls.empty());
    }
}

// A file to be replaced must be one this user may replace, as the write will find: here a
// folder in its place, which not even root can write over. The reason is the system's own
// words, which differ between systems, in capitals.
TEST_F(SensorOperationsTest, ABackupFileThatCannotBeReplacedIsRefusedBeforeAnyByte) {
    std::filesystem::create_directories(PathIn("taken.dat"));
    // Asks the same check for its reason instead of spelling out one system's message;
    // StatusReason then puts it into the form the status text uses.
    const std::string systemWords = FileReplaceable(PathIn("taken.dat")).Reason();
    ASSERT_FALSE(systemWords.empty());
    for (const bool arm : {true, false}) {
        SCOPED_TRACE(arm ? "update" : "read EEPROM");
        MakeReady(1, 1);
        status.text.clear();
        journal.clear();
        dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, PathIn("taken.dat")});
        // The overwriting is accepted, so the refusal must come from the check of the file and not
        // from a declined question.
        dialogs.confirmAnswers.push_back(1);
        if (arm) {
            panel.RunUpdateSequence();
        } else {
            EXPECT_EQ(panel.Backup().outcome, ServiceOutcome::kFailed);
        }
        // Searched for and not compared whole, because the update and the button end their
        // refusals with different lines.
        EXPECT_NE(status.text.find("\nATTENTION! \nTHE BACKUP FILE CAN NOT BE REPLACED: \n" +
                                   PathIn("taken.dat") + " (" + StatusReason(systemWords) + ")"),
                  std::string::npos)
            << status.text;
        EXPECT_TRUE(Steps().empty());
        EXPECT_TRUE(port.calls.empty());
    }
}

// A device in the backup file's place is named for what it is, not as a folder.
TEST_F(SensorOperationsTest, ADeviceAsTheBackupFileIsRefusedAsNoRegularFile) {
    // /dev/null exists and can normally be written by any user, so neither a missing file nor
    // missing rights would stop the backup. The type of the file has to be the reason.
    EXPECT_EQ(FileReplaceable("/dev/null").Reason(), "not a regular file");
    MakeReady(0, 1);
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, "/dev/null"});
    dialogs.confirmAnswers.push_back(1);
    EXPECT_EQ(panel.Backup().outcome, ServiceOutcome::kFailed);
    EXPECT_NE(status.text.find("/dev/null (NOT A REGULAR FILE)"), std::string::npos) << status.text;
    EXPECT_TRUE(port.calls.empty());
}

// ---- against a sensor on the scripted port ----

// The panel with the transfers that talk to a sensor; the sensor answers every request and
// records it.
class SensorPanelTest : public SensorOperationsTest {
protected:
    // One request as the scripted sensor received it, kept in the order of arrival.
    struct Request {
        std::uint8_t command;
        // For the page commands this is the address of the page in the EEPROM.
        std::uint16_t parameter;
    };

    // The base class prepares the paths and a peer of its own. The peer is then replaced, so in
    // these tests identifications are recorded in requests and not in the journal.
    void SetUp() override {
        SensorOperationsTest::SetUp();
        port.peer = [this](testing::ScriptedPort& line, const Bytes& written) {
            // Byte 1 is the command, bytes 2 and 3 the parameter with the low byte first: 0x00 and
            // 0x10 give 0x1000.
            requests.push_back(
                {written[1], static_cast<std::uint16_t>(written[2] | written[3] << 8)});
            Bytes data;
            if (written[1] == CMD_IDENTIFY) {
                data.assign(kIdentification.begin(), kIdentification.end());
                data.push_back(0);
            }
            // Words that differ from page to page: one value throughout reads as erased.
            if (written[1] == CMD_EEPROM_PAGE_READ) {
                data.assign(512, 0x5A);
                // The high byte of the address tells the pages apart: the page at 0x1000 starts
                // with 0x10, the one at 0x1F00 with 0x1F.
                data[0] = written[3];
            }
            // A command other than the two above is answered with the same kind of reply but no
            // data, which is what lets a page write succeed here.
            line.ArriveAfter(0.001, testing::SensorReply(1, 0, data));
        };
    }

    // Keeps order and repetitions, so a page left out, sent twice or sent out of turn shows up in
    // a comparison with the expected addresses.
    std::vector<std::uint16_t> AddressesOf(std::uint8_t command) const {
        std::vector<std::uint16_t> addresses;
        for (const auto& request : requests) {
            if (request.command == command) addresses.push_back(request.parameter);
        }
        return addresses;
    }

    // The order of these members matters: the transfers take a reference to the progress and the
    // panel one to the transfers, so each has to be constructed before its user and destroyed
    // after it.
    NoProgress progress;
    SensorTransfers sensorTransfers{link, paths, controls, progress};
    // Shares link, project, paths, dialogs and recorder with the inherited panel and differs from
    // it in the transfers alone.
    SensorOperations sensorPanel{link,     project,  paths,  dialogs, sensorTransfers,
                                 controls, recorder, recall, display};
    std::vector<Request> requests;
};

// Uses the real transfers, so a download started too early would leave bytes on the port.
// Cancelling the dialog must end the update before that.
TEST_F(SensorPanelTest, CancellingTheBackupDialogOfAnArmedUpdateSendsNoByte) {
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, WriteProject()});
    project.SelectProjectFile();
    ASSERT_TRUE(project.ready);
    // A program-memory file the download would stream at once.
    testing::WriteBytes(PathIn("pm.s19"),
                        "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n");
    // Puts the program memory download at the front of the sequence, where it would run ahead of
    // the backup.
    project.settings.programMemoryFirst = 1;
    link.Select(vantrel::testing::TestComPort(controls.comPort), 0);
    // The port is already open, so a byte sent too early would be recorded in writes and not
    // merely be held up by a closed port.
    link.OpenPort();
    dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
    // Removes what loading the project reported, as the refusal is compared with the whole status
    // text.
    status.text.clear();

    const OperationResult result = sensorPanel.RunUpdateSequence();

    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(status.text,
              "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nFIRMWARE UPDATE ABORTED!");
    EXPECT_EQ(result.outcome, ServiceOutcome::kFailed);
}

// The editor loads or saves a 64-page project without selected pages while a transfer lets
// events run: the transfer goes on with the project it started with.
TEST_F(SensorPanelTest, AProjectLoadedOrSavedMidTransferChangesNoPageOfIt) {
    struct Case {
        const char* name;
        OperationResult (SensorOperations::*button)();
        // The page command of the transfer under test. It tells when the transfer has begun and
        // which addresses to compare.
        std::uint8_t command;
        bool save;  // else load
    };
    const Case cases[] = {
        {"loaded during a restore", &SensorOperations::Restore, CMD_EEPROM_PAGE_WRITE, false},
        {"saved during a restore", &SensorOperations::Restore, CMD_EEPROM_PAGE_WRITE, true},
        {"loaded during a backup", &SensorOperations::Backup, CMD_EEPROM_PAGE_READ, false},
    };
    const std::string started = WriteProject(8322);  // 16 pages from 0x1000, all selected
    const std::string other = PathIn("other.ini");
    {
        testing::FakeProjectEditor fields;
        // Microcontroller 8365 stands for 64 pages here. With none selected, a transfer that
        // switched to this project would differ in both the number and the choice of its pages.
        fields.microcontroller = 8365;
        fields.SelectNoPages();
        CurrentPaths where;
        where.SetProjectFile(other);
        testing::RecordingStatusWindow quiet;
        // Writes through its own editor and paths, so preparing the second file leaves the project
        // of the fixture as it was.
        ProjectFiles writer(quiet, dialogs, fields, where);
        ASSERT_TRUE(writer.SaveProjectFile());
    }
    EepromImageWords image{};
    testing::WriteBytes(BackupFile(), FormatBackupFile(image, 16));
    std::vector<std::uint16_t> expected;
    for (std::uint16_t page = 0; page < 16; ++page) {
        // Pages lie 0x100 apart from 0x1000 on: page 0 gives 0x1000, page 1 gives 0x1100 and page
        // 15 gives 0x1F00.
        expected.push_back(static_cast<std::uint16_t>(0x1000 + 0x100 * page));
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the 64-page project loaded. Marking the project not ready makes the
        // button ask for one, which takes the first answer queued below; the backup file takes the
        // second.
        project.ready = false;
        dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, started});
        dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, BackupFile()});
        // assign replaces whatever is queued, so an answer that a restore did not need cannot pile
        // up for the next case.
        dialogs.confirmAnswers.assign(1, true);  // the backup overwrites the file
        link.Select(vantrel::testing::TestComPort(controls.comPort), 0);
        link.OpenPort();
        requests.clear();
        bool changed = false;
        // Runs whenever the transfer lets events through, which is where a user could work in the
        // editor in the middle of it.
        events.onEvents = [&] {
            // Waits until the first page request has gone out, so that the change falls inside the
            // transfer, and lets it happen only once.
            if (changed || AddressesOf(c.command).empty()) return;
            // Set before the project is touched, so that events let through while it loads or
            // saves do not start a second change.
            changed = true;
            paths.SetProjectFile(other);
            if (c.save) {
                editor.microcontroller = 8365;
                editor.SelectNoPages();
                project.SaveProjectFile();
            } else {
                project.LoadProjectFile();
            }
        };

        EXPECT_EQ((sensorPanel.*c.button)().outcome, ServiceOutcome::kSucceeded);

        // Without this check a hook that never fired would let the address comparison pass for the
        // wrong reason.
        EXPECT_TRUE(changed);
        // The shared project really did change to 64 pages. Together with the next line this shows
        // that the transfer worked from settings of its own.
        EXPECT_EQ(project.settings.pageCount, 64);
        EXPECT_EQ(AddressesOf(c.command), expected);
        // The hook refers to variables of this loop round, so it must be gone before they are.
        events.onEvents = nullptr;
    }
}

// ---- the service log ----

// The blocks of the service log, each without its closing blank line.
std::vector<std::string> LogBlocks(const ServiceLog& log) {
    const std::string text = testing::ReadBytes(log.Path());
    std::vector<std::string> blocks;
    std::size_t start = 0;
    // For "a\nb\n\n" the blank line is found at 3, the block is "a\nb\n" and the next search
    // starts at 5, the end of the text.
    for (auto end = text.find("\n\n"); end != std::string::npos; end = text.find("\n\n", start)) {
        // The 1 keeps the newline that ends the last line of the block; Fields relies on each line
        // having one.
        blocks.push_back(text.substr(start, end + 1 - start));
        start = end + 2;
    }
    // Equal only if the text ends exactly with the blank line of the last block, so a half-written
    // block is reported and not silently dropped.
    EXPECT_EQ(start, text.size()) << "text after the last block";
    return blocks;
}

struct LogRow {
    const char* name;
    // Receives the whole fixture, so a row can prepare the project, the dialogs, the port or the
    // transfers before the one operation that is logged.
    std::function<void(SensorOperationsTest&)> arrange;
    std::function<void(SensorOperations&)> act;
    // The block after its first line, which holds the local time and the operation.
    std::string operation;
    // The remaining lines in the form Fields gives them, with "<dir>" for the scratch directory
    // and without the archive line.
    std::string fields;
};

class ServiceLogBlockTest : public SensorOperationsTest,
                            public ::testing::WithParamInterface<LogRow> {
protected:
    void SetUp() override {
        SensorOperationsTest::SetUp();
        // Each transfer says how it went, as the real ones do.
        transfers.onRun = [this](const std::string& what, bool succeeded) {
            // Goes through the status of the link, which is the recorder, so the text reaches both
            // the status window and the log block. "\nbackup DONE! \n" is expected in the block as
            // "backup DONE!", without the outer newlines and the trailing space.
            link.Status().Append("\n" + what + (succeeded ? " DONE" : " FAILED") + "! \n");
        };
    }

    // The labels' field values with the scratch directory written as "<dir>".
    // The archive copy's line names a file by the time of day; the recall tests check it.
    std::string Fields(const std::string& block) const {
        // Skips the first line, which the test compares separately because it holds the time.
        std::string fields = block.substr(block.find('\n') + 1);
        // The search goes on from the last replacement and covers each occurrence, as project and
        // backup lines both carry the directory.
        for (auto at = fields.find(dir_); at != std::string::npos; at = fields.find(dir_)) {
            fields.replace(at, dir_.size(), "<dir>");
        }
        if (const auto copy = fields.find("  archive:  "); copy != std::string::npos) {
            // Removes the line together with its newline, so the lines around it close up.
            fields.erase(copy, fields.find('\n', copy) + 1 - copy);
        }
        return fields;
    }
};

// Arranges the row, runs one operation and expects exactly one block for it, however many steps
// the operation had.
TEST_P(ServiceLogBlockTest, OneBlockPerOperationWithItsFields) {
    const LogRow& row = GetParam();
    row.arrange(*this);

    row.act(panel);

    const auto blocks = LogBlocks(serviceLog);
    ASSERT_EQ(blocks.size(), 1U);
    const std::string head = blocks[0].substr(0, blocks[0].find('\n'));
    // "2025-03-14 10:22:05 +0100  backup"
    EXPECT_EQ(head.size(), 25 + 2 + row.operation.size()) << head;
    EXPECT_EQ(head.substr(25), "  " + row.operation);
    EXPECT_EQ(Fields(blocks[0]), row.fields);
    EXPECT_EQ(status.text.find("SERVICE LOG"), std::string::npos);
}

const auto kAnswerNewBackupFile = [](SensorOperationsTest& test) {
    test.MakeReady(0, 1);
    test.dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, test.BackupFile()});
};
// Connecting after the answer is queued does no harm: ConnectSensor clears the journal, the texts,
// the port's records and the log, but not the dialogs.
const auto kConnectedAnswerNewBackupFile = [](SensorOperationsTest& test) {
    kAnswerNewBackupFile(test);
    test.ConnectSensor();
};

// A dash stands for what the operation did not have. The sensor is named only once it has been
// identified, and the backup file only if the operation settled on one.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceLogBlockTest,
    ::testing::Values(
        LogRow{"Connect",
               [](SensorOperationsTest& test) {
                   test.controls.comPort = 4;
                   test.controls.baudIndex = 3;
               },
               [](SensorOperations& panel) { panel.TryToConnect(); }, "connect",
               "  port:     COM4, 57600 bit/s\n"
               "  sensor:   SENSOR 4711\n"
               "  project:  -\n"
               "  backup:   -\n"
               "  outcome:  succeeded\n"
               "  status:   SENSOR 4711\n"},
        LogRow{"ConnectToAPortThatDoesNotOpen",
               [](SensorOperationsTest& test) { test.port.FailOpen(3, kCannotOpenPort); },
               [](SensorOperations& panel) { panel.TryToConnect(); }, "connect",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  -\n"
               "  backup:   -\n"
               "  outcome:  failed\n"
               "  status:   Cannot open port\n"},
        LogRow{"Backup", kAnswerNewBackupFile, [](SensorOperations& panel) { panel.Backup(); },
               "backup",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   <dir>/EEPROM_Backup.dat\n"
               "  outcome:  succeeded\n"
               "  status:   backup DONE!\n"},
        LogRow{"BackupAfterAnEarlierFailure",
               [](SensorOperationsTest& test) {
                   kAnswerNewBackupFile(test);
                   test.transfers.failing = {"download"};
                   // Called on the transfers directly and so outside any operation of the panel.
                   // Its "download 1 FAILED!" reaches the recorder before the backup begins and
                   // must not turn up in the block of the backup.
                   test.transfers.DownloadFirmware(test.project.settings, kNewFirmwareFile,
                                                   nullptr);
                   // Lets the backup itself succeed, so the block has to say so in spite of the
                   // failure before it.
                   test.transfers.failing.clear();
               },
               [](SensorOperations& panel) { panel.Backup(); }, "backup",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   <dir>/EEPROM_Backup.dat\n"
               "  outcome:  succeeded\n"
               "  status:   backup DONE!\n"},
        LogRow{"BackupThatFails",
               [](SensorOperationsTest& test) {
                   kAnswerNewBackupFile(test);
                   test.transfers.failing = {"backup"};
               },
               [](SensorOperations& panel) { panel.Backup(); }, "backup",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   <dir>/EEPROM_Backup.dat\n"
               "  outcome:  failed\n"
               "  status:   backup FAILED!\n"},
        LogRow{"BackupFileNotChosen",
               [](SensorOperationsTest& test) {
                   test.MakeReady(0, 1);
                   // The paths still hold old/EEPROM_Backup.dat from SetUp, yet the block shows a
                   // dash: a file that was not chosen in this operation is not named.
                   test.dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
               },
               [](SensorOperations& panel) { panel.Backup(); }, "backup",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   -\n"
               "  outcome:  failed\n"
               "  status:   ATTENTION!\n"
               "            NO EEPROM BACKUP FILE WAS CHOOSEN!\n"
               "            EEPROM BACKUP WILL NOT BE DONE!\n"},
        LogRow{"Restore",
               [](SensorOperationsTest& test) {
                   test.MakeReady(0, 1);
                   // Only the link is set to index 2, and the port line of the block shows its
                   // 38400, not the 9600 of the controls.
                   test.link.Select(vantrel::testing::TestComPort(3), 2);
                   test.dialogs.fileAnswers.push_back(
                       {FileSelectResult::kExistingFileChosen, test.BackupFile()});
               },
               [](SensorOperations& panel) { panel.Restore(); }, "restore",
               "  port:     COM3, 38400 bit/s\n"
               "  sensor:   -\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   <dir>/EEPROM_Backup.dat\n"
               "  outcome:  succeeded\n"
               "  status:   restore at 38400 DONE!\n"},
        LogRow{"DownloadThatFails",
               [](SensorOperationsTest& test) {
                   test.transfers.failing = {"download"};
                   // Both files are given so that the srecord line has to pick the one that
                   // belongs to the selector, here the new firmware. The project line stays a dash
                   // because no project is ready.
                   test.project.settings.programMemorySrecPath = "/fw/pm.s19";
                   test.project.settings.firmwareSrecPath = "/fw/new.s19";
               },
               [](SensorOperations& panel) {
                   EXPECT_EQ(panel.DownloadFirmware(kNewFirmwareFile).outcome,
                             ServiceOutcome::kFailed);
               },
               "download",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  -\n"
               "  backup:   -\n"
               "  srecord:  /fw/new.s19\n"
               "  signature: -\n"
               "  outcome:  failed\n"
               "  status:   download 1 FAILED!\n"},
        // One block for the whole sequence; the sensor as it identified itself at the end.
        LogRow{"UpdateSequence", kConnectedAnswerNewBackupFile,
               [](SensorOperations& panel) { panel.RunUpdateSequence(); }, "update",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   SENSOR 4711\n"
               "  project:  <dir>/project.ini\n"
               "  backup:   <dir>/EEPROM_Backup.dat\n"
               "  signature: -\n"
               "  outcome:  succeeded\n"
               "  status:   DOWNLOAD OF NEW FIRMWARE.\n"
               "            download 1 DONE!\n"
               "            restore at 115200 DONE!\n"
               "            SENSOR 4711\n"},
        LogRow{"UpdateWithoutProject", [](SensorOperationsTest&) {},
               [](SensorOperations& panel) { panel.RunUpdateSequence(); }, "update",
               "  port:     COM3, 9600 bit/s\n"
               "  sensor:   -\n"
               "  project:  -\n"
               "  backup:   -\n"
               "  signature: -\n"
               "  outcome:  failed\n"
               "  status:   ATTENTION!\n"
               "            NO FIRMWARE FILE WAS SPECIFIED.\n"}),
    RowName<LogRow>);

// A name once learned outlives a connect that fails. All three operations, the failed connect
// included, write it into their block.
TEST_F(SensorOperationsTest, EachBlockNamesTheSensorLastIdentified) {
    MakeReady(0, 1);
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    panel.TryToConnect();
    // Makes the second connect fail at opening the port; the backup afterwards still runs, as the
    // recorded transfers do not need the port.
    port.FailOpen(3, kCannotOpenPort);
    panel.TryToConnect();
    panel.Backup();

    EXPECT_EQ(panel.SensorIdentification(), "SENSOR 4711");
    const auto blocks = LogBlocks(serviceLog);
    ASSERT_EQ(blocks.size(), 3U);
    for (const auto& block : blocks) {
        // The newline in front ties the match to a complete line of the block.
        EXPECT_NE(block.find("\n  sensor:   SENSOR 4711\n"), std::string::npos) << block;
    }
    EXPECT_NE(blocks[1].find("outcome:  failed"), std::string::npos);
}

TEST_F(SensorOperationsTest, AnUnwritableServiceLogIsSaidOnceAndStopsNothing) {
    // A plain file stands where the log needs a directory, so creating the path fails with "Not a
    // directory" whatever rights the user has.
    testing::WriteBytes(PathIn("plain-file"), "x");
    const ServiceLog blocked(PathIn("plain-file/vantrel/service.log"));
    ServiceRecorder blockedRecorder(status, blocked);
    // The log is reached through the recorder, so link and panel are built anew around the blocked
    // one. Port, clock, journal and status window stay those of the fixture, where the checks
    // look.
    Link blockedLink{port, clock, blockedRecorder, events};
    SensorOperations blockedPanel{blockedLink, project,         paths,  dialogs, transfers,
                                  controls,    blockedRecorder, recall, display};
    MakeReady(0, 0);

    blockedPanel.TryToConnect();
    blockedPanel.RunUpdateSequence();
    const OperationResult connected = blockedPanel.TryToConnect();

    // The first entry is the first connect, the next two are the update with its reconnect, and
    // the last is the second connect. The log that cannot be written costs none of them.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"identify at 9600", "download 1",
                                                 "identify at 9600", "identify at 9600"}));
    const std::string failure = ServiceLogFailureText(blocked.Path(), "Not a directory");
    // Three operations try to write a block, but the failure text appears once, straight after the
    // first of them.
    EXPECT_EQ(status.text, "SENSOR 4711\n" + failure +
                               "\nDOWNLOAD OF NEW FIRMWARE.\nSENSOR 4711\nSENSOR 4711\n");
    EXPECT_EQ(connected.outcome, ServiceOutcome::kSucceeded);
}

}  // namespace
}  // namespace vantrel
