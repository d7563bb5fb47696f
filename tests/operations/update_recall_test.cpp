// What the update panel remembers: the archive copy of every backup it writes, the journal
// of the armed update at each step (cut or killed), what the next connect says and presets,
// and the resume from a journal.

#include "operations/update_recall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/backup_archive.h"
#include "files/update_journal.h"
#include "operations/operation_texts.h"
#include "sensor_operations_fixture.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace operation_texts;

const std::string kBackupBytes = "1\t2\r\n3\t4\r\n";
constexpr UnfinishedUpdateAdvice kWindow{kPressRestore, kPressArmAgain, kPressConnect,
                                         kPressArmToRestore, true};

// The program ends there, as when it is killed: nothing after it runs.
struct Killed {};

class UpdateRecallTest : public SensorOperationsTest {
public:
    void SetUp() override {
        SensorOperationsTest::SetUp();
        WriteProject();
        transfers.backupMade = kBackupBytes;
        transfers.onRun = [this](const std::string& what, bool succeeded) {
            if (what == "backup" && succeeded) {
                testing::WriteBytes(paths.EepromBackupFile(), kBackupBytes);
            }
            if (killAt && what.rfind(*killAt, 0) == 0) throw Killed{};
        };
        // The second identification is the update's reconnect.
        port.peer = [this](testing::ScriptedPort& line, const Bytes& written) {
            if (written.size() < 2 || written[1] != CMD_IDENTIFY) return;
            ++identifications;
            if (identifications == silentIdentification) return;
            if (identifications == killedIdentification) throw Killed{};
            journal.push_back("identify at " + std::to_string(line.baudRate));
            Bytes text(identification.begin(), identification.end());
            text.push_back(0);
            line.ArriveAfter(0.01, testing::SensorReply(1, 0, text));
        };
    }

    std::vector<std::string> ArchiveFiles() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(StateDir() + "/backups", error)) {
            files.push_back(entry.path().string());
        }
        return files;
    }
    std::string Log() const { return testing::ReadBytes(logDirectory.LogPath()); }
    std::optional<UpdateJournal> Journal() const {
        return journals.Find(recalling.PortOfJournal());
    }
    bool StatusEndsWith(const std::string& tail) const {
        return status.text.size() >= tail.size() &&
               status.text.compare(status.text.size() - tail.size(), tail.size(), tail) == 0;
    }

    // Connect, then the update with a backup into a new file.
    OperationResult RunUpdate(std::int32_t programMemoryFirst) {
        MakeReady(programMemoryFirst, 1);
        recalling.TryToConnect();
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
        return recalling.RunUpdateSequence();
    }

    // Cut at the restore: the journal says the new firmware went in.
    UpdateJournal CutAtRestore() {
        transfers.failing = {"restore"};
        RunUpdate(0);
        transfers.failing.clear();
        journal.clear();
        status.text.clear();
        return *Journal();
    }
    bool Said(std::string_view text) const { return status.text.find(text) != std::string::npos; }

    std::string identification{kIdentification};
    std::optional<std::string> killAt;
    int identifications = 0;
    int silentIdentification = 0;
    int killedIdentification = 0;
    SensorOperations recalling{link,     project,  paths,  dialogs, transfers,
                               controls, recorder, recall, display};
};

// ---- the archive ----

TEST_F(UpdateRecallTest, EveryBackupIsArchivedWithTheSameBytesAndNamedInTheLog) {
    const struct {
        const char* caller;
        std::function<void()> run;
    } callers[] = {
        {"button",
         [this] {
             recalling.TryToConnect();
             dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
             recalling.Backup();
         }},
        {"sequence", [this] { RunUpdate(0); }},
    };
    std::size_t archived = 0;
    for (const auto& c : callers) {
        MakeReady(0, 1);
        fs::remove(BackupFile());
        c.run();
        const auto files = ArchiveFiles();
        ASSERT_EQ(files.size(), ++archived) << c.caller;
        for (const auto& file : files) {
            EXPECT_EQ(testing::ReadBytes(file), kBackupBytes) << c.caller;
            EXPECT_NE(fs::path(file).filename().string().find("_SENSOR-4711"), std::string::npos);
            EXPECT_NE(Log().find("  archive:  " + file + "\n"), std::string::npos) << Log();
        }
    }
    // Two backups, probably in one second, of one sensor: two names.
    EXPECT_NE(ArchiveFiles()[0], ArchiveFiles()[1]);
}

