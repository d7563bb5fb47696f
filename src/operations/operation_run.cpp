#include "operations/operation_run.h"

#include <algorithm>
#include <string>
#include <utility>

#include "files/backup_file.h"
#include "operations/failure_cause.h"
#include "operations/operation_texts.h"
#include "platform/baud_rates.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"

namespace vantrel {
namespace {

using namespace operation_texts;

void NoteLinkSettings(const Link& link, ServiceRecord& record) {
    record.port = link.Address().name;
    record.baudRate = static_cast<int>(BaudRateFor(link.BaudIndex()));
}

// "New firmware" for the step word "new firmware".
std::string StepLabel(UpdateStep step) {
    std::string label(UpdateStepWord(step));
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') {
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    }
    return label;
}

}  // namespace

OperationRun::OperationRun(SensorOperations& operations, ServiceOperation operation,
                           UpdateStep firstStep, std::string srecordFile)
    : operations_(operations),
      link_(operations.link_),
      project_(operations.project_),
      paths_(operations.paths_),
      dialogs_(operations.dialogs_),
      transfers_(operations.transfers_),
      controls_(operations.controls_),
      recall_(operations.recall_),
      step_(firstStep),
      recorder_(operations.recorder_),
      identificationBefore_(operations.sensorIdentification_),
      started_(operations.link_.TimeSource().Now()) {
    recorder_.BeginOperation();
    record_.operation = operation;
    record_.srecordFile = std::move(srecordFile);
    // An operation before the first connect (an update armed straight away) uses the port
    // and rate the selectors show.
    if (link_.Address().name.empty()) link_.Select(controls_.Port(), controls_.BaudIndex());
    NoteLinkSettings(link_, record_);
}

OperationResult OperationRun::Connect() {
    controls_.SetBusy(true);
    const bool identified = operations_.Connect();
    controls_.SetBusy(false);
    // The connect takes port and rate from the selectors: those are the ones it used.
    NoteLinkSettings(link_, record_);
    return Finish(identified);
}

// Each operation works from the project as it stood when the operation started: the
// editor can load or save a project while the operation lets events run.
OperationResult OperationRun::Backup() {
    if (!EnsureProjectReady()) return Finish(false);
    const ProjectSettingsRecord settings = project_.settings;
    const bool backupRuns =
        BeginBusy() && MicrocontrollerAccepted(settings) &&
        ChooseFileToWrite(AskForBackupFile(UpdateStep::kBackup), kBackupRefusals);
    return EndBusy(backupRuns && RunBackup(settings));
}

OperationResult OperationRun::Restore() {
    if (!EnsureProjectReady()) return Finish(false);
    const ProjectSettingsRecord settings = project_.settings;
    if (!BeginBusy() || !MicrocontrollerAccepted(settings)) return EndBusy(false);
    if (AskForBackupFile(UpdateStep::kRestore, true) != FileSelectResult::kExistingFileChosen) {
        link_.Status().Append(kNoExistingBackupFile);
        return EndBusy(false);
    }
    backupFileUsed_ = true;
    const auto journal = operations_.UnfinishedUpdate();
    std::optional<std::string> words;
    if (!MayRestoreInto(journal) || !WordsToRestore(journal, words)) return EndBusy(false);
    const bool restored = transfers_.RestoreEeprom(settings, words ? &*words : nullptr);
    // The sensor holds that backup again: a restore it waited for is done.
    if (restored && words) recall_.RestoreCompleted(operations_.ConnectedSensor(), *words);
    return EndBusy(restored);
}

// The backup of an unfinished update goes back only as that update read it; any other file
// is read once here, so that what is written is what is known to be done.
bool OperationRun::WordsToRestore(const std::optional<UpdateJournal>& journal,
                                  std::optional<std::string>& words) {
    const std::string& file = paths_.EepromBackupFile();
    if (journal && IsBackupOf(*journal, file)) {
        std::string source;
        std::string problem;
        words = VerifiedBackupOf(*journal, source, problem);
        if (!words) link_.Status().Append(problem);
        return words.has_value();
    }
    std::string text;
    if (ReadRegularFile(file, text, kMaxBackupFileBytes) == FileRead::kRead)
        words = std::move(text);
    return true;
}

