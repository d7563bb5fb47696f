#pragma once
// What the buttons of the update panel do, and the armed update sequence, free of any
// toolkit: a window's callbacks and a command line run the same logic.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/backup_file.h"
#include "files/current_paths.h"
#include "link/link.h"
#include "operations/operation_result.h"
#include "operations/operation_texts.h"
#include "operations/project_files.h"
#include "operations/service_recorder.h"
#include "operations/update_recall.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The controls of the update panel that the operations read or change.
class OperationControls : public LinkControls, public TransferFileDisplay {
public:
    // Dims (on) or restores (off) the busy set, then lets pending events run once.
    virtual void SetBusy(bool on) = 0;
    virtual void SetArmColour(std::uint32_t rgb) = 0;
};

// Whose backup waits where an update would run over the unfinished update that concerns the
// connected sensor, and whether the update goes on over it.
struct WaitingBackup {
    enum class Whose { kNone, kThisSensor, kMaybeThisSensor, kAnotherSensor };
    Whose whose = Whose::kNone;
    bool updateGoesOn = true;
    std::optional<UpdateJournal> journal;
};

class SensorOperations {
public:
    // With a recorder, each of the five operations below leaves one block in the service
    // log. The recorder must also be the status window of the link and of the project
    // files, so that it sees what the operations append. The progress display (when given)
    // shows the armed update's step and its verdict.
    SensorOperations(Link& link, ProjectFiles& project, CurrentPaths& paths, Dialogs& dialogs,
                     Transfers& transfers, OperationControls& controls,
                     ServiceRecorder* recorder = nullptr, UpdateRecall* recall = nullptr,
                     Progress* progress = nullptr)
        : link_(link),
          project_(project),
          paths_(paths),
          dialogs_(dialogs),
          transfers_(transfers),
          controls_(controls),
          recorder_(recorder),
          recall_(recall),
          progress_(progress) {}

    // Each recorded operation gives what happened; LastResult() keeps it.
    OperationResult TryToConnect();
    OperationResult Backup();
    OperationResult Restore();
    void ReadProjectFile();
    // Over an unfinished update of the port, the window asks whether to start over; the
    // command line has settled that before (kAlreadySettled).
    enum class StartOver { kAsk, kAlreadySettled };
    // When the sensor turns out not to be the unfinished update's, the window asks whether
    // that update's backup goes into it; the command line has its answer from its options.
    enum class OtherSensorBackup { kAsk, kWriteIt, kReadItsOwn };
    OperationResult RunUpdateSequence(StartOver startOver = StartOver::kAsk,
                                      OtherSensorBackup otherSensor = OtherSensorBackup::kAsk);
    void Disarm();
    // After a connect: tells of an update on the connected port that did not complete, as
    // its journal has it, with the front end's advice; a journal that lacked only the
    // reconnect is completed by a connect that identified the sensor.
    void RecallUnfinishedUpdate(const UnfinishedUpdateAdvice& advice);
    // Finishes an update from its journal: the restore from its backup at 115200 bit/s when
    // the journal needs one, then the reconnect. Succeeded when the sensor identified itself
    // at the end. A sensor other than the journal's is refused (at the journal step), and the
    // journal kept, unless otherSensor allows it.
    OperationResult ResumeUpdate(const UpdateJournal& journal, bool otherSensor,
                                 std::string_view silentSensorAdvice = {});
    // The unfinished update that concerns the connected sensor: its own pending restore,
    // found on any port; else the port's journal when it names this sensor; else a pending
    // restore of a sensor whose identification differs only in its version; else the port's
    // journal of another sensor, where it was written under this port's name; for a sensor
    // that did not identify itself, the port's journal.
    std::optional<UpdateJournal> UnfinishedUpdate() const;
    // What the front end advises, used where an operation has something to advise outside a
    // connect (an update that read an erased EEPROM). The texts must outlive the panel.
    void SetAdvice(const UnfinishedUpdateAdvice& advice) { advice_ = advice; }
    // Sets the selected port's journal aside: an update starts anew over it.
    void SupersedeUnfinishedUpdate();
    // Where an update is told its answers beforehand (the command line), whether it may run
    // over the unfinished update that concerns the connected sensor. Only a backup that
    // waits stops it: this sensor's, unless startAnew (the update then carries it); one of
    // a sensor whose identification differs only in the version, unless otherSensor.
    // Another sensor's is said to stay kept. A refusal is appended with the advice.
    bool MayUpdateOverUnfinished(bool startAnew, bool otherSensor);
    // The same rule as a value, appending nothing: what a dry run tells.
    WaitingBackup UpdateOverUnfinished(bool startAnew, bool otherSensor) const;
    // The selected port as the journals know it.
    JournalPort PortOfJournal() const;
    // The port the link selected last; before the first connect, the selectors' port.
    PortAddress PortInUse() const;
    // One firmware download on its own, outside the update sequence.
    OperationResult DownloadFirmware(int selector);

    // The text the sensor last identified itself with; empty before the first connect.
    const std::string& SensorIdentification() const { return sensorIdentification_; }
    // The identification of the sensor on the port now: empty when the last connect failed,
    // since the sensor may have been swapped since the one before.
    const std::string& ConnectedSensor() const;
    // What the last of the recorded operations above did; its outcome is its record's.
    const OperationResult& LastResult() const { return lastResult_; }
    ServiceOutcome LastOutcome() const { return lastResult_.outcome; }