TEST_F(UpdateRecallTest, AnArchiveThatCannotBeWrittenIsSaidOnceAndTheBackupStands) {
    fs::create_directories(StateDir());
    testing::WriteBytes(StateDir() + "/backups", "a file where the folder belongs");
    MakeReady(0, 1);
    for (int i = 0; i < 2; ++i) {
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
        dialogs.confirmAnswers.push_back(1);
        EXPECT_EQ(recalling.Backup().outcome, ServiceOutcome::kSucceeded);
        EXPECT_EQ(testing::ReadBytes(BackupFile()), kBackupBytes);
    }
    const std::string said = std::string(kArchiveNotWritten) + StateDir() + "/backups (";
    const auto first = status.text.find(said);
    ASSERT_NE(first, std::string::npos) << status.text;
    EXPECT_EQ(status.text.find(said, first + 1), std::string::npos) << "said once";
    EXPECT_NE(status.text.find(kBackupItselfWritten), std::string::npos);
    EXPECT_EQ(Log().find("  archive:"), std::string::npos);
}

// ---- the journal ----

struct StopRow {
    const char* name;
    std::string step;  // the transfer, or "reconnect", at which the update stops
    UpdateStep lastStep;
    std::string stoppedAfter;
    bool namesBackup;
    std::string_view advice;
};

class UpdateStopTest : public UpdateRecallTest,
                       public ::testing::WithParamInterface<std::tuple<StopRow, bool>> {};

TEST_P(UpdateStopTest, TheJournalKeepsTheLastStepAndTheNextConnectSaysIt) {
    const auto& [row, killed] = GetParam();
    if (row.step == "reconnect") {
        (killed ? killedIdentification : silentIdentification) = 2;
    } else if (killed) {
        killAt = row.step;
    } else {
        transfers.failing = {row.step};
    }
    if (killed) {
        EXPECT_THROW(RunUpdate(1), Killed);
    } else {
        RunUpdate(1);
    }

    const auto left = Journal();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(UpdateStepWord(left->lastStep), UpdateStepWord(row.lastStep));
    EXPECT_EQ(left->identificationBefore, kIdentification);
    EXPECT_EQ(left->projectFile, PathIn("project.ini"));
    EXPECT_EQ(left->backupFile, BackupFile());
    EXPECT_EQ(left->archiveFile.empty(), row.lastStep < UpdateStep::kBackup);

    // The program starts again and connects on the port.
    killAt.reset();
    transfers.failing.clear();
    silentIdentification = killedIdentification = 0;
    status.text.clear();
    UpdateRecall again(archive, journals, recorder);
    SensorOperations restarted(link, project, paths, dialogs, transfers, controls, recorder, again,
                               display);
    restarted.TryToConnect();
    restarted.RecallUnfinishedUpdate(kWindow);

    std::string said = std::string(kLastUpdateStopped) + row.stoppedAfter;
    if (row.namesBackup) said += std::string(kBackupIs) + left->archiveFile + ".\n";
    said += row.advice;
    EXPECT_TRUE(StatusEndsWith(said)) << status.text;
    // Only a journal that lacked the reconnect is completed by a connect.
    EXPECT_EQ(Journal().has_value(), row.lastStep != UpdateStep::kRestore);
}

INSTANTIATE_TEST_SUITE_P(
    CutOrKilled, UpdateStopTest,
    ::testing::Combine(
        ::testing::Values(StopRow{"ProgramMemory", "download 0", UpdateStep::kStarted,
                                  "BEFORE ITS FIRST STEP WAS DONE.\n", false, kPressArmAgain},
                          StopRow{"Backup", "backup", UpdateStep::kProgramMemory,
                                  "AFTER THE PROGRAM MEMORY WAS LOADED.\n", false, kPressArmAgain},
                          StopRow{"NewFirmware", "download 1", UpdateStep::kBackup,
                                  "AFTER THE EEPROM BACKUP WAS CREATED.\n", true, kPressRestore},
                          StopRow{"Restore", "restore", UpdateStep::kNewFirmware,
                                  "AFTER THE NEW FIRMWARE WAS LOADED.\n", true, kPressRestore},
                          StopRow{"Reconnect", "reconnect", UpdateStep::kRestore,
                                  "AFTER THE EEPROM WAS RESTORED.\n", true, kCompletedByConnect}),
        ::testing::Bool()),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) ? "Killed" : "Cut");
    });

