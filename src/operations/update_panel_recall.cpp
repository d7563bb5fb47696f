// What the update panel does with the journals of updates that did not complete: told and
// preset at a connect, asked about before a restore or a new update, resumed from the
// command line.

#include <string>
#include <utility>

#include "operations/update_panel.h"
#include "platform/file_system.h"

namespace vantrel {

using namespace operation_texts;

void UpdatePanel::JournalStep(UpdateStep step) {
    if (recall_ != nullptr) recall_->StepDone(step);
}

// Named as the operator chose the port, kept under the device it leads to.
JournalPort UpdatePanel::PortOfJournal() const {
    const PortAddress port = PortInUse();
    return {port.name, port.key};
}

std::optional<UpdateJournal> UpdatePanel::UnfinishedUpdate() const {
    if (recall_ == nullptr) return std::nullopt;
    return recall_->Unfinished(PortOfJournal());
}

void UpdatePanel::SupersedeUnfinishedUpdate() {
    if (recall_ != nullptr) recall_->Supersede(PortOfJournal());
}

// An update started over one that stopped after its backup, on the same sensor: the EEPROM
// may already be the new firmware's, so reading it again would back up nothing of the
// sensor's own. The backup of the update before is written back instead.
// Another sensor than the unfinished update's (or one whose identification changed) gets
// that backup only when the technician says so; else it is backed up as its own.
bool UpdatePanel::KeepsUnfinishedBackup() {
    if (!startedOver_) return false;
    if (SameSensor(*startedOver_, sensorIdentification_)) return true;
    const std::string others = OtherSensorText(*startedOver_, sensorIdentification_);
    bool keep = otherSensorBackup_ == OtherSensorBackup::kWriteIt;
    if (otherSensorBackup_ == OtherSensorBackup::kAsk) {
        keep = dialogs_.ConfirmPopup(std::string(kAttentionTitle),
                                     others + std::string(kRestoreIntoOtherSensor));
    }
    if (!keep) link_.Status().Append(others + std::string(kUnfinishedBackupNotUsed));
    return keep;
}

bool UpdatePanel::KeepUnfinishedBackup() {
    EnterStep(UpdateStep::kBackup);
    backupFileUsed_ = true;
    const std::string source = RestoreSourceOf(*startedOver_);
    if (!RegularFileExists(source) || !paths_.SetEepromBackupFile(source)) {
        link_.Status().Append(std::string(kUnfinishedBackupGone) + source + "\n");
        return false;
    }
    controls_.ShowEepromTransferFile(source);
    link_.Status().Append(std::string(kUnfinishedBackupKept) + source + "\n");
    archiveFile_ = startedOver_->archiveFile;
    if (recall_ != nullptr) recall_->KeepBackupOf(*startedOver_);
    return true;
}

bool UpdatePanel::PresetProject(const std::string& projectFile) {
    step_ = UpdateStep::kProject;
    project_.SelectProjectFile(ChoiceOfFile(projectFile, paths_));
    return project_.ready;
}

bool UpdatePanel::MayStartOverUnfinished(StartOver startOver) {
    const auto journal = UnfinishedUpdate();
    if (!journal) return true;
    const std::string question = UnfinishedUpdateText(*journal) + std::string(kStartOverUnfinished);
    if (startOver == StartOver::kAlreadySettled ||
        dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) {
        if (journal->NeedsRestore()) startedOver_ = journal;
        return true;
    }
    link_.Status().Append(kUpdateNotStarted);
    return false;
}

bool UpdatePanel::MayRestoreInto(const std::optional<UpdateJournal>& journal) {
    if (!journal || !IsBackupOf(*journal, paths_.EepromBackupFile()) ||
        SameSensor(*journal, sensorIdentification_)) {
        return true;
    }
    const std::string question =
        OtherSensorText(*journal, sensorIdentification_) + std::string(kRestoreIntoOtherSensor);
    if (dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) return true;
    link_.Status().Append(kNothingRestored);
    return false;
}

// Ready for one click: the project for the geometry and page map, and the backup. Only
// once a run, and only for the sensor the update ran on: a connect must not undo what the
// technician chose since, nor offer one sensor's calibration to another.
void UpdatePanel::PresetFromJournal(const UpdateJournal& journal) {
    if (presetDone_ || !SameSensor(journal, sensorIdentification_)) return;
    presetDone_ = true;
    if (!RegularFileExists(journal.projectFile)) {
        link_.Status().Append(std::string(kJournalProjectGone) + journal.projectFile + "\n");
        return;
    }
    PresetProject(journal.projectFile);
    presetBackupFile_ = RestoreSourceOf(journal);
    paths_.SetEepromBackupFile(presetBackupFile_);
    controls_.ShowEepromTransferFile(paths_.EepromBackupFile());
}

void UpdatePanel::RecallUnfinishedUpdate(const UnfinishedUpdateAdvice& advice) {
    if (recall_ == nullptr) return;
    const JournalPort port = PortOfJournal();
    const auto journal = recall_->Unfinished(port);
    if (!journal) return;
    const bool identified = lastResult_.outcome == ServiceOutcome::kSucceeded;
    std::string next(advice.runAgain);
    if (journal->NeedsRestore()) {
        next = identified ? std::string(advice.restore)
                          : std::string(kSensorSilent) + std::string(advice.silentSensor);
    } else if (journal->NeedsReconnectOnly()) {
        next = identified ? kCompletedByConnect : advice.reconnect;
    }
    if (journal->NeedsRestore() && identified && advice.preset) PresetFromJournal(*journal);
    std::string text = UnfinishedUpdateText(*journal);
    if (identified && !SameSensor(*journal, sensorIdentification_)) {
        text += OtherSensorText(*journal, sensorIdentification_);
    }
    link_.Status().Append(text + next);
    if (journal->NeedsReconnectOnly() && identified) recall_->Forget(port);
}

// A sensor that did not identify itself is not taken for another one: it may wait in its
// boot loader, and only the update again brings it back.
bool UpdatePanel::MayResumeInto(const UpdateJournal& journal, bool otherSensor,
                                std::string_view silentSensorAdvice) {
    if (otherSensor || SameSensor(journal, sensorIdentification_)) return true;
    step_ = UpdateStep::kJournal;
    if (sensorIdentification_.empty()) {
        link_.Status().Append(std::string(kNothingRestored) + std::string(kSensorSilent) +
                              std::string(silentSensorAdvice));
        return false;
    }
    link_.Status().Append(OtherSensorText(journal, sensorIdentification_) +
                          std::string(kNothingRestored));
    return false;
}

OperationResult UpdatePanel::ResumeUpdate(const UpdateJournal& journal, bool otherSensor,
                                          std::string_view silentSensorAdvice) {
    ServiceRecord record =
        BeginRecord(ServiceOperation::kResume,
                    journal.NeedsRestore() ? UpdateStep::kRestore : UpdateStep::kReconnect);
    bool reconnected = false;
    bool ok = BeginBusy() && MayResumeInto(journal, otherSensor, silentSensorAdvice);
    if (ok && recall_ != nullptr) recall_->ContinueUpdate(journal);
    if (ok && journal.NeedsRestore()) {
        ok = RegularFileExists(journal.projectFile) && PresetProject(journal.projectFile);
        if (!ok && !RegularFileExists(journal.projectFile)) {
            link_.Status().Append(std::string(kJournalProjectGone) + journal.projectFile + "\n");
        }
        const ProjectSettingsRecord settings = project_.settings;
        if (ok) ok = MicrocontrollerAccepted(settings);
        if (ok) {
            backupFileUsed_ = true;
            step_ = UpdateStep::kRestore;
            ok = paths_.SetEepromBackupFile(RestoreSourceOf(journal)) &&
                 RestoreAt115200(settings, nullptr);
        }
        if (ok) JournalStep(UpdateStep::kRestore);
    }
    if (ok) {
        step_ = UpdateStep::kReconnect;
        link_.Status().Append(kBeforeReconnect);
        reconnected = Connect();
    }
    if (reconnected && journal.lastStep < UpdateStep::kNewFirmware) {
        link_.Status().Append(kRestoredRunUpdateAgain);
    }
    if (recall_ != nullptr) {
        if (reconnected) recall_->UpdateSucceeded();
        recall_->UpdateEnded();
    }
    controls_.SetBusy(false);
    return FinishRecord(std::move(record), reconnected);
}

}  // namespace vantrel