bool OperationRun::MayRestoreInto(const std::optional<UpdateJournal>& journal) {
    const std::string& sensor = operations_.ConnectedSensor();
    if (!journal || !IsBackupOf(*journal, paths_.EepromBackupFile()) ||
        SameSensor(*journal, sensor)) {
        return true;
    }
    const std::string question =
        OtherSensorText(*journal, sensor) + std::string(kRestoreIntoOtherSensor);
    if (dialogs_.ConfirmPopup(std::string(kAttentionTitle), question)) return true;
    link_.Status().Append(kNothingRestored);
    return false;
}

OperationResult OperationRun::Download(int selector) {
    const ProjectSettingsRecord settings = project_.settings;
    const bool downloaded = BeginBusy() && Download(settings, selector, nullptr);
    return EndBusy(downloaded);
}

bool OperationRun::Download(const ProjectSettingsRecord& settings, int selector,
                            SensorStateListener* listener) {
    DownloadOutcome outcome = transfers_.DownloadFirmware(settings, selector, listener);
    if (outcome.records) records_ = outcome.records;
    return outcome.succeeded;
}

bool OperationRun::BeginBusy() {
    controls_.SetBusy(true);
    return !link_.StopRequested();
}

bool OperationRun::EnsureProjectReady() {
    if (project_.ready) return true;
    step_ = UpdateStep::kProject;
    return project_.SelectProjectFile();
}

// A project saved from the editor with such a number is still ready, with no pages: a
// backup would write a file of empty lines over a good one.
bool OperationRun::MicrocontrollerAccepted(const ProjectSettingsRecord& settings) {
    if (FindMicrocontroller(settings.microcontrollerNumber)) return true;
    step_ = UpdateStep::kProject;
    link_.Status().Append(std::string(kMicrocontrollerNotAccepted) +
                          std::to_string(settings.microcontrollerNumber) +
                          std::string(kNothingSent));
    return false;
}

// A chosen path that does not fit the path buffer counts as not chosen: nothing is ever
// written or read under a shortened name.
FileSelectResult OperationRun::AskForBackupFile(UpdateStep step, bool offerPreset) {
    step_ = step;
    const std::string& current = paths_.EepromBackupFile();
    const std::string& preset = operations_.presetBackupFile_;
    const bool offered = offerPreset && !preset.empty() && current == preset;
    // The archive's files are the tool's own: a new backup never starts out among them.
    const bool fromArchive = !offered && recall_.InArchive(current);
    const FileSelectRequest request{paths_.DialogFolderFor(fromArchive ? std::string() : current),
                                    offered ? current.substr(FolderOfPath(current).size())
                                            : std::string(kBackupFileDefaultName),
                                    std::string(kBackupFileFilter),
                                    std::string(kBackupFileDialogTitle)};
    std::string chosen = paths_.EepromBackupFile();
    const FileSelectResult result = dialogs_.FileSelectPopup(request, chosen);
    if (!FileWasChosen(result)) return result;
    if (chosen.size() > kMaxPathLength) return FileSelectResult::kNoFileChosen;
    paths_.SetEepromBackupFile(chosen);
    return result;
}

bool OperationRun::ChooseFileToWrite(FileSelectResult dialogResult,
                                     const BackupFileRefusals& texts) {
    if (!FileWasChosen(dialogResult)) {
        link_.Status().Append(texts.notChosen);
        return false;
    }
    if (dialogResult == FileSelectResult::kExistingFileChosen &&
        !dialogs_.ConfirmPopup(std::string(kAttentionTitle), std::string(kFileAlreadyExists))) {
        link_.Status().Append(texts.declined);
        return false;
    }
    backupWrite_ = dialogResult == FileSelectResult::kExistingFileChosen ? BackupWrite::kReplace
                                                                         : BackupWrite::kCreateNew;
    return BackupFileWritable(texts);
}