TEST_F(UpdateRecallTest, ACompletedUpdateLeavesNoJournal) {
    std::optional<UpdateStep> duringDownload;
    transfers.onDownload = [&] {
        if (const auto now = Journal()) duringDownload = now->lastStep;
    };
    EXPECT_EQ(RunUpdate(0).outcome, ServiceOutcome::kSucceeded);
    ASSERT_TRUE(duringDownload.has_value());
    // Journaled when the new application started, not once the download returned.
    EXPECT_EQ(*duringDownload, UpdateStep::kNewFirmware);
    EXPECT_FALSE(Journal().has_value());
    EXPECT_FALSE(ArchiveFiles().empty());
}

// After a cut between the firmware and the restore: one click on the restore button,
// with its usual dialog, restores from the archive copy and clears the journal.
TEST_F(UpdateRecallTest, TheNextConnectPresetsTheRestoreFromTheArchive) {
    transfers.failing = {"restore"};
    RunUpdate(0);
    transfers.failing.clear();
    const std::string archived = Journal()->archiveFile;
    project.ready = false;
    paths.SetEepromBackupFile(PathIn("old/EEPROM_Backup.dat"));

    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_EQ(paths.EepromBackupFile(), archived);
    EXPECT_EQ(controls.shown, archived);
    EXPECT_TRUE(project.ready);
    EXPECT_EQ(paths.ProjectFile(), PathIn("project.ini"));

    journal.clear();
    const auto requests = dialogs.fileRequests.size();
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, archived});
    EXPECT_EQ(recalling.Restore().outcome, ServiceOutcome::kSucceeded);
    ASSERT_EQ(dialogs.fileRequests.size(), requests + 1) << "the usual dialog, and no other";
    const FileSelectRequest& asked = dialogs.fileRequests.back();
    EXPECT_EQ(asked.defaultDirectory + asked.defaultFileName, archived);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"restore at 9600"}));
    EXPECT_FALSE(Journal().has_value());

    // The backup button offers the usual name, never an archive file to write over.
    dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
    recalling.Backup();
    EXPECT_EQ(dialogs.fileRequests.back().defaultFileName, "EEPROM_Backup.dat");
}

TEST_F(UpdateRecallTest, ResumeRestoresAt115200ThenReconnects) {
    transfers.failing = {"restore"};
    RunUpdate(0);
    UpdateJournal left = *Journal();

    // A restore that fails again leaves the journal as it was.
    journal.clear();
    EXPECT_NE(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"restore at 115200"}));
    EXPECT_EQ(Journal()->lastStep, UpdateStep::kNewFirmware);

    // Without its archive copy, the backup file is read.
    transfers.failing.clear();
    fs::remove(left.archiveFile);
    journal.clear();
    EXPECT_EQ(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"restore at 115200", "identify at 9600"}));
    EXPECT_EQ(paths.EepromBackupFile(), BackupFile());
    EXPECT_FALSE(Journal().has_value());
    EXPECT_NE(Log().find("  resume\n"), std::string::npos);

    // Only the reconnect missing: nothing is restored.
    left.lastStep = UpdateStep::kRestore;
    journal.clear();
    EXPECT_EQ(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"identify at 9600"}));
}

// ---- the wrong sensor, the wrong backup ----

constexpr std::string_view kOtherSensor = "SENSOR 0815";

