#include <string>
#include <utility>

#include "operations/operation_run.h"
#include "operations/operation_texts.h"
#include "platform/file_system.h"

namespace vantrel {

using namespace operation_texts;

ResumeRun::ResumeRun(SensorOperations& operations, const UpdateJournal& journal)
    : OperationRun(operations, ServiceOperation::kResume,
                   journal.NeedsRestore() ? UpdateStep::kRestore : UpdateStep::kReconnect),
      journal_(journal) {}

// Into a sensor that is not the journal's (with --other-sensor), the backup is written but
// stays pending for its own sensor; one whose identification differs only in the version is
// taken, once the technician said so, as that sensor after new firmware.
OperationResult ResumeRun::Run(bool otherSensor, std::string_view silentSensorAdvice) {
    bool reconnected = false;
    bool ok = BeginBusy() && MayResumeInto(otherSensor, silentSensorAdvice);
    const std::string& sensor = operations_.ConnectedSensor();
    const bool itsSensor = SameSensor(journal_, sensor) || MayBeSameSensor(journal_, sensor);
    if (ok && itsSensor) recall_.ContinueUpdate(journal_);
    if (ok && journal_.NeedsRestore()) {
        ok = RegularFileExists(journal_.projectFile);
        if (ok) {
            step_ = UpdateStep::kProject;
            ok = operations_.PresetProject(journal_.projectFile);
        } else {
            link_.Status().Append(std::string(kJournalProjectGone) + journal_.projectFile + "\n");
        }
        const ProjectSettingsRecord settings = project_.settings;
        if (ok) ok = MicrocontrollerAccepted(settings);
        if (ok) ok = RestoreJournalBackup(settings);
        if (ok && itsSensor) recall_.StepDone(UpdateStep::kRestore);
    }
    if (ok) {
        step_ = UpdateStep::kReconnect;
        link_.Status().Append(kBeforeReconnect);
        reconnected = operations_.Connect();
    }
    if (reconnected && journal_.lastStep < UpdateStep::kNewFirmware) {
        link_.Status().Append(kRestoredRunUpdateAgain);
    }
    if (reconnected && itsSensor) recall_.UpdateSucceeded();
    recall_.UpdateEnded();
    return EndBusy(reconnected);
}

// A sensor that did not identify itself is not taken for another one: it may wait in its
// boot loader, and only the update again brings it back.
bool ResumeRun::MayResumeInto(bool otherSensor, std::string_view silentSensorAdvice) {
    const std::string& sensor = operations_.ConnectedSensor();
    if (otherSensor || SameSensor(journal_, sensor)) return true;
    step_ = UpdateStep::kJournal;
    if (sensor.empty()) {
        link_.Status().Append(std::string(kNothingRestored) + std::string(kSensorSilent) +
                              AdviceFor(silentSensorAdvice, journal_));
        return false;
    }
    const UnfinishedUpdateAdvice& advice = operations_.advice_;
    const std::string_view next =
        MayBeSameSensor(journal_, sensor) ? advice.mayBeSameSensor : advice.otherSensor;
    link_.Status().Append(OtherSensorText(journal_, sensor) + std::string(kNothingRestored) +
                          AdviceFor(next, journal_));
    return false;
}

bool ResumeRun::RestoreJournalBackup(const ProjectSettingsRecord& settings) {
    backupFileUsed_ = true;
    step_ = UpdateStep::kRestore;
    std::string source;
    std::string problem;
    auto words = VerifiedBackupOf(journal_, source, problem);
    if (!words) {
        link_.Status().Append(problem);
        return false;
    }
    ownBackup_ = std::move(*words);
    return paths_.SetEepromBackupFile(source) && RestoreAt115200(settings, &ownBackup_);
}

}  // namespace vantrel
