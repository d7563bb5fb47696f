// What the operations do with the journals of updates that did not complete, outside any one
// run: told and preset at a connect, asked about before an update on the command line.

#include <string>
#include <utility>

#include "operations/sensor_operations.h"
#include "platform/file_system.h"

namespace vantrel {

using namespace operation_texts;

// Named as the operator chose the port, kept under the device it leads to.
JournalPort SensorOperations::PortOfJournal() const {
    const PortAddress port = PortInUse();
    return {port.name, port.key};
}

std::optional<UpdateJournal> SensorOperations::UnfinishedUpdate() const {
    const JournalPort port = PortOfJournal();
    auto portJournal = recall_.Unfinished(port);
    const std::string& sensor = ConnectedSensor();
    if (sensor.empty()) return portJournal;
    if (auto own = recall_.PendingRestoreOf(sensor)) return own;
    if (portJournal && SameSensor(*portJournal, sensor)) return portJournal;
    if (auto nearby = recall_.PendingRestoreOf(sensor, true)) return nearby;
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

void SensorOperations::SupersedeUnfinishedUpdate() { recall_.Supersede(PortOfJournal()); }

bool SensorOperations::PresetProject(const std::string& projectFile) {
    return project_.SelectProjectFile(ChoiceOfFile(projectFile, paths_));
}

void SensorOperations::OfferToForget(const UpdateJournal& journal) {
    const std::string source = RestoreSourceOf(journal);
    const std::string question = std::string(kForgetPendingLead) + journal.identificationBefore +
                                 std::string(kForgetPendingFile) + source +
                                 std::string(kForgetPendingEnd);
    if (!dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) return;
    recall_.ForgetPendingRestoresOf(journal.identificationBefore);
    link_.Status().Append(std::string(kPendingForgotten) + source + "\n");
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
    const auto journal = UnfinishedUpdate();
    if (!journal) return;
    const std::string& sensor = ConnectedSensor();
    const bool identified = sensorIdentified_;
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
    if (journal->NeedsReconnectOnly() && (itsSensor || mayBeIt)) recall_.Forget(PortOfJournal());
}

}  // namespace vantrel