TEST_F(UpdateRecallTest, ResumeIntoAnotherSensorIsRefusedAndKeepsTheJournal) {
    const UpdateJournal left = CutAtRestore();
    identification = kOtherSensor;
    recalling.TryToConnect();

    EXPECT_NE(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"identify at 9600"})) << "nothing restored";
    EXPECT_TRUE(Said(OtherSensorText(left, std::string(kOtherSensor)))) << status.text;
    EXPECT_TRUE(Said(kNothingRestored));
    ASSERT_TRUE(Journal().has_value());
    EXPECT_EQ(Journal()->lastStep, UpdateStep::kNewFirmware);

    // Told to, it writes the backup anyway; the backup still waits for its own sensor.
    journal.clear();
    EXPECT_EQ(recalling.ResumeUpdate(left, true).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"restore at 115200", "identify at 9600"}));
    ASSERT_TRUE(Journal().has_value());
    EXPECT_TRUE(Journal()->NeedsRestore());
}

// The window: the notice names both sensors, nothing is preset, and a restore of the
// journal's backup into the other sensor is asked about; No writes nothing.
TEST_F(UpdateRecallTest, TheWindowAsksBeforeTheBackupGoesIntoAnotherSensor) {
    const UpdateJournal left = CutAtRestore();
    identification = kOtherSensor;
    paths.SetEepromBackupFile(PathIn("old/EEPROM_Backup.dat"));
    project.ready = false;
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(Said(OtherSensorText(left, std::string(kOtherSensor)))) << status.text;
    // Not an invitation to write the first sensor's backup into this one.
    EXPECT_TRUE(StatusEndsWith(std::string(kPutOwnSensorBack))) << status.text;
    EXPECT_EQ(paths.EepromBackupFile(), PathIn("old/EEPROM_Backup.dat")) << "no preset";
    EXPECT_FALSE(project.ready) << "no project loaded";

    MakeReady(0, 1);
    for (const int answer : {0, 1}) {
        journal.clear();
        const auto asked = dialogs.confirms.size();
        dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, left.archiveFile});
        dialogs.confirmAnswers.push_back(answer);
        recalling.Restore();
        ASSERT_EQ(dialogs.confirms.size(), asked + 1);
        EXPECT_NE(dialogs.confirms.back().second.find(std::string(kOtherSensor)),
                  std::string::npos);
        EXPECT_NE(dialogs.confirms.back().second.find(left.identificationBefore),
                  std::string::npos);
        if (answer == 0) {
            EXPECT_TRUE(Steps().empty()) << "No writes nothing";
            EXPECT_TRUE(Journal().has_value());
        } else {
            EXPECT_EQ(Steps(), (std::vector<std::string>{"restore at 9600"}));
            EXPECT_TRUE(Journal().has_value()) << "its own sensor still waits for it";
        }
    }
}

// Connects preset once a run, for the journal's sensor only; each connect tells.
TEST_F(UpdateRecallTest, ConnectsTellEachTimeAndPresetOnce) {
    CutAtRestore();
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(project.ready);
    const std::string preset = paths.EepromBackupFile();

    // The technician chose another project and file since: a second connect keeps them.
    project.ready = false;
    paths.SetEepromBackupFile(PathIn("chosen.dat"));
    status.text.clear();
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(Said(kLastUpdateStopped));
    EXPECT_FALSE(project.ready);
    EXPECT_EQ(paths.EepromBackupFile(), PathIn("chosen.dat"));
    EXPECT_NE(preset, PathIn("chosen.dat"));
}

TEST_F(UpdateRecallTest, AJournalWhoseProjectIsGoneSaysSoAndAsksForNoFile) {
    CutAtRestore();
    fs::remove(PathIn("project.ini"));
    project.ready = false;
    UpdateRecall again(archive, journals, recorder);
    SensorOperations restarted(link, project, paths, dialogs, transfers, controls, recorder, again,
                               display);
    const auto requests = dialogs.fileRequests.size();
    restarted.TryToConnect();
    restarted.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(Said(std::string(kJournalProjectGone) + PathIn("project.ini"))) << status.text;
    EXPECT_FALSE(Said(kNoProjectFileChosen));
    EXPECT_EQ(dialogs.fileRequests.size(), requests);
}

