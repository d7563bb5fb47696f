#include "operations/sensor_operations.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "files/backup_file.h"
#include "files/sha256.h"
#include "link/port_channel.h"
#include "operations/failure_cause.h"
#include "operations/operation_texts.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"
#include "transfers/download.h"

namespace vantrel {
namespace {

using namespace operation_texts;

bool IsOn(std::int32_t projectSwitch) { return projectSwitch == 1; }

void NoteLinkSettings(const Link& link, ServiceRecord& record) {
    record.port = link.Address().name;
    record.baudRate = static_cast<int>(BaudRateFor(link.BaudIndex()));
}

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

// "New firmware" for the step word "new firmware".
std::string StepLabel(UpdateStep step) {
    std::string label(UpdateStepWord(step));
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') {
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    }
    return label;
}

std::string SecondsText(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", std::max(seconds, 0.0));
    return std::string(text.data()) + std::string(kSecondsUnit);
}

}  // namespace

OperationResult SensorOperations::TryToConnect() {
    ServiceRecord record = BeginRecord(ServiceOperation::kConnect, UpdateStep::kConnect);
    controls_.SetBusy(true);
    const bool identified = Connect();
    controls_.SetBusy(false);
    // The connect takes port and rate from the selectors: those are the ones it used.
    NoteLinkSettings(link_, record);
    return FinishRecord(std::move(record), identified);
}

PortAddress SensorOperations::PortInUse() const {
    return link_.Address().name.empty() ? controls_.Port() : link_.Address();
}

bool SensorOperations::Connect() {
    const auto identification = link_.Connect(controls_);
    sensorIdentified_ = identification.has_value();
    if (identification) sensorIdentification_ = *identification;
    return sensorIdentified_;
}

const std::string& SensorOperations::ConnectedSensor() const {
    static const std::string kNone;
    return sensorIdentified_ ? sensorIdentification_ : kNone;
}

// The EEPROM buttons need the project's geometry; they choose a project only when none is
// ready, with the busy set still undimmed.
bool SensorOperations::EnsureProjectReady() {
    if (!project_.ready) {
        step_ = UpdateStep::kProject;
        project_.SelectProjectFile();
    }
    return project_.ready;
}

// Each operation works from the project as it stood when the operation started: the
// editor can load or save a project while the operation lets events run.
OperationResult SensorOperations::Backup() {
    ServiceRecord record = BeginRecord(ServiceOperation::kBackup, UpdateStep::kBackup);
    bool backedUp = false;
    if (EnsureProjectReady()) {
        const ProjectSettingsRecord settings = project_.settings;
        const bool backupRuns =
            BeginBusy() && MicrocontrollerAccepted(settings) &&
            ChooseFileToWrite(AskForBackupFile(UpdateStep::kBackup), kBackupRefusals);
        if (backupRuns) backedUp = RunBackup(settings);
        controls_.SetBusy(false);
    }
    return FinishRecord(std::move(record), backedUp);
}

OperationResult SensorOperations::Restore() {
    ServiceRecord record = BeginRecord(ServiceOperation::kRestore, UpdateStep::kRestore);
    bool restored = false;
    if (EnsureProjectReady()) {
        const ProjectSettingsRecord settings = project_.settings;
        if (BeginBusy() && MicrocontrollerAccepted(settings)) {
            bool restoring = AskForBackupFile(UpdateStep::kRestore, true) ==
                             FileSelectResult::kExistingFileChosen;
            if (restoring) {
                backupFileUsed_ = true;
                const auto journal = UnfinishedUpdate();
                std::optional<std::string> words;
                restoring = MayRestoreInto(journal) && WordsToRestore(journal, words);
                if (restoring) restored = transfers_.RestoreEeprom(settings, words ? &*words : nullptr);
                // The sensor holds that backup again: a restore it waited for is done.
                if (restored && words && recall_ != nullptr) {
                    recall_->RestoreCompleted(ConnectedSensor(), *words);
                }
            } else {
                link_.Status().Append(kNoExistingBackupFile);
            }
        }
        controls_.SetBusy(false);
    }
    return FinishRecord(std::move(record), restored);
}

