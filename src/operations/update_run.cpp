#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "files/backup_file.h"
#include "files/sha256.h"
#include "operations/operation_run.h"
#include "operations/operation_texts.h"
#include "transfers/download.h"

namespace vantrel {
namespace {

using namespace operation_texts;

bool IsOn(std::int32_t projectSwitch) { return projectSwitch == 1; }

// The steps the armed update runs for the project, in order: the program memory goes
// first only when the EEPROM is backed up.
std::vector<UpdateStep> SequenceSteps(const ProjectSettingsRecord& settings) {
    const bool backup = IsOn(settings.createEepromBackup);
    std::vector<UpdateStep> steps;
    if (backup && IsOn(settings.programMemoryFirst)) steps.push_back(UpdateStep::kProgramMemory);
    if (backup) steps.push_back(UpdateStep::kBackup);
    steps.push_back(UpdateStep::kNewFirmware);
    if (backup) steps.push_back(UpdateStep::kRestore);
    steps.push_back(UpdateStep::kReconnect);
    return steps;
}

std::string SecondsText(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", std::max(seconds, 0.0));
    return std::string(text.data()) + std::string(kSecondsUnit);
}

// Journals the sensor's state as the download changes it, not once the download returns:
// the settle pause and the reopen after the new application started take seconds in which
// the tool may be killed.
class JournalingListener final : public SensorStateListener {
public:
    JournalingListener(UpdateRecall& recall, UpdateStep started)
        : recall_(recall), started_(started) {}
    void LeavingApplication() override { recall_.SensorChanged(); }
    void ApplicationStarted() override { recall_.StepDone(started_); }

private:
    UpdateRecall& recall_;
    UpdateStep started_;
};

}  // namespace

std::string UpdateVerdict(const OperationResult& result) {
    if (!result.failedStep) return std::string(kUpdateComplete) + SecondsText(result.seconds);
    std::string verdict = std::string(kUpdateFailedAt) +
                          std::string(UpdateStepWord(*result.failedStep)) +
                          std::string(kUpdateFailedAfter) + SecondsText(result.seconds);
    if (const auto& journal = result.unfinished) {
        if (journal->NeedsRestore()) verdict += kRestoreHint;
        if (journal->NeedsReconnectOnly()) verdict += kReconnectHint;
    }
    return verdict;
}

UpdateRun::UpdateRun(SensorOperations& operations, SensorOperations::OtherSensorBackup otherSensor)
    : OperationRun(operations, ServiceOperation::kUpdate, UpdateStep::kProject),
      otherSensor_(otherSensor) {}

// Until the sensor is touched, the update is at its checks of the project.
OperationResult UpdateRun::Run(SensorOperations::StartOver startOver) {
    const bool going = BeginBusy();
    controls_.SetArmColour(kArmedColour);
    const bool reconnected = going && RunArmedUpdate(startOver);
    controls_.SetArmColour(kIdleColour);
    return EndBusy(reconnected);
}

bool UpdateRun::RunArmedUpdate(SensorOperations::StartOver startOver) {
    if (!project_.ready) {
        link_.Status().Append(kNoFirmwareFileSpecified);
        return false;
    }
    const ProjectSettingsRecord settings = project_.settings;
    const bool backup = IsOn(settings.createEepromBackup);
    // Everything that can refuse the update is settled before the sensor is touched: a
    // refusal after the program-memory download would leave a half-updated sensor. Without
    // a backup no geometry is used, so any microcontroller number will do.
    const bool ready =
        (!backup || MicrocontrollerAccepted(settings)) && MayStartOverUnfinished(startOver) &&
        (!backup ||
         ChooseFileToWrite(AskForBackupFile(UpdateStep::kBackup), kUpdateSequenceRefusals)) &&
        PreflightUpdate(settings, backup);
    return ready && RunUpdateSteps(settings);
}

// Asked only where a backup waits for this sensor (or for one that may be it): another
// sensor's pending restore stays kept for that sensor whatever this update does, and a
// journal that protects no backup is merely set aside.
bool UpdateRun::MayStartOverUnfinished(SensorOperations::StartOver startOver) {
    const auto journal = operations_.UnfinishedUpdate();
    if (!journal || !journal->NeedsRestore()) return true;
    const std::string& sensor = operations_.ConnectedSensor();
    if (!sensor.empty() && !SameSensor(*journal, sensor) && !MayBeSameSensor(*journal, sensor)) {
        return true;
    }
    const std::string question =
        UnfinishedUpdateText(*journal, operations_.PortOfJournal().device) +
        std::string(kStartOverUnfinished);
    if (startOver == SensorOperations::StartOver::kAlreadySettled ||
        dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) {
        startedOver_ = journal;
        return true;
    }
    operations_.OfferToForget(*journal);
    link_.Status().Append(kUpdateNotStarted);
    return false;
}

bool UpdateRun::PreflightUpdate(const ProjectSettingsRecord& settings, bool backup) {
    step_ = UpdateStep::kJournal;
    if (!recall_.CanRemember(backup)) return false;
    if (backup && IsOn(settings.programMemoryFirst)) {
        step_ = UpdateStep::kProgramMemory;
        if (!transfers_.CheckFirmwareFile(settings, kProgramMemoryFile)) return false;
    }
    step_ = UpdateStep::kNewFirmware;
    return transfers_.CheckFirmwareFile(settings, kNewFirmwareFile);
}

// The journal of the update; over an unfinished update whose backup still waits, it carries
// that backup from its first line on, so that no way this update ends can lose it.
UpdateJournal UpdateRun::JournalOfUpdate(bool backup) const {
    const JournalPort port = operations_.PortOfJournal();
    UpdateJournal journal;
    journal.port = port.name;
    journal.device = port.device;
    journal.started = std::chrono::system_clock::now();
    journal.identificationBefore = operations_.ConnectedSensor();
    journal.projectFile = paths_.ProjectFile();
    if (backup) journal.backupFile = paths_.EepromBackupFile();
    if (!backup || !startedOver_) return journal;
    if (journal.identificationBefore.empty()) {
        journal.identificationBefore = startedOver_->identificationBefore;
    }
    journal.backupFile = startedOver_->backupFile;
    journal.archiveFile = startedOver_->archiveFile;
    journal.backupDigest = startedOver_->backupDigest;
    journal.lastStep = startedOver_->lastStep;
    return journal;
}

bool UpdateRun::RunUpdateSteps(const ProjectSettingsRecord& settings) {
    const bool backup = IsOn(settings.createEepromBackup);
    sequence_ = SequenceSteps(settings);
    recall_.BeginUpdate(JournalOfUpdate(backup));
    bool ok = true;
    if (IsOn(settings.programMemoryFirst) && backup) {
        ok = DownloadStep(kProgramMemoryDownload, settings, kProgramMemoryFile,
                          UpdateStep::kProgramMemory);
    }
    if (ok && backup) {
        ok = IdentifyBeforeBackup();
        if (ok)
            ok = WritesBackUnfinishedBackup() ? TakeUnfinishedBackup() : BackupOwnEeprom(settings);
        if (ok) recall_.StepDone(UpdateStep::kBackup);
    }
    if (ok) {
        ok = DownloadStep(kNewFirmwareDownload, settings, kNewFirmwareFile,
                          UpdateStep::kNewFirmware);
    }
    // The update writes back the words it read itself (or took over, checked): the backup
    // file may have been replaced meanwhile, by a second update given the same name.
    if (ok && backup) {
        ok = RestoreAt115200(settings, &ownBackup_);
        if (ok) recall_.StepDone(UpdateStep::kRestore);
    }
    bool reconnected = false;
    if (ok) {
        EnterStep(UpdateStep::kReconnect);
        link_.Status().Append(kBeforeReconnect);
        reconnected = operations_.Connect();
    }
    sequence_.clear();
    if (reconnected) recall_.UpdateSucceeded();
    recall_.UpdateEnded();
    return reconnected;
}

// From the backup on, the journal is what brings this sensor's EEPROM back, and a resume
// writes it only into the sensor it names. An update armed with no sensor identified (a
// sensor left in its boot loader) has no name for it yet; by now the sensor runs an
// application again and can say who it is. A sensor that cannot would fail the backup too.
bool UpdateRun::IdentifyBeforeBackup() {
    if (!operations_.ConnectedSensor().empty()) return true;
    EnterStep(UpdateStep::kBackup);
    if (!operations_.IdentifySensor()) return false;
    recall_.NoteSensor(operations_.SensorIdentification());
    return true;
}

// An update started over one that stopped after its backup, on the same sensor: the EEPROM
// may already be the new firmware's, so reading it again would back up nothing of the
// sensor's own. The backup of the update before is written back instead.
// Another sensor than the unfinished update's (or one whose identification changed) gets
// that backup only when the technician says so; else it is backed up as its own, and the
// unfinished update's backup keeps waiting for its sensor.
bool UpdateRun::WritesBackUnfinishedBackup() {
    if (!startedOver_) return false;
    const std::string& sensor = operations_.ConnectedSensor();
    if (SameSensor(*startedOver_, sensor)) return true;
    const std::string others = OtherSensorText(*startedOver_, sensor);
    using OtherSensorBackup = SensorOperations::OtherSensorBackup;
    bool keep = otherSensor_ == OtherSensorBackup::kWriteIt;
    if (otherSensor_ == OtherSensorBackup::kAsk) {
        keep = dialogs_.ConfirmPopup(std::string(kAttentionTitle),
                                     others + std::string(kRestoreIntoOtherSensor));
    }
    if (!keep) link_.Status().Append(others + std::string(kUnfinishedBackupNotUsed));
    return keep;
}

bool UpdateRun::TakeUnfinishedBackup() {
    EnterStep(UpdateStep::kBackup);
    backupFileUsed_ = true;
    std::string source;
    std::string problem;
    auto words = VerifiedBackupOf(*startedOver_, source, problem);
    if (!words || !paths_.SetEepromBackupFile(source)) {
        link_.Status().Append(words ? std::string(kUnfinishedBackupGone) + source + "\n" : problem);
        return false;
    }
    ownBackup_ = std::move(*words);
    controls_.ShowEepromTransferFile(source);
    link_.Status().Append(std::string(kUnfinishedBackupKept) + source + "\n");
    archiveFile_ = startedOver_->archiveFile;
    recall_.KeepBackupOf(*startedOver_);
    return true;
}

// The update goes on to the new firmware, which erases the EEPROM, only with a backup that is
// kept beyond this run and holds a calibration.
bool UpdateRun::BackupOwnEeprom(const ProjectSettingsRecord& settings) {
    if (!RunBackup(settings) || !BackupIsCalibration()) return false;
    if (archiveFile_.empty()) {
        link_.Status().Append(kUpdateStopsUnarchived);
        return false;
    }
    recall_.NoteBackup(paths_.EepromBackupFile(), archiveFile_, Sha256Hex(ownBackup_));
    return true;
}

bool UpdateRun::BackupIsCalibration() {
    if (!BackupTextLooksErased(ownBackup_)) return true;
    std::string text = std::string(kNotACalibration) + std::string(kUpdateStopsErased);
    const auto copy = recall_.NewestArchiveCopyOf(operations_.ConnectedSensor(), archiveFile_);
    if (copy) {
        text += std::string(kNewestArchiveCopy) + *copy + ".\n" +
                AdviceFor(operations_.advice_.restoreCopy, paths_.ProjectFile(), {}, *copy);
    } else {
        text += kNoArchiveCopyOfSensor;
    }
    link_.Status().Append(text);
    return false;
}

bool UpdateRun::DownloadStep(std::string_view announcement, const ProjectSettingsRecord& settings,
                             int selector, UpdateStep step) {
    EnterStep(step);
    link_.Status().Append(announcement);
    JournalingListener listener(recall_, step);
    return Download(settings, selector, &listener);
}

}  // namespace vantrel