// A kill after the backup and before the start marker was journaled: the EEPROM may be
// erased already, so resume restores and says the update must run again.
TEST_F(UpdateRecallTest, ResumeAfterTheBackupRestoresAndAsksForTheUpdateAgain) {
    MakeReady(0, 1);
    killAt = "download 1";
    recalling.TryToConnect();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    EXPECT_THROW(recalling.RunUpdateSequence(), Killed);
    killAt.reset();
    const UpdateJournal left = *Journal();
    ASSERT_EQ(left.lastStep, UpdateStep::kBackup);
    EXPECT_TRUE(left.NeedsRestore());

    journal.clear();
    UpdateRecall again(archive, journals, recorder);
    SensorOperations restarted(link, project, paths, dialogs, transfers, controls, recorder, again,
                               display);
    restarted.TryToConnect();
    EXPECT_EQ(restarted.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"identify at 9600", "restore at 115200",
                                                 "identify at 9600"}));
    EXPECT_TRUE(Said(kRestoredRunUpdateAgain));
    EXPECT_FALSE(Journal().has_value());
}

// ---- a sensor left in its boot loader ----

// The connect before the update found no sensor (it waited in its boot loader); once the
// program memory runs, the update asks who it is, so that the journal names it.
TEST_F(UpdateRecallTest, AnUpdateArmedWithNoSensorIdentifiedNamesItBeforeTheBackup) {
    MakeReady(1, 1);
    silentIdentification = 1;
    recalling.TryToConnect();
    ASSERT_TRUE(recalling.SensorIdentification().empty());
    killAt = "download 1";
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    EXPECT_THROW(recalling.RunUpdateSequence(), Killed);

    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"download 0", "identify at 9600", "backup", "download 1"}));
    ASSERT_TRUE(Journal().has_value());
    EXPECT_EQ(Journal()->identificationBefore, kIdentification);
}

// A resume (a new run of the program) cannot reach a sensor that does not answer; it says so
// and what brings the sensor back, instead of calling it another sensor.
TEST_F(UpdateRecallTest, ResumeOnASilentSensorAdvisesTheUpdateAndKeepsTheJournal) {
    const UpdateJournal left = CutAtRestore();
    silentIdentification = identifications + 1;
    UpdateRecall again(archive, journals, recorder);
    SensorOperations restarted(link, project, paths, dialogs, transfers, controls, recorder, again,
                               display);
    restarted.TryToConnect();
    journal.clear();
    constexpr std::string_view kAdvice = "RUN THE UPDATE\n";

    EXPECT_NE(restarted.ResumeUpdate(left, false, kAdvice).outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(Steps().empty()) << "nothing restored";
    EXPECT_TRUE(StatusEndsWith(std::string(kSensorSilent) + std::string(kAdvice))) << status.text;
    EXPECT_FALSE(Said("NOT THE ONE"));
    ASSERT_TRUE(Journal().has_value());
    EXPECT_EQ(Journal()->lastStep, UpdateStep::kNewFirmware);
}

// The update again over one that stopped after its backup: the EEPROM may be the new
// firmware's by now (erased), so the sensor's own backup is written back, not a new one.
// Another sensor gets a backup of its own.
TEST_F(UpdateRecallTest, AnUpdateStartedOverAnUnfinishedOneWritesItsBackupBack) {
    for (const bool sameSensor : {true, false}) {
        SCOPED_TRACE(sameSensor ? "the same sensor" : "another sensor");
        identification = kIdentification;
        const UpdateJournal left = CutAtRestore();
        if (!sameSensor) identification = "SENSOR 0815";
        transfers.backupMade = "erased words";
        transfers.restoredOwn.clear();
        recalling.TryToConnect();
        journal.clear();
        dialogs.confirmAnswers.push_back(1);
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, PathIn("again.dat")});
        const OperationResult result = recalling.RunUpdateSequence();

        EXPECT_EQ(result.outcome, ServiceOutcome::kSucceeded) << status.text;
        ASSERT_EQ(transfers.restoredOwn.size(), 1U);
        if (sameSensor) {
            EXPECT_EQ(Steps(), (std::vector<std::string>{"download 1", "restore at 115200",
                                                         "identify at 9600"}));
            ASSERT_TRUE(transfers.restoredOwn[0].has_value());
            EXPECT_EQ(*transfers.restoredOwn[0], kBackupBytes) << "the kept words, as checked";
            EXPECT_EQ(paths.EepromBackupFile(), RestoreSourceOf(left));
            EXPECT_TRUE(Said(std::string(kUnfinishedBackupKept) + RestoreSourceOf(left)));
            EXPECT_FALSE(fs::exists(PathIn("again.dat")));
        } else {
            EXPECT_EQ(Steps(), (std::vector<std::string>{"backup", "download 1",
                                                         "restore at 115200", "identify at 9600"}));
            ASSERT_TRUE(transfers.restoredOwn[0].has_value());
            EXPECT_EQ(*transfers.restoredOwn[0], "erased words");
        }
        transfers.backupMade = kBackupBytes;
    }
}

