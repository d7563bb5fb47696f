#pragma once
// One call of a sensor operation: the step it is at, what it touched, and the service
// record it leaves; it ends in the OperationResult that tells all of it. What outlives the
// call (the sensor on the port, a preset from a journal) stays in SensorOperations.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operations/sensor_operations.h"

namespace vantrel {

class OperationRun {
public:
    OperationRun(SensorOperations& operations, ServiceOperation operation, UpdateStep firstStep,
                 std::string srecordFile = {});
    OperationRun(const OperationRun&) = delete;
    OperationRun& operator=(const OperationRun&) = delete;

    OperationResult Connect();
    OperationResult Backup();
    OperationResult Restore();
    OperationResult Download(int selector);
    // The connect's identification request alone, with no block in the service log: a dry
    // run changes nothing.
    OperationResult IdentifyUnrecorded();

protected:
    // Dims the busy set; false when a stop was requested, and the operation does nothing.
    bool BeginBusy();
    // The EEPROM buttons need the project's geometry; they choose a project only when none
    // is ready, with the busy set still undimmed.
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
    bool RunBackup(const ProjectSettingsRecord& settings);
    // The restore of an update always runs at 115200 bit/s; the selector keeps what it shows.
    bool RestoreAt115200(const ProjectSettingsRecord& settings, const std::string* ownBackup);
    // One download; its stream's records become the operation's.
    bool Download(const ProjectSettingsRecord& settings, int selector,
                  SensorStateListener* listener);
    // The operation has reached the step; within the armed update the progress display
    // names it and its place.
    void EnterStep(UpdateStep step);
    // Ends the record and gives what the operation did; EndBusy restores the busy set first.
    OperationResult Finish(bool succeeded);
    OperationResult EndBusy(bool succeeded);

    SensorOperations& operations_;
    Link& link_;
    ProjectFiles& project_;
    CurrentPaths& paths_;
    Dialogs& dialogs_;
    Transfers& transfers_;
    OperationControls& controls_;
    UpdateRecall& recall_;

    UpdateStep step_;
    std::vector<UpdateStep> sequence_;  // of the armed update; empty for the others
    bool backupFileUsed_ = false;
    std::string archiveFile_;  // of the backup this operation wrote
    std::string ownBackup_;    // the backup text this operation read or took over
    BackupWrite backupWrite_ = BackupWrite::kCreateNew;  // as the backup-file dialog chose

private:
    // False, with the refusal appended, when the backup file could not then be written.
    bool BackupFileWritable(const operation_texts::BackupFileRefusals& texts);
    // What a restore of the chosen file writes: an unfinished update's backup only as that
    // update read it (false, with the reason appended, when no file holds that any more).
    bool WordsToRestore(const std::optional<UpdateJournal>& journal,
                        std::optional<std::string>& words);
    // Whether a restore of the file may go into the connected sensor: asks when the file is
    // an unfinished update's backup and the sensor is not that update's.
    bool MayRestoreInto(const std::optional<UpdateJournal>& journal);
    void WriteRecord(ServiceOutcome outcome);
    bool StopRequested() const;
    ServiceOutcome OutcomeOf(bool succeeded) const;
    // Everything the operation did, read once its record (if any) is written.
    OperationResult ResultOf(bool succeeded) const;

    ServiceRecorder& recorder_;
    ServiceRecord record_;
    std::string identificationBefore_;
    double started_ = 0.0;
    std::optional<DownloadRecords> records_;  // of the last download stream that began
};

// The armed update: its checks, then program memory, backup, new firmware, restore and
// reconnect as the project asks, journalled as it goes.
class UpdateRun final : public OperationRun {
public:
    UpdateRun(SensorOperations& operations, SensorOperations::OtherSensorBackup otherSensor);
    OperationResult Run(SensorOperations::StartOver startOver);

private:
    // The update sequence from its checks on; true when the reconnect identified the sensor.
    bool RunArmedUpdate(SensorOperations::StartOver startOver);
    // Whether an update may start on the port: asks over an unfinished one.
    bool MayStartOverUnfinished(SensorOperations::StartOver startOver);
    // Before the first byte that changes the sensor: something will remember the update, and
    // every S-record file it downloads passes the download's own check.
    bool PreflightUpdate(const ProjectSettingsRecord& settings, bool backup);
    UpdateJournal JournalOfUpdate(bool backup) const;
    // The steps after the checks; true when the reconnect identified the sensor.
    bool RunUpdateSteps(const ProjectSettingsRecord& settings);
    bool IdentifyBeforeBackup();
    // Whether the update writes back the unfinished update's backup instead of reading one.
    bool WritesBackUnfinishedBackup();
    // Takes the unfinished update's backup, checked against what that update read, as this
    // update's.
    bool TakeUnfinishedBackup();
    // The update's backup read from the sensor, kept in the archive, and no erased image.
    bool BackupOwnEeprom(const ProjectSettingsRecord& settings);
    // False, with the text appended, for a backup whose words are all the same: the EEPROM
    // may already be erased, and the sensor's calibration is then in the archive, not there.
    bool BackupIsCalibration();
    bool DownloadStep(std::string_view announcement, const ProjectSettingsRecord& settings,
                      int selector, UpdateStep step);

    SensorOperations::OtherSensorBackup otherSensor_;
    // The journal of the unfinished update this one was started over, when that journal
    // still needed its restore.
    std::optional<UpdateJournal> startedOver_;
};

// An unfinished update finished from its journal: its restore when it needs one, then the
// reconnect.
class ResumeRun final : public OperationRun {
public:
    ResumeRun(SensorOperations& operations, const UpdateJournal& journal);
    OperationResult Run(bool otherSensor, std::string_view silentSensorAdvice);

private:
    // Whether the resume may go on with the connected sensor: refuses, with the reason
    // appended, a sensor other than the journal's unless otherSensor allows it.
    bool MayResumeInto(bool otherSensor, std::string_view silentSensorAdvice);
    // The journal's backup, checked against what its update read, at 115200 bit/s.
    bool RestoreJournalBackup(const ProjectSettingsRecord& settings);

    const UpdateJournal& journal_;
};

}  // namespace vantrel