// The same checks as the write makes: the folder takes a new file, and a file that is to be
// replaced may be by this user (a read-only file is not, root or not).
bool OperationRun::BackupFileWritable(const BackupFileRefusals& texts) {
    const std::string& path = paths_.EepromBackupFile();
    std::string folder;
    if (const auto writable = BackupFolderWritable(path, folder); !writable) {
        link_.Status().Append(std::string(kBackupFolderNotWritable) + folder + " (" +
                              StatusReason(writable.Reason()) + ")" +
                              std::string(texts.unwritableEnd));
        return false;
    }
    if (backupWrite_ != BackupWrite::kReplace) return true;
    if (const auto replaceable = FileReplaceable(path); !replaceable) {
        link_.Status().Append(std::string(kBackupFileNotReplaceable) + path + " (" +
                              StatusReason(replaceable.Reason()) + ")" +
                              std::string(texts.unwritableEnd));
        return false;
    }
    return true;
}

bool OperationRun::RunBackup(const ProjectSettingsRecord& settings) {
    EnterStep(UpdateStep::kBackup);
    backupFileUsed_ = true;
    auto words = transfers_.BackupEeprom(settings, backupWrite_);
    if (!words) return false;
    ownBackup_ = std::move(*words);
    // The archive keeps what was read, not what the file may hold by now.
    archiveFile_ = recall_.ArchiveBackup(ownBackup_, operations_.sensorIdentification_);
    return true;
}

bool OperationRun::RestoreAt115200(const ProjectSettingsRecord& settings,
                                   const std::string* ownBackup) {
    EnterStep(UpdateStep::kRestore);
    link_.SelectBaudIndex(kBaudIndex115200);
    link_.OpenPort();
    return transfers_.RestoreEeprom(settings, ownBackup);
}

OperationResult OperationRun::EndBusy(bool succeeded) {
    controls_.SetBusy(false);
    return Finish(succeeded);
}

OperationResult OperationRun::IdentifyUnrecorded() { return ResultOf(operations_.Connect()); }

// After the record: an interrupted operation's closing words are its last.
OperationResult OperationRun::Finish(bool succeeded) {
    WriteRecord(OutcomeOf(succeeded));
    return ResultOf(succeeded);
}

ServiceOutcome OperationRun::OutcomeOf(bool succeeded) const {
    if (succeeded) return ServiceOutcome::kSucceeded;
    return StopRequested() ? ServiceOutcome::kInterrupted : ServiceOutcome::kFailed;
}

bool OperationRun::StopRequested() const {
    return link_.StopRequested() || recorder_.Interrupted();
}

OperationResult OperationRun::ResultOf(bool succeeded) const {
    OperationResult result;
    result.outcome = OutcomeOf(succeeded);
    if (!succeeded) result.failedStep = step_;
    result.portOpen = link_.IsOpen();
    result.stopRequested = StopRequested();
    result.identificationBefore = identificationBefore_;
    result.identificationAfter = operations_.sensorIdentification_;
    result.records = records_;
    if (result.outcome == ServiceOutcome::kFailed) {
        result.cause = FailureCause(recorder_.Appended());
    }
    result.lastText = recorder_.LastLine();
    result.signature = recorder_.LastRequiredSignature();
    result.unfinished = operations_.UnfinishedUpdate();
    result.restoreWaits = result.unfinished && result.unfinished->NeedsRestore() &&
                          SameSensor(*result.unfinished, operations_.ConnectedSensor());
    result.seconds = link_.TimeSource().Now() - started_;
    return result;
}

void OperationRun::WriteRecord(ServiceOutcome outcome) {
    record_.sensorIdentification = operations_.sensorIdentification_;
    if (record_.operation != ServiceOperation::kConnect && project_.ready) {
        record_.projectFile = paths_.ProjectFile();
    }
    if (backupFileUsed_) record_.backupFile = paths_.EepromBackupFile();
    record_.archiveFile = archiveFile_;
    record_.outcome = outcome;
    recorder_.Write(std::move(record_));
}

void OperationRun::EnterStep(UpdateStep step) {
    step_ = step;
    const auto place = std::find(sequence_.begin(), sequence_.end(), step);
    if (place == sequence_.end()) return;
    operations_.progress_.EnterStage(std::string(kStageStep) +
                                     std::to_string(place - sequence_.begin() + 1) +
                                     std::string(kStageOf) + std::to_string(sequence_.size()) +
                                     std::string(kDisplaySeparator) + StepLabel(step));
}

}  // namespace vantrel