// ---- the update's own backup and the port's journal ----

TEST_F(UpdateRecallTest, TheUpdateRestoresTheWordsItReadItself) {
    ASSERT_EQ(RunUpdate(0).outcome, ServiceOutcome::kSucceeded);
    ASSERT_EQ(transfers.restoredOwn.size(), 1U);
    ASSERT_TRUE(transfers.restoredOwn[0].has_value()) << "not whatever the file holds by then";
    EXPECT_EQ(*transfers.restoredOwn[0], kBackupBytes);
    EXPECT_EQ(transfers.backupWrites, std::vector<BackupWrite>{BackupWrite::kCreateNew})
        << "a new name is never written over a file that appeared meanwhile";
}

TEST_F(UpdateRecallTest, AnUpdateThatNeverChangedTheSensorLeavesNoJournal) {
    transfers.refused = {"download 1"};  // a firmware file refused before the restart
    EXPECT_EQ(RunUpdate(0).outcome, ServiceOutcome::kFailed);
    EXPECT_FALSE(Journal().has_value());
}

// Arm over an unfinished update asks first; No starts nothing, Yes sets the old journal
// aside, its archive copy still protected.
TEST_F(UpdateRecallTest, ArmOverAnUnfinishedUpdateAsksFirst) {
    const UpdateJournal left = CutAtRestore();
    OperationResult last;
    for (const int answer : {0, 1}) {
        journal.clear();
        status.text.clear();
        const auto asked = dialogs.confirms.size();
        dialogs.confirmAnswers.push_back(answer);
        dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, PathIn("second.dat")});
        last = recalling.RunUpdateSequence();
        ASSERT_GE(dialogs.confirms.size(), asked + 1);
        EXPECT_NE(dialogs.confirms[asked].second.find(left.archiveFile), std::string::npos)
            << "names the backup the journal protects";
        if (answer == 0) {
            EXPECT_TRUE(Steps().empty());
            EXPECT_TRUE(Said(kUpdateNotStarted));
            EXPECT_EQ(Journal()->started, left.started);
        }
    }
    EXPECT_EQ(last.outcome, ServiceOutcome::kSucceeded);
    EXPECT_FALSE(Journal().has_value());
    // The update wrote the waiting backup back: nothing waits, the copy stays in the archive.
    EXPECT_TRUE(journals.PendingRestores().empty());
    EXPECT_TRUE(fs::exists(left.archiveFile));
}

TEST_F(UpdateRecallTest, ANewBackupDialogNeverStartsInTheArchive) {
    const UpdateJournal left = CutAtRestore();
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    ASSERT_EQ(paths.EepromBackupFile(), left.archiveFile);
    paths.SetDialogFolder(PathIn("work"));
    dialogs.confirmAnswers.push_back(1);
    recalling.RunUpdateSequence();
    ASSERT_FALSE(dialogs.fileRequests.empty());
    EXPECT_EQ(dialogs.fileRequests.back().defaultDirectory, PathIn("work") + "/");
}

// ---- a pending restore belongs to its sensor ----

