#include "operations/update_panel.h"

#include <chrono>
#include <string>
#include <utility>

#include "files/file_system.h"
#include "link/port_channel.h"
#include "operations/operation_texts.h"
#include "platform/system_reason.h"
#include "transfers/backup_file.h"
#include "transfers/download.h"

namespace vantrel {
namespace {

using namespace operation_texts;

bool IsOn(std::int32_t projectSwitch) { return projectSwitch == 1; }

void NoteLinkSettings(const Link& link, ServiceRecord& record) {
    record.comPort = link.LinkSettings.portNumber;
    record.baudRate = static_cast<int>(BaudRateFor(link.LinkSettings.baudIndex));
}

}  // namespace

void UpdatePanel::TryToConnect() {
    ServiceRecord record = BeginRecord(ServiceOperation::kConnect);
    controls_.SetBusy(1);
    const bool identified = Connect();
    controls_.SetBusy(0);
    // The connect takes port and rate from the selectors: those are the ones it used.
    NoteLinkSettings(link_, record);
    FinishRecord(std::move(record), identified);
}

bool UpdatePanel::Connect() { return link_.Connect(controls_, &sensorIdentification_); }

// The EEPROM buttons need the project's geometry; they choose a project only when none is
// ready, with the busy set still undimmed.
bool UpdatePanel::EnsureProjectReady() {
    if (project_.ProjectReady != 1) project_.SelectProjectFile();
    return project_.ProjectReady == 1;
}

// Each operation works from the project as it stood when the operation started: the
// editor can load or save a project while the operation lets events run.
bool UpdatePanel::Backup() {
    ServiceRecord record = BeginRecord(ServiceOperation::kBackup);
    bool backupRan = false;
    bool backedUp = false;
    if (EnsureProjectReady()) {
        const ProjectSettingsRecord settings = project_.ProjectSettings;
        backupRan = BeginBusy() && MicrocontrollerAccepted(settings) &&
                    ChooseFileToWrite(AskForBackupFile(), kBackupRefusals);
        if (backupRan) backedUp = RunBackup(settings);
        controls_.SetBusy(0);
    }
    FinishRecord(std::move(record), backedUp);
    return backupRan;
}

bool UpdatePanel::Restore() {
    ServiceRecord record = BeginRecord(ServiceOperation::kRestore);
    bool restoring = false;
    bool restored = false;
    if (EnsureProjectReady()) {
        const ProjectSettingsRecord settings = project_.ProjectSettings;
        if (BeginBusy() && MicrocontrollerAccepted(settings)) {
            restoring = AskForBackupFile(true) == kExistingFileChosen;
            if (restoring) {
                backupFileUsed_ = true;
                const auto journal = UnfinishedUpdate();
                restoring = MayRestoreInto(journal);
                if (restoring) restored = transfers_.RestoreEeprom(settings, nullptr);
                // The unfinished update's sensor holds a backup again.
                const bool itsSensor = journal && (SameSensor(*journal, sensorIdentification_) ||
                                                   IsBackupOf(*journal, paths_.EepromBackupFile()));
                if (restored && itsSensor) recall_->Forget(PortOfJournal());
            } else {
                link_.Status().Append(kNoExistingBackupFile);
            }
        }
        controls_.SetBusy(0);
    }
    FinishRecord(std::move(record), restored);
    return restoring;
}

void UpdatePanel::ReadProjectFile() {
    if (BeginBusy()) project_.SelectProjectFile();
    if (project_.ProjectReady == 1 && !link_.StopRequested()) {
        link_.Status().Append("\n" + project_.ProjectSettings.comment + "\n" +
                              std::string(kFileReadOk));
    }
    controls_.SetBusy(0);
}

void UpdatePanel::RunUpdateSequence() {
    ServiceRecord record = BeginRecord(ServiceOperation::kUpdate);
    const bool going = BeginBusy();
    controls_.SetArmColour(kArmedColour);
    const bool reconnected = going && RunArmedUpdate();
    controls_.SetArmColour(kIdleColour);
    controls_.SetBusy(0);
    FinishRecord(std::move(record), reconnected);
}

bool UpdatePanel::RunArmedUpdate() {
    if (project_.ProjectReady != 1) {
        link_.Status().Append(kNoFirmwareFileSpecified);
        return false;
    }
    const ProjectSettingsRecord settings = project_.ProjectSettings;
    const bool backup = IsOn(settings.createEepromBackup);
    // The backup file is settled before the sensor is touched: a refusal after the
    // program-memory download would leave a half-updated sensor. Without a backup no
    // geometry is used, so any microcontroller number will do.
    const bool ready =
        (!backup || MicrocontrollerAccepted(settings)) && MayStartOverUnfinished() &&
        (!backup || ChooseFileToWrite(AskForBackupFile(), kUpdateSequenceRefusals));
    return ready && RunUpdateSteps(settings);
}

bool UpdatePanel::RunUpdateSteps(const ProjectSettingsRecord& settings) {
    const bool backup = IsOn(settings.createEepromBackup);
    ownBackup_.clear();
    if (recall_ != nullptr) {
        const JournalPort port = PortOfJournal();
        recall_->BeginUpdate({port.name,
                              port.device,
                              std::chrono::system_clock::now(),
                              sensorIdentification_,
                              paths_.ProjectFile(),
                              backup ? paths_.EepromBackupFile() : std::string(),
                              {},
                              UpdateStep::kStarted});
    }
    bool ok = true;
    if (IsOn(settings.programMemoryFirst) && backup) {
        ok = DownloadStep(kProgramMemoryDownload, settings, kProgramMemoryFile,
                          UpdateStep::kProgramMemory);
    }
    if (ok && backup) {
        ok = RunBackup(settings);
        if (ok && recall_ != nullptr) recall_->NoteArchive(archiveFile_);
        if (ok) JournalStep(UpdateStep::kBackup);
    }
    if (ok) {
        ok = DownloadStep(kNewFirmwareDownload, settings, kNewFirmwareFile,
                          UpdateStep::kNewFirmware);
    }
    // The update writes back the words it read itself: the backup file may have been
    // replaced meanwhile, by a second update given the same name.
    if (ok && backup) {
        ok = RestoreAt115200(settings, &ownBackup_);
        if (ok) JournalStep(UpdateStep::kRestore);
    }
    bool reconnected = false;
    if (ok) {
        link_.Status().Append(kBeforeReconnect);
        reconnected = Connect();
    }
    if (recall_ != nullptr) {
        if (reconnected) recall_->UpdateSucceeded();
        recall_->UpdateEnded();
    }
    return reconnected;
}

// The restore of an update always runs at 115200 bit/s; the selector keeps what it shows.
bool UpdatePanel::RestoreAt115200(const ProjectSettingsRecord& settings,
                                  const std::string* ownBackup) {
    link_.LinkSettings.baudIndex = kBaudIndex115200;
    link_.OpenPort();
    return transfers_.RestoreEeprom(settings, ownBackup);
}

bool UpdatePanel::DownloadFirmware(int selector) {
    const ProjectSettingsRecord settings = project_.ProjectSettings;
    ServiceRecord record =
        BeginRecord(ServiceOperation::kDownload, SrecordPathOf(settings, selector));
    const bool downloaded = BeginBusy() && transfers_.DownloadFirmware(settings, selector, nullptr);
    controls_.SetBusy(0);
    FinishRecord(std::move(record), downloaded);
    return downloaded;
}

// An operation's first event point: a stop requested there ends it before it began.
bool UpdatePanel::BeginBusy() {
    controls_.SetBusy(1);
    return !link_.StopRequested();
}

ServiceRecord UpdatePanel::BeginRecord(ServiceOperation operation, std::string srecordFile) {
    if (recorder_ != nullptr) recorder_->BeginOperation();
    backupFileUsed_ = false;
    archiveFile_.clear();
    ServiceRecord record;
    record.operation = operation;
    record.srecordFile = std::move(srecordFile);
    NoteLinkSettings(link_, record);
    return record;
}

void UpdatePanel::FinishRecord(ServiceRecord record, bool succeeded) {
    const bool interrupted =
        link_.StopRequested() || (recorder_ != nullptr && recorder_->Interrupted());
    WriteRecord(std::move(record), succeeded     ? ServiceOutcome::kSucceeded
                                   : interrupted ? ServiceOutcome::kInterrupted
                                                 : ServiceOutcome::kFailed);
}

void UpdatePanel::WriteRecord(ServiceRecord record, ServiceOutcome outcome) {
    lastOutcome_ = outcome;
    if (recorder_ == nullptr) return;
    record.sensorIdentification = sensorIdentification_;
    if (record.operation != ServiceOperation::kConnect && project_.ProjectReady == 1) {
        record.projectFile = paths_.ProjectFile();
    }
    if (backupFileUsed_) record.backupFile = paths_.EepromBackupFile();
    record.archiveFile = archiveFile_;
    record.outcome = outcome;
    recorder_->Write(std::move(record));
}

void UpdatePanel::Disarm() { transfers_.DisarmDownload(); }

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

bool UpdatePanel::DownloadStep(std::string_view announcement, const ProjectSettingsRecord& settings,
                               int selector, UpdateStep step) {
    link_.Status().Append(announcement);
    if (recall_ == nullptr) return transfers_.DownloadFirmware(settings, selector, nullptr);
    JournalingListener listener(*recall_, step);
    return transfers_.DownloadFirmware(settings, selector, &listener);
}

// A project saved from the editor with such a number is still ready, with no pages: a
// backup would write a file of empty lines over a good one.
bool UpdatePanel::MicrocontrollerAccepted(const ProjectSettingsRecord& settings) {
    if (FindMicrocontroller(settings.microcontrollerNumber)) return true;
    link_.Status().Append(std::string(kMicrocontrollerNotAccepted) +
                          std::to_string(settings.microcontrollerNumber) +
                          std::string(kNothingSent));
    return false;
}

// A chosen path that does not fit the path buffer counts as not chosen: nothing is ever
// written or read under a shortened name.
int UpdatePanel::AskForBackupFile(bool offerPreset) {
    const std::string& current = paths_.EepromBackupFile();
    const bool preset = offerPreset && !presetBackupFile_.empty() && current == presetBackupFile_;
    // The archive's files are the tool's own: a new backup never starts out among them.
    const bool fromArchive = !preset && recall_ != nullptr && recall_->InArchive(current);
    const FileSelectRequest request{
        paths_.DialogFolderFor(fromArchive ? std::string() : current),
        preset ? current.substr(FolderOfPath(current).size()) : std::string(kBackupFileDefaultName),
        std::string(kBackupFileFilter), std::string(kBackupFileDialogTitle)};
    std::string chosen = paths_.EepromBackupFile();
    const int result = dialogs_.FileSelectPopup(request, chosen);
    if (result != kExistingFileChosen && result != kNewFileNameTyped) return result;
    if (chosen.size() > kMaxPathLength) return kNoFileChosen;
    paths_.SetEepromBackupFile(chosen);
    return result;
}

bool UpdatePanel::ChooseFileToWrite(int dialogResult, const BackupFileRefusals& texts) {
    if (dialogResult <= kNoFileChosen) {
        link_.Status().Append(texts.notChosen);
        return false;
    }
    if (dialogResult == kExistingFileChosen &&
        dialogs_.ConfirmPopup(std::string(kAttentionTitle), std::string(kFileAlreadyExists)) != 1) {
        link_.Status().Append(texts.declined);
        return false;
    }
    backupWrite_ =
        dialogResult == kExistingFileChosen ? BackupWrite::kReplace : BackupWrite::kCreateNew;
    return BackupFileWritable(texts);
}

// The same checks as the write makes: the folder takes a new file, and a file that is to be
// replaced may be by this user (a read-only file is not, root or not).
bool UpdatePanel::BackupFileWritable(const BackupFileRefusals& texts) {
    const std::string& path = paths_.EepromBackupFile();
    std::string folder;
    if (const int error = BackupFolderError(path, folder); error != 0) {
        link_.Status().Append(std::string(kBackupFolderNotWritable) + folder + " (" +
                              StatusReasonOf(error) + ")" + std::string(texts.unwritableEnd));
        return false;
    }
    if (backupWrite_ != BackupWrite::kReplace) return true;
    if (const int error = FileReplaceError(path); error != 0) {
        link_.Status().Append(std::string(kBackupFileNotReplaceable) + path + " (" +
                              StatusReasonOf(error) + ")" + std::string(texts.unwritableEnd));
        return false;
    }
    return true;
}

bool UpdatePanel::RunBackup(const ProjectSettingsRecord& settings) {
    backupFileUsed_ = true;
    if (!transfers_.BackupEeprom(settings, backupWrite_, &ownBackup_)) return false;
    // The archive keeps what was read, not what the file may hold by now.
    if (recall_ != nullptr)
        archiveFile_ = recall_->ArchiveBackup(ownBackup_, sensorIdentification_);
    return true;
}

}  // namespace vantrel