// The backup of an unfinished update goes back only as that update read it; any other file
// is read once here, so that what is written is what is known to be done.
bool SensorOperations::WordsToRestore(const std::optional<UpdateJournal>& journal,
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
    if (ReadRegularFile(file, text, kMaxBackupFileBytes) == FileRead::kRead) words = std::move(text);
    return true;
}

void SensorOperations::ReadProjectFile() {
    step_ = UpdateStep::kProject;
    if (BeginBusy()) project_.SelectProjectFile();
    if (project_.ready && !link_.StopRequested()) {
        link_.Status().Append("\n" + project_.settings.comment + "\n" + std::string(kFileReadOk));
    }
    controls_.SetBusy(false);
}

// Until the sensor is touched, the update is at its checks of the project.
OperationResult SensorOperations::RunUpdateSequence(StartOver startOver, OtherSensorBackup otherSensor) {
    otherSensorBackup_ = otherSensor;
    const double start = link_.TimeSource().Now();
    ServiceRecord record = BeginRecord(ServiceOperation::kUpdate, UpdateStep::kProject);
    const bool going = BeginBusy();
    controls_.SetArmColour(kArmedColour);
    const bool reconnected = going && RunArmedUpdate(startOver);
    controls_.SetArmColour(kIdleColour);
    controls_.SetBusy(false);
    const OperationResult result = FinishRecord(std::move(record), reconnected);
    if (progress_ != nullptr) {
        progress_->ShowVerdict(UpdateVerdict(result, link_.TimeSource().Now() - start));
    }
    return result;
}

std::string SensorOperations::UpdateVerdict(const OperationResult& result, double seconds) const {
    if (!result.failedStep) return std::string(kUpdateComplete) + SecondsText(seconds);
    std::string verdict = std::string(kUpdateFailedAt) +
                          std::string(UpdateStepWord(*result.failedStep)) +
                          std::string(kUpdateFailedAfter) + SecondsText(seconds);
    if (const auto& journal = result.unfinished) {
        if (journal->NeedsRestore()) verdict += kRestoreHint;
        if (journal->NeedsReconnectOnly()) verdict += kReconnectHint;
    }
    return verdict;
}

void SensorOperations::EnterStep(UpdateStep step) {
    step_ = step;
    const auto place = std::find(sequence_.begin(), sequence_.end(), step);
    if (progress_ == nullptr || place == sequence_.end()) return;
    progress_->EnterStage(std::string(kStageStep) + std::to_string(place - sequence_.begin() + 1) +
                          std::string(kStageOf) + std::to_string(sequence_.size()) +
                          std::string(kDisplaySeparator) + StepLabel(step));
}

bool SensorOperations::RunArmedUpdate(StartOver startOver) {
    if (!project_.ready) {
        link_.Status().Append(kNoFirmwareFileSpecified);
        return false;
    }
    const ProjectSettingsRecord settings = project_.settings;
    const bool backup = IsOn(settings.createEepromBackup);
    // Everything that can refuse the update is settled before the sensor is touched: a
    // refusal after the program-memory download would leave a half-updated sensor. Without
    // a backup no geometry is used, so any microcontroller number will do.
    startedOver_.reset();
    const bool ready =
        (!backup || MicrocontrollerAccepted(settings)) && MayStartOverUnfinished(startOver) &&
        (!backup ||
         ChooseFileToWrite(AskForBackupFile(UpdateStep::kBackup), kUpdateSequenceRefusals)) &&
        PreflightUpdate(settings, backup);
    return ready && RunUpdateSteps(settings);
}