// The update again over a cut update fails at the program memory (the sensor did not answer
// in time): the backup that waits is still there for the sensor, as it was read.
TEST_F(UpdateRecallTest, AFailedUpdateAgainKeepsTheBackupThatWaits) {
    const UpdateJournal left = CutAtRestore();
    ASSERT_FALSE(left.backupDigest.empty());
    silentIdentification = identifications + 1;
    recalling.TryToConnect();
    EXPECT_TRUE(recalling.ConnectedSensor().empty()) << "a failed connect names no sensor";
    transfers.failing = {"download 0"};
    dialogs.confirmAnswers.push_back(1);
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, PathIn("again.dat")});
    MakeReady(1, 1);
    ASSERT_NE(recalling.RunUpdateSequence().outcome, ServiceOutcome::kSucceeded);

    const auto waiting = Journal();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_TRUE(waiting->NeedsRestore()) << FormatUpdateJournal(*waiting);
    EXPECT_EQ(waiting->identificationBefore, left.identificationBefore);
    EXPECT_EQ(waiting->archiveFile, left.archiveFile);
    EXPECT_EQ(waiting->backupDigest, left.backupDigest);

    // Back on the port and answering: the connect offers that backup.
    transfers.failing.clear();
    status.text.clear();
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(Said(std::string(kBackupIs) + left.archiveFile)) << status.text;
    EXPECT_TRUE(StatusEndsWith(std::string(kPressRestore))) << status.text;
}

// Another sensor on the port is updated as itself without a question, and the first
// sensor's backup keeps waiting for it: found by its identification on any port.
TEST_F(UpdateRecallTest, AnotherSensorsUpdateKeepsTheFirstSensorsBackupWaiting) {
    const UpdateJournal left = CutAtRestore();
    identification = "SENSOR 0815";
    recalling.TryToConnect();
    const auto asked = dialogs.confirms.size();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, PathIn("other.dat")});
    EXPECT_EQ(recalling.RunUpdateSequence().outcome, ServiceOutcome::kSucceeded) << status.text;
    EXPECT_EQ(dialogs.confirms.size(), asked) << "nothing of this sensor's was at stake";

    // The first sensor comes back on another port.
    identification = kIdentification;
    controls.comPort = 4;
    status.text.clear();
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(kWindow);
    EXPECT_TRUE(Said(std::string(kLastUpdateOfSensorStopped) + "COM3")) << status.text;
    EXPECT_TRUE(Said(std::string(kBackupIs) + left.archiveFile)) << status.text;
    EXPECT_EQ(paths.EepromBackupFile(), left.archiveFile) << "preset for one click";
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, left.archiveFile});
    EXPECT_EQ(recalling.Restore().outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(journals.PendingRestores().empty()) << "back in its sensor: done";
}