    // A dry run's connect: the identification request alone, and no block in the service
    // log, since a dry run changes nothing. Its result tells the unfinished update too.
    OperationResult IdentifyWithoutRecord();

private:
    // The link's connect, keeping the identification; true when the sensor identified itself.
    bool Connect();
    // Dims the busy set; false when a stop was requested, and the operation does nothing.
    bool BeginBusy();
    // firstStep: the step the operation is at until it reaches another.
    ServiceRecord BeginRecord(ServiceOperation operation, UpdateStep firstStep,
                              std::string srecordFile = {});
    OperationResult FinishRecord(ServiceRecord record, bool succeeded);
    void WriteRecord(ServiceRecord record, ServiceOutcome outcome);

    bool EnsureProjectReady();
    // False, with the refusal appended, for a project without EEPROM geometry.
    bool MicrocontrollerAccepted(const ProjectSettingsRecord& settings);
    // The backup-file dialog of the step; with offerPreset, a backup file preset from a
    // journal is the dialog's default name.
    FileSelectResult AskForBackupFile(UpdateStep step, bool offerPreset = false);
    // True when a backup may be written into the chosen file; otherwise appends the
    // caller's refusal.
    bool ChooseFileToWrite(FileSelectResult dialogResult,
                           const operation_texts::BackupFileRefusals& texts);
    // False, with the refusal appended, when the backup file could not then be written.
    bool BackupFileWritable(const operation_texts::BackupFileRefusals& texts);
    bool RunBackup(const ProjectSettingsRecord& settings);
    // The update's backup read from the sensor, kept in the archive, and no erased image.
    bool BackupOwnEeprom(const ProjectSettingsRecord& settings);
    UpdateJournal JournalOfUpdate(bool backup) const;
    // What a restore of the chosen file writes: an unfinished update's backup only as that
    // update read it (false, with the reason appended, when no file holds that any more).
    bool WordsToRestore(const std::optional<UpdateJournal>& journal,
                        std::optional<std::string>& words);
    // The update sequence from its checks on; true when the reconnect identified the sensor.
    bool RunArmedUpdate(StartOver startOver);
    // The update sequence's steps after the checks; true when the reconnect identified the
    // sensor.
    bool RunUpdateSteps(const ProjectSettingsRecord& settings);
    bool IdentifyBeforeBackup();
    // The operation has reached the step; within the armed update the progress display
    // names it and its place.
    void EnterStep(UpdateStep step);
    // The armed update's verdict, as the progress display shows it.
    std::string UpdateVerdict(const OperationResult& result, double seconds) const;
    // listener: the step the journal records when the new application starts.
    bool DownloadStep(std::string_view announcement, const ProjectSettingsRecord& settings,
                      int selector, UpdateStep step);
    void JournalStep(UpdateStep step);
    // Whether an update may start on the port: asks over an unfinished one.
    bool MayStartOverUnfinished(StartOver startOver);
    // Whether a restore of the file may go into the connected sensor: asks when the file is
    // an unfinished update's backup and the sensor is not that update's.
    bool MayRestoreInto(const std::optional<UpdateJournal>& journal);
    // Whether a resume may go on with the connected sensor: refuses, with the reason
    // appended, a sensor other than the journal's unless otherSensor allows it.
    bool MayResumeInto(const UpdateJournal& journal, bool otherSensor,
                       std::string_view silentSensorAdvice);
    // Whether the update writes back the unfinished update's backup instead of reading one.
    bool WritesBackUnfinishedBackup();
    // Takes the unfinished update's backup, checked against what that update read, as this
    // update's.
    bool TakeUnfinishedBackup();
    // Before the first byte that changes the sensor: something will remember the update, and
    // every S-record file it downloads passes the download's own check.
    bool PreflightUpdate(const ProjectSettingsRecord& settings, bool backup);
    // False, with the text appended, for a backup whose words are all the same: the EEPROM
    // may already be erased, and the sensor's calibration is then in the archive, not there.
    bool BackupIsCalibration();
    // The window's explicit act: a question that names the sensor and the backup.
    void OfferToForget(const UpdateJournal& journal);
    void PresetFromJournal(const UpdateJournal& journal);
    // Loads the project file as the current project, as the selection would after a choice.
    bool PresetProject(const std::string& projectFile);
    bool RestoreAt115200(const ProjectSettingsRecord& settings, const std::string* ownBackup);
    // The journal's backup, checked against what its update read, at 115200 bit/s.
    bool RestoreJournalBackup(const UpdateJournal& journal, const ProjectSettingsRecord& settings);

    Link& link_;
    ProjectFiles& project_;
    CurrentPaths& paths_;
    Dialogs& dialogs_;
    Transfers& transfers_;
    OperationControls& controls_;
    ServiceRecorder* recorder_;
    UpdateRecall* recall_;
    Progress* progress_;
    std::vector<UpdateStep> sequence_;  // the steps of the armed update running now
    std::string sensorIdentification_;  // the last identified, named in the service log
    bool sensorIdentified_ = false;     // by the last connect: the sensor on the port now
    std::string archiveFile_;           // of the backup the operation running now wrote
    std::string ownBackup_;             // the backup text the update running now wrote
    // The journal of the unfinished update the running one was started over, when that
    // journal still needed its restore.
    std::optional<UpdateJournal> startedOver_;
    OtherSensorBackup otherSensorBackup_ = OtherSensorBackup::kAsk;
    BackupWrite backupWrite_ = BackupWrite::kCreateNew;  // as the backup-file dialog chose
    std::string presetBackupFile_;                       // from the journal of an unfinished update
    bool presetDone_ = false;                            // once per run of the program
    bool backupFileUsed_ = false;                        // by the operation running now
    UpdateStep step_ = UpdateStep::kConnect;             // of the operation running now
    std::string identificationBefore_;                   // as the operation running now began
    bool downloadRan_ = false;                           // in the operation running now
    OperationResult lastResult_;
    UnfinishedUpdateAdvice advice_;
};

}  // namespace vantrel
