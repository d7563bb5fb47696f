// What the update panel does with the journals of updates that did not complete: told and
// preset at a connect, asked about before a restore or a new update, resumed from the
// command line.

#include <string>
#include <utility>

#include "operations/sensor_operations.h"
#include "platform/file_system.h"

namespace vantrel {

using namespace operation_texts;

void SensorOperations::JournalStep(UpdateStep step) {
    if (recall_ != nullptr) recall_->StepDone(step);
}

// Named as the operator chose the port, kept under the device it leads to.
JournalPort SensorOperations::PortOfJournal() const {
    const PortAddress port = PortInUse();
    return {port.name, port.key};
}

std::optional<UpdateJournal> SensorOperations::UnfinishedUpdate() const {
    if (recall_ == nullptr) return std::nullopt;
    const JournalPort port = PortOfJournal();
    auto portJournal = recall_->Unfinished(port);
    const std::string& sensor = ConnectedSensor();
    if (sensor.empty()) return portJournal;
    if (auto own = recall_->PendingRestoreOf(sensor)) return own;
    if (portJournal && SameSensor(*portJournal, sensor)) return portJournal;
    if (auto nearby = recall_->PendingRestoreOf(sensor, true)) return nearby;
    // Another sensor's journal is told where its update ran: not where a new device (a
    // pseudo-terminal's number given out again) now goes by the same key.
    if (portJournal && portJournal->port == port.name) return portJournal;
    return std::nullopt;
}

WaitingBackup SensorOperations::UpdateOverUnfinished(bool startAnew, bool otherSensor) const {
    using Whose = WaitingBackup::Whose;
    auto journal = UnfinishedUpdate();
    const std::string& sensor = ConnectedSensor();
    if (!journal || !journal->NeedsRestore() || sensor.empty()) return {};
    if (SameSensor(*journal, sensor)) return {Whose::kThisSensor, startAnew, std::move(journal)};
    if (MayBeSameSensor(*journal, sensor)) {
        return {Whose::kMaybeThisSensor, otherSensor, std::move(journal)};
    }
    return {Whose::kAnotherSensor, true, std::move(journal)};
}

bool SensorOperations::MayUpdateOverUnfinished(bool startAnew, bool otherSensor) {
    using Whose = WaitingBackup::Whose;
    const WaitingBackup waiting = UpdateOverUnfinished(startAnew, otherSensor);
    if (waiting.whose == Whose::kNone) return true;
    // Carried by this update: nothing to tell.
    if (waiting.updateGoesOn && waiting.whose != Whose::kAnotherSensor) return true;
    const UpdateJournal& journal = *waiting.journal;
    const std::string text = UnfinishedUpdateText(journal, PortOfJournal().device);
    if (waiting.whose == Whose::kThisSensor) {
        link_.Status().Append(text + AdviceFor(advice_.resumeFirst, journal));
        return false;
    }
    const std::string others = OtherSensorText(journal, ConnectedSensor());
    if (waiting.whose == Whose::kMaybeThisSensor) {
        link_.Status().Append(text + others + AdviceFor(advice_.mayBeSameSensor, journal));
        return false;
    }
    link_.Status().Append(text + others + std::string(kOtherSensorsBackupKept));
    return true;
}

void SensorOperations::SupersedeUnfinishedUpdate() {
    if (recall_ != nullptr) recall_->Supersede(PortOfJournal());
}

// An update started over one that stopped after its backup, on the same sensor: the EEPROM
// may already be the new firmware's, so reading it again would back up nothing of the
// sensor's own. The backup of the update before is written back instead.
// Another sensor than the unfinished update's (or one whose identification changed) gets
// that backup only when the technician says so; else it is backed up as its own, and the
// unfinished update's backup keeps waiting for its sensor.
bool SensorOperations::WritesBackUnfinishedBackup() {
    if (!startedOver_) return false;
    if (SameSensor(*startedOver_, ConnectedSensor())) return true;
    const std::string others = OtherSensorText(*startedOver_, ConnectedSensor());
    bool keep = otherSensorBackup_ == OtherSensorBackup::kWriteIt;
    if (otherSensorBackup_ == OtherSensorBackup::kAsk) {
        keep = dialogs_.ConfirmPopup(std::string(kAttentionTitle),
                                     others + std::string(kRestoreIntoOtherSensor));
    }
    if (!keep) link_.Status().Append(others + std::string(kUnfinishedBackupNotUsed));
    return keep;
}

bool SensorOperations::TakeUnfinishedBackup() {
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
    if (recall_ != nullptr) recall_->KeepBackupOf(*startedOver_);
    return true;
}

bool SensorOperations::PresetProject(const std::string& projectFile) {
    step_ = UpdateStep::kProject;
    project_.SelectProjectFile(ChoiceOfFile(projectFile, paths_));
    return project_.ready;
}

// Asked only where a backup waits for this sensor (or for one that may be it): another
// sensor's pending restore stays kept for that sensor whatever this update does, and a
// journal that protects no backup is merely set aside.
bool SensorOperations::MayStartOverUnfinished(StartOver startOver) {
    const auto journal = UnfinishedUpdate();
    if (!journal || !journal->NeedsRestore()) return true;
    const std::string& sensor = ConnectedSensor();
    if (!sensor.empty() && !SameSensor(*journal, sensor) && !MayBeSameSensor(*journal, sensor)) {
        return true;
    }
    const std::string question =
        UnfinishedUpdateText(*journal, PortOfJournal().device) + std::string(kStartOverUnfinished);
    if (startOver == StartOver::kAlreadySettled ||
        dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) {
        startedOver_ = journal;
        return true;
    }
    OfferToForget(*journal);
    link_.Status().Append(kUpdateNotStarted);
    return false;
}

void SensorOperations::OfferToForget(const UpdateJournal& journal) {
    const std::string source = RestoreSourceOf(journal);
    const std::string question = std::string(kForgetPendingLead) + journal.identificationBefore +
                                 std::string(kForgetPendingFile) + source +
                                 std::string(kForgetPendingEnd);
    if (recall_ == nullptr || !dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) {
        return;
    }
    recall_->ForgetPendingRestoresOf(journal.identificationBefore);
    link_.Status().Append(std::string(kPendingForgotten) + source + "\n");
}

bool SensorOperations::MayRestoreInto(const std::optional<UpdateJournal>& journal) {
    if (!journal || !IsBackupOf(*journal, paths_.EepromBackupFile()) ||
        SameSensor(*journal, ConnectedSensor())) {
        return true;
    }
    const std::string question =
        OtherSensorText(*journal, ConnectedSensor()) + std::string(kRestoreIntoOtherSensor);
    if (dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) return true;
    link_.Status().Append(kNothingRestored);
    return false;
}

// Ready for one click: the project for the geometry and page map, and the backup. Only
// once a run, and only for the sensor the update ran on: a connect must not undo what the
// technician chose since, nor offer one sensor's calibration to another.
void SensorOperations::PresetFromJournal(const UpdateJournal& journal) {
    if (presetDone_) return;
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

void SensorOperations::RecallUnfinishedUpdate(const UnfinishedUpdateAdvice& advice) {
    if (recall_ == nullptr) return;
    const auto journal = UnfinishedUpdate();
    if (!journal) return;
    const std::string& sensor = ConnectedSensor();
    const bool identified = lastResult_.outcome == ServiceOutcome::kSucceeded;
    const bool itsSensor = identified && SameSensor(*journal, sensor);
    const bool mayBeIt = identified && MayBeSameSensor(*journal, sensor);
    std::string text = UnfinishedUpdateText(*journal, PortOfJournal().device);
    if (identified && !itsSensor) text += OtherSensorText(*journal, sensor);
    std::string next = AdviceFor(advice.runAgain, *journal);
    if (journal->NeedsRestore()) {
        next = !identified ? std::string(kSensorSilent) + AdviceFor(advice.silentSensor, *journal)
               : itsSensor ? AdviceFor(advice.restore, *journal)
               : mayBeIt   ? AdviceFor(advice.mayBeSameSensor, *journal)
                           : AdviceFor(advice.otherSensor, *journal);
        if ((itsSensor || mayBeIt) && advice.preset) PresetFromJournal(*journal);
    } else if (journal->NeedsReconnectOnly()) {
        // Only the update's own sensor completes it: another one on the port says nothing of it.
        next = itsSensor || mayBeIt ? std::string(kCompletedByConnect)
                                    : AdviceFor(advice.reconnect, *journal);
    }
    link_.Status().Append(text + next);
    if (journal->NeedsReconnectOnly() && (itsSensor || mayBeIt)) recall_->Forget(PortOfJournal());
}

// A sensor that did not identify itself is not taken for another one: it may wait in its
// boot loader, and only the update again brings it back.
bool SensorOperations::MayResumeInto(const UpdateJournal& journal, bool otherSensor,
                                     std::string_view silentSensorAdvice) {
    if (otherSensor || SameSensor(journal, ConnectedSensor())) return true;
    step_ = UpdateStep::kJournal;
    if (ConnectedSensor().empty()) {
        link_.Status().Append(std::string(kNothingRestored) + std::string(kSensorSilent) +
                              AdviceFor(silentSensorAdvice, journal));
        return false;
    }
    const std::string_view advice =
        MayBeSameSensor(journal, ConnectedSensor()) ? advice_.mayBeSameSensor : advice_.otherSensor;
    link_.Status().Append(OtherSensorText(journal, ConnectedSensor()) +
                          std::string(kNothingRestored) + AdviceFor(advice, journal));
    return false;
}

// Into a sensor that is not the journal's (with --other-sensor), the backup is written but
// stays pending for its own sensor; one whose identification differs only in the version is
// taken, once the technician said so, as that sensor after new firmware.
OperationResult SensorOperations::ResumeUpdate(const UpdateJournal& journal, bool otherSensor,
                                               std::string_view silentSensorAdvice) {
    ServiceRecord record =
        BeginRecord(ServiceOperation::kResume,
                    journal.NeedsRestore() ? UpdateStep::kRestore : UpdateStep::kReconnect);
    bool reconnected = false;
    bool ok = BeginBusy() && MayResumeInto(journal, otherSensor, silentSensorAdvice);
    const bool itsSensor =
        SameSensor(journal, ConnectedSensor()) || MayBeSameSensor(journal, ConnectedSensor());
    if (ok && itsSensor && recall_ != nullptr) recall_->ContinueUpdate(journal);
    if (ok && journal.NeedsRestore()) {
        ok = RegularFileExists(journal.projectFile) && PresetProject(journal.projectFile);
        if (!ok && !RegularFileExists(journal.projectFile)) {
            link_.Status().Append(std::string(kJournalProjectGone) + journal.projectFile + "\n");
        }
        const ProjectSettingsRecord settings = project_.settings;
        if (ok) ok = MicrocontrollerAccepted(settings);
        if (ok) ok = RestoreJournalBackup(journal, settings);
        if (ok && itsSensor) JournalStep(UpdateStep::kRestore);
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
        if (reconnected && itsSensor) recall_->UpdateSucceeded();
        recall_->UpdateEnded();
    }
    controls_.SetBusy(false);
    return FinishRecord(std::move(record), reconnected);
}

bool SensorOperations::RestoreJournalBackup(const UpdateJournal& journal,
                                            const ProjectSettingsRecord& settings) {
    backupFileUsed_ = true;
    step_ = UpdateStep::kRestore;
    std::string source;
    std::string problem;
    auto words = VerifiedBackupOf(journal, source, problem);
    if (!words) {
        link_.Status().Append(problem);
        return false;
    }
    ownBackup_ = std::move(*words);
    return paths_.SetEepromBackupFile(source) && RestoreAt115200(settings, &ownBackup_);
}

}  // namespace vantrel