// New firmware that changes the version in the identification: the notice and the resume's
// refusal offer the way that writes the backup, and taking it clears the wait.
TEST_F(UpdateRecallTest, ASensorWhoseVersionChangedIsOfferedItsBackup) {
    identification = "SIM-SENSOR-4711-V2.05";
    const UpdateJournal left = CutAtRestore();
    identification = "SIM-SENSOR-4711-V2.06";
    constexpr std::string_view kWriteItAnyway = "RUN RESUME WITH OTHER SENSOR\n";
    UnfinishedUpdateAdvice advice = kWindow;
    advice.mayBeSameSensor = kWriteItAnyway;
    recalling.SetAdvice(advice);
    recalling.TryToConnect();
    recalling.RecallUnfinishedUpdate(advice);
    EXPECT_TRUE(StatusEndsWith(std::string(kWriteItAnyway))) << status.text;
    ASSERT_EQ(recalling.UnfinishedUpdate()->file, left.file);

    status.text.clear();
    EXPECT_NE(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(StatusEndsWith(std::string(kNothingRestored) + std::string(kWriteItAnyway)))
        << status.text;
    EXPECT_EQ(recalling.ResumeUpdate(left, true).outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(journals.PendingRestores().empty());
}

// A resume writes back what the update read: a backup file that another update replaced,
// with no archive copy left, is named and nothing is written.
TEST_F(UpdateRecallTest, AResumeWritesNothingFromAReplacedBackupFile) {
    const UpdateJournal left = CutAtRestore();
    fs::remove(left.archiveFile);
    testing::WriteBytes(left.backupFile, "9\t9\r\n9\t9\r\n");
    recalling.TryToConnect();
    journal.clear();
    status.text.clear();
    EXPECT_NE(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(Steps().empty()) << "nothing written";
    EXPECT_TRUE(Said(std::string(kBackupNoLongerHolds) + left.backupFile)) << status.text;
    EXPECT_TRUE(Said(std::string(kArchiveCopyIs) + left.archiveFile)) << status.text;
    EXPECT_TRUE(Journal()->NeedsRestore());

    // Its own words back in the file: they go in.
    testing::WriteBytes(left.backupFile, kBackupBytes);
    EXPECT_EQ(recalling.ResumeUpdate(left, false).outcome, ServiceOutcome::kSucceeded);
    ASSERT_FALSE(transfers.restoredOwn.empty());
    EXPECT_EQ(transfers.restoredOwn.back(), std::optional<std::string>(kBackupBytes));
}

// Nothing would remember an update whose state directory takes no file: it is refused
// before the sensor is touched, naming the folder.
TEST_F(UpdateRecallTest, NoJournalNoChange) {
    fs::create_directories(fs::path(StateDir()).parent_path());
    fs::remove_all(StateDir());
    testing::WriteBytes(StateDir(), "a file where the state folder belongs");
    MakeReady(1, 1);
    recalling.TryToConnect();
    journal.clear();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    EXPECT_NE(recalling.RunUpdateSequence().outcome, ServiceOutcome::kSucceeded);
    EXPECT_TRUE(Steps().empty()) << "nothing sent";
    EXPECT_TRUE(Said(std::string(kNothingRemembered) + StateDir())) << status.text;
    EXPECT_TRUE(Said(kUpdateNotStartedUnremembered));
}

// Every S-record file is checked before the first byte that changes the sensor: a refused
// new firmware file stops the update before the program memory goes in.
TEST_F(UpdateRecallTest, EveryFileIsCheckedBeforeTheFirstByte) {
    MakeReady(1, 1);
    transfers.refused = {"download 1"};
    recalling.TryToConnect();
    journal.clear();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, BackupFile()});
    EXPECT_EQ(recalling.RunUpdateSequence().failedStep, std::optional(UpdateStep::kNewFirmware));
    EXPECT_TRUE(Steps().empty()) << "no program memory, no backup";
    EXPECT_FALSE(Journal().has_value());
}

// An EEPROM that reads as one value throughout is no calibration: the update stops before the
// new firmware and names the newest archive copy of the sensor.
TEST_F(UpdateRecallTest, AnErasedEepromIsNeverTakenAsTheCalibration) {
    // A good update leaves its backup in the archive.
    ASSERT_EQ(RunUpdate(0).outcome, ServiceOutcome::kSucceeded);
    const std::string calibration = ArchiveFiles().front();
    transfers.backupMade = "65535\t65535\r\n65535\t65535\r\n";
    journal.clear();
    status.text.clear();
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, PathIn("erased.dat")});
    EXPECT_EQ(recalling.RunUpdateSequence().failedStep, std::optional(UpdateStep::kBackup));
    EXPECT_EQ(Steps(), (std::vector<std::string>{"backup"})) << "no new firmware";
    EXPECT_TRUE(Said(kNotACalibration)) << status.text;
    EXPECT_TRUE(Said(std::string(kNewestArchiveCopy) + calibration + ".\n" +
                     std::string(kPressRestoreCopy)))
        << status.text;
    const auto left = Journal();
    EXPECT_FALSE(left && left->NeedsRestore()) << "an erased image waits for no restore";
}

// Forgetting a sensor's waiting backup takes a question that names the sensor and the file.
TEST_F(UpdateRecallTest, TheWindowForgetsAWaitingBackupOnlyWhenAskedByName) {
    const UpdateJournal left = CutAtRestore();
    recalling.TryToConnect();
    for (const bool forget : {false, true}) {
        dialogs.confirmAnswers = {false, forget};
        recalling.RunUpdateSequence();
        ASSERT_GE(dialogs.confirms.size(), 2U);
        const std::string& asked = dialogs.confirms.back().second;
        EXPECT_NE(asked.find(left.identificationBefore), std::string::npos) << asked;
        EXPECT_NE(asked.find(left.archiveFile), std::string::npos) << asked;
        EXPECT_EQ(journals.PendingRestores().empty(), forget);
    }
    EXPECT_TRUE(fs::exists(left.archiveFile)) << "the copy stays in the archive";
}

}  // namespace
}  // namespace vantrel