bool SensorOperations::PreflightUpdate(const ProjectSettingsRecord& settings, bool backup) {
    step_ = UpdateStep::kJournal;
    if (recall_ != nullptr && !recall_->CanRemember(backup)) return false;
    if (backup && IsOn(settings.programMemoryFirst)) {
        step_ = UpdateStep::kProgramMemory;
        if (!transfers_.CheckFirmwareFile(settings, kProgramMemoryFile)) return false;
    }
    step_ = UpdateStep::kNewFirmware;
    return transfers_.CheckFirmwareFile(settings, kNewFirmwareFile);
}

// The journal of the update; over an unfinished update whose backup still waits, it carries
// that backup from its first line on, so that no way this update ends can lose it.
UpdateJournal SensorOperations::JournalOfUpdate(bool backup) const {
    const JournalPort port = PortOfJournal();
    UpdateJournal journal;
    journal.port = port.name;
    journal.device = port.device;
    journal.started = std::chrono::system_clock::now();
    journal.identificationBefore = ConnectedSensor();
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

bool SensorOperations::RunUpdateSteps(const ProjectSettingsRecord& settings) {
    const bool backup = IsOn(settings.createEepromBackup);
    ownBackup_.clear();
    sequence_ = SequenceSteps(settings);
    if (recall_ != nullptr) recall_->BeginUpdate(JournalOfUpdate(backup));
    bool ok = true;
    if (IsOn(settings.programMemoryFirst) && backup) {
        ok = DownloadStep(kProgramMemoryDownload, settings, kProgramMemoryFile,
                          UpdateStep::kProgramMemory);
    }
    if (ok && backup) {
        ok = IdentifyBeforeBackup();
        if (ok) ok = WritesBackUnfinishedBackup() ? TakeUnfinishedBackup() : BackupOwnEeprom(settings);
        if (ok) JournalStep(UpdateStep::kBackup);
    }
    if (ok) {
        ok = DownloadStep(kNewFirmwareDownload, settings, kNewFirmwareFile,
                          UpdateStep::kNewFirmware);
    }
    // The update writes back the words it read itself (or took over, checked): the backup
    // file may have been replaced meanwhile, by a second update given the same name.
    if (ok && backup) {
        ok = RestoreAt115200(settings, &ownBackup_);
        if (ok) JournalStep(UpdateStep::kRestore);
    }
    bool reconnected = false;
    if (ok) {
        EnterStep(UpdateStep::kReconnect);
        link_.Status().Append(kBeforeReconnect);
        reconnected = Connect();
    }
    sequence_.clear();
    if (recall_ != nullptr) {
        if (reconnected) recall_->UpdateSucceeded();
        recall_->UpdateEnded();
    }
    return reconnected;
}

// The update goes on to the new firmware, which erases the EEPROM, only with a backup that is
// kept beyond this run and holds a calibration.
bool SensorOperations::BackupOwnEeprom(const ProjectSettingsRecord& settings) {
    if (!RunBackup(settings) || !BackupIsCalibration()) return false;
    if (recall_ == nullptr) return true;
    if (archiveFile_.empty()) {
        link_.Status().Append(kUpdateStopsUnarchived);
        return false;
    }
    recall_->NoteBackup(paths_.EepromBackupFile(), archiveFile_, Sha256Hex(ownBackup_));
    return true;
}

bool SensorOperations::BackupIsCalibration() {
    if (!BackupTextLooksErased(ownBackup_)) return true;
    std::string text = std::string(kNotACalibration) + std::string(kUpdateStopsErased);
    const auto copy = recall_ != nullptr
                          ? recall_->NewestArchiveCopyOf(ConnectedSensor(), archiveFile_)
                          : std::nullopt;
    if (copy) {
        text += std::string(kNewestArchiveCopy) + *copy + ".\n" +
                AdviceFor(advice_.restoreCopy, paths_.ProjectFile(), {}, *copy);
    } else {
        text += kNoArchiveCopyOfSensor;
    }
    link_.Status().Append(text);
    return false;
}

// From the backup on, the journal is what brings this sensor's EEPROM back, and a resume
// writes it only into the sensor it names. An update armed with no sensor identified (a
// sensor left in its boot loader) has no name for it yet; by now the sensor runs an
// application again and can say who it is. A sensor that cannot would fail the backup too.
bool SensorOperations::IdentifyBeforeBackup() {
    if (recall_ == nullptr || !ConnectedSensor().empty()) return true;
    EnterStep(UpdateStep::kBackup);
    const auto identification = link_.Identify();
    if (!identification) return false;
    sensorIdentification_ = *identification;
    sensorIdentified_ = true;
    recall_->NoteSensor(sensorIdentification_);
    return true;
}

// The restore of an update always runs at 115200 bit/s; the selector keeps what it shows.
bool SensorOperations::RestoreAt115200(const ProjectSettingsRecord& settings,
                                  const std::string* ownBackup) {
    EnterStep(UpdateStep::kRestore);
    link_.SelectBaudIndex(kBaudIndex115200);
    link_.OpenPort();
    return transfers_.RestoreEeprom(settings, ownBackup);
}

OperationResult SensorOperations::DownloadFirmware(int selector) {
    const ProjectSettingsRecord settings = project_.settings;
    ServiceRecord record = BeginRecord(ServiceOperation::kDownload, UpdateStep::kDownload,
                                       SrecordPathOf(settings, selector));
    bool downloaded = false;
    if (BeginBusy()) {
        downloadRan_ = true;
        downloaded = transfers_.DownloadFirmware(settings, selector, nullptr);
    }
    controls_.SetBusy(false);
    return FinishRecord(std::move(record), downloaded);
}

// An operation's first event point: a stop requested there ends it before it began.
bool SensorOperations::BeginBusy() {
    controls_.SetBusy(true);
    return !link_.StopRequested();
}

ServiceRecord SensorOperations::BeginRecord(ServiceOperation operation, UpdateStep firstStep,
                                       std::string srecordFile) {
    if (recorder_ != nullptr) recorder_->BeginOperation();
    step_ = firstStep;
    identificationBefore_ = sensorIdentification_;
    downloadRan_ = false;
    backupFileUsed_ = false;
    archiveFile_.clear();
    ServiceRecord record;
    record.operation = operation;
    record.srecordFile = std::move(srecordFile);
    // An operation before the first connect (an update armed straight away) uses the port
    // and rate the selectors show.
    if (link_.Address().name.empty()) link_.Select(controls_.Port(), controls_.BaudIndex());
    NoteLinkSettings(link_, record);
    return record;
}

OperationResult SensorOperations::FinishRecord(ServiceRecord record, bool succeeded) {
    const bool interrupted =
        link_.StopRequested() || (recorder_ != nullptr && recorder_->Interrupted());
    const ServiceOutcome outcome = succeeded     ? ServiceOutcome::kSucceeded
                                   : interrupted ? ServiceOutcome::kInterrupted
                                                 : ServiceOutcome::kFailed;
    OperationResult result;
    result.outcome = outcome;
    if (!succeeded) result.failedStep = step_;
    result.portOpen = link_.IsOpen();
    result.stopRequested = interrupted;
    result.identificationBefore = identificationBefore_;
    result.identificationAfter = sensorIdentification_;
    if (downloadRan_) result.records = transfers_.LastDownloadRecords();
    WriteRecord(std::move(record), outcome);
    // After the record: an interrupted operation's closing words are its last.
    if (recorder_ != nullptr) {
        if (outcome == ServiceOutcome::kFailed) result.cause = FailureCause(recorder_->Appended());
        result.lastText = recorder_->LastLine();
        result.signature = recorder_->LastRequiredSignature();
    }
    result.unfinished = UnfinishedUpdate();
    result.restoreWaits = result.unfinished && result.unfinished->NeedsRestore() &&
                          SameSensor(*result.unfinished, ConnectedSensor());
    lastResult_ = result;
    return result;
}

void SensorOperations::WriteRecord(ServiceRecord record, ServiceOutcome outcome) {
    if (recorder_ == nullptr) return;
    record.sensorIdentification = sensorIdentification_;
    if (record.operation != ServiceOperation::kConnect && project_.ready) {
        record.projectFile = paths_.ProjectFile();
    }
    if (backupFileUsed_) record.backupFile = paths_.EepromBackupFile();
    record.archiveFile = archiveFile_;
    record.outcome = outcome;
    recorder_->Write(std::move(record));
}

void SensorOperations::Disarm() { transfers_.DisarmDownload(); }

namespace {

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

bool SensorOperations::DownloadStep(std::string_view announcement, const ProjectSettingsRecord& settings,
                               int selector, UpdateStep step) {
    EnterStep(step);
    downloadRan_ = true;
    link_.Status().Append(announcement);
    if (recall_ == nullptr) return transfers_.DownloadFirmware(settings, selector, nullptr);
    JournalingListener listener(*recall_, step);
    return transfers_.DownloadFirmware(settings, selector, &listener);
}

// A project saved from the editor with such a number is still ready, with no pages: a
// backup would write a file of empty lines over a good one.
bool SensorOperations::MicrocontrollerAccepted(const ProjectSettingsRecord& settings) {
    if (FindMicrocontroller(settings.microcontrollerNumber)) return true;
    step_ = UpdateStep::kProject;
    link_.Status().Append(std::string(kMicrocontrollerNotAccepted) +
                          std::to_string(settings.microcontrollerNumber) +
                          std::string(kNothingSent));
    return false;
}

// A chosen path that does not fit the path buffer counts as not chosen: nothing is ever
// written or read under a shortened name.
FileSelectResult SensorOperations::AskForBackupFile(UpdateStep step, bool offerPreset) {
    step_ = step;
    const std::string& current = paths_.EepromBackupFile();
    const bool preset = offerPreset && !presetBackupFile_.empty() && current == presetBackupFile_;
    // The archive's files are the tool's own: a new backup never starts out among them.
    const bool fromArchive = !preset && recall_ != nullptr && recall_->InArchive(current);
    const FileSelectRequest request{
        paths_.DialogFolderFor(fromArchive ? std::string() : current),
        preset ? current.substr(FolderOfPath(current).size()) : std::string(kBackupFileDefaultName),
        std::string(kBackupFileFilter), std::string(kBackupFileDialogTitle)};
    std::string chosen = paths_.EepromBackupFile();
    const FileSelectResult result = dialogs_.FileSelectPopup(request, chosen);
    if (!FileWasChosen(result)) return result;
    if (chosen.size() > kMaxPathLength) return FileSelectResult::kNoFileChosen;
    paths_.SetEepromBackupFile(chosen);
    return result;
}

bool SensorOperations::ChooseFileToWrite(FileSelectResult dialogResult,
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
bool SensorOperations::BackupFileWritable(const BackupFileRefusals& texts) {
    const std::string& path = paths_.EepromBackupFile();
    std::string folder;
    std::string reason;
    if (!TellReason(BackupFolderWritable(path, folder), reason)) {
        link_.Status().Append(std::string(kBackupFolderNotWritable) + folder + " (" +
                              StatusReason(reason) + ")" + std::string(texts.unwritableEnd));
        return false;
    }
    if (backupWrite_ != BackupWrite::kReplace) return true;
    if (!TellReason(FileReplaceable(path), reason)) {
        link_.Status().Append(std::string(kBackupFileNotReplaceable) + path + " (" +
                              StatusReason(reason) + ")" + std::string(texts.unwritableEnd));
        return false;
    }
    return true;
}

bool SensorOperations::RunBackup(const ProjectSettingsRecord& settings) {
    EnterStep(UpdateStep::kBackup);
    backupFileUsed_ = true;
    if (!transfers_.BackupEeprom(settings, backupWrite_, &ownBackup_)) return false;
    // The archive keeps what was read, not what the file may hold by now.
    if (recall_ != nullptr)
        archiveFile_ = recall_->ArchiveBackup(ownBackup_, sensorIdentification_);
    return true;
}

}  // namespace vantrel
