#include "operations/update_panel.h"

#include <string>

#include "transfers/download.h"

namespace vantrel {
namespace {

using namespace operation_texts;

constexpr std::uint16_t kRestoreBaudIndex = 4;  // 115200 bit/s

bool IsOn(std::int32_t projectSwitch) { return projectSwitch == 1; }

}  // namespace

void UpdatePanel::TryToConnect() {
    controls_.SetBusy(1);
    link_.ConnectSensor(controls_);
    controls_.SetBusy(0);
}

// The EEPROM buttons need the project's geometry; they choose a project only when none is
// ready, with the busy set still undimmed.
bool UpdatePanel::EnsureProjectReady() {
    if (project_.ProjectReady != 1) project_.SelectProjectFile();
    return project_.ProjectReady == 1;
}

bool UpdatePanel::ReadEeprom() {
    if (!EnsureProjectReady()) return false;
    controls_.SetBusy(1);
    const bool backedUp = ChooseFileToWrite(AskForBackupFile(), kReadEepromRefusals);
    controls_.SetBusy(0);
    return backedUp;
}

bool UpdatePanel::SaveEeprom() {
    if (!EnsureProjectReady()) return false;
    controls_.SetBusy(1);
    const bool restoring = AskForBackupFile() == kExistingFileChosen;
    if (restoring) {
        transfers_.RestoreEeprom();
    } else {
        link_.Status().Append(kNoExistingBackupFile);
    }
    controls_.SetBusy(0);
    return restoring;
}

void UpdatePanel::SelectProjectFile() {
    controls_.SetBusy(1);
    project_.SelectProjectFile();
    controls_.SetBusy(0);
}

void UpdatePanel::ReadFirmware() {
    controls_.SetBusy(1);
    project_.SelectProjectFile();
    if (project_.ProjectReady == 1) {
        link_.Status().Append("\n" + project_.ProjectSettings.comment + "\n" +
                              std::string(kFileReadOk));
    }
    controls_.SetBusy(0);
}

void UpdatePanel::RunUpdateSequence() {
    controls_.SetBusy(1);
    controls_.SetArmColour(kArmedColour);
    if (project_.ProjectReady != 1) {
        link_.Status().Append(kNoFirmwareFileSpecified);
    } else {
        const auto& settings = project_.ProjectSettings;
        const bool backup = IsOn(settings.createEepromBackup);
        link_.SequenceOk = 1;
        if (IsOn(settings.programMemoryFirst) && backup) {
            DownloadStep(kProgramMemoryDownload, kProgramMemoryFile);
        }
        if (link_.SequenceOk == 1 && backup &&
            !ChooseFileToWrite(AskForBackupFile(), kUpdateSequenceRefusals)) {
            link_.SequenceOk = 0;
        }
        if (link_.SequenceOk == 1) DownloadStep(kNewFirmwareDownload, kNewFirmwareFile);
        if (link_.SequenceOk == 1 && backup) {
            // The restore always runs at 115200 bit/s; the selector keeps what it shows.
            link_.LinkSettings.baudIndex = kRestoreBaudIndex;
            link_.OpenPort();
            transfers_.RestoreEeprom();
        }
        if (link_.SequenceOk == 1) {
            link_.Status().Append(kBeforeReconnect);
            link_.ConnectSensor(controls_);
        }
    }
    controls_.SetArmColour(kIdleColour);
    controls_.SetBusy(0);
}

void UpdatePanel::Disarm() { transfers_.DisarmDownload(); }

void UpdatePanel::DownloadStep(std::string_view announcement, int selector) {
    link_.Status().Append(announcement);
    transfers_.DownloadFirmware(selector);
}

// A chosen path that does not fit the path buffer counts as not chosen: nothing is ever
// written or read under a shortened name.
int UpdatePanel::AskForBackupFile() {
    const FileSelectRequest request{
        FolderOfPath(paths_.EepromBackupFile()), std::string(kBackupFileDefaultName),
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
        dialogs_.ConfirmPopup(std::string(kConfirmTitle), std::string(kFileAlreadyExists)) != 1) {
        link_.Status().Append(texts.declined);
        return false;
    }
    transfers_.BackupEeprom();
    return true;
}

}  // namespace vantrel
