// What the update panel does with the journals of updates that did not complete: told and
// preset at a connect, resumed from the command line.

#include <string>
#include <utility>

#include "operations/update_panel.h"

namespace vantrel {

using namespace operation_texts;

void UpdatePanel::JournalStep(UpdateStep step) {
    if (recall_ != nullptr) recall_->StepDone(step);
}

std::string UpdatePanel::PortName() const {
    return recall_ != nullptr ? recall_->PortName(link_.LinkSettings.portNumber) : std::string();
}

bool UpdatePanel::PresetProject(const std::string& projectFile) {
    project_.SelectProjectFile(ChoiceOfFile(projectFile, paths_));
    return project_.ProjectReady == 1;
}

void UpdatePanel::RecallUnfinishedUpdate(const UnfinishedUpdateAdvice& advice) {
    if (recall_ == nullptr) return;
    const std::string port = PortName();
    const auto journal = recall_->Unfinished(port);
    if (!journal) return;
    const bool identified = lastOutcome_ == ServiceOutcome::kSucceeded;
    std::string_view next = advice.runAgain;
    if (journal->NeedsReconnectOnly()) {
        next = identified ? kCompletedByConnect : advice.reconnect;
        if (identified) recall_->Forget(port);
    } else if (advice.preset) {
        // Ready for one click: the project for the geometry and page map, and the backup.
        PresetProject(journal->projectFile);
        if (journal->NeedsRestore()) {
            presetBackupFile_ = RestoreSourceOf(*journal);
            paths_.SetEepromBackupFile(presetBackupFile_);
            controls_.ShowEepromTransferFile(paths_.EepromBackupFile());
        }
    }
    if (journal->NeedsRestore()) next = advice.restore;
    link_.Status().Append(UnfinishedUpdateText(*journal) + std::string(next));
}

bool UpdatePanel::ResumeUpdate(const UpdateJournal& journal) {
    ServiceRecord record = BeginRecord(ServiceOperation::kResume);
    if (recall_ != nullptr) recall_->ContinueUpdate(journal);
    bool reconnected = false;
    controls_.SetBusy(1);
    bool ok = true;
    if (journal.NeedsRestore()) {
        ok = PresetProject(journal.projectFile);
        const ProjectSettingsRecord settings = project_.ProjectSettings;
        if (ok) ok = MicrocontrollerAccepted(settings);
        if (ok) {
            backupFileUsed_ = true;
            ok = paths_.SetEepromBackupFile(RestoreSourceOf(journal)) && RestoreAt115200(settings);
        }
        if (ok) JournalStep(UpdateStep::kRestore);
    }
    if (ok) {
        link_.Status().Append(kBeforeReconnect);
        reconnected = Connect();
    }
    if (reconnected && recall_ != nullptr) recall_->UpdateSucceeded();
    controls_.SetBusy(0);
    FinishRecord(std::move(record), reconnected);
    return reconnected;
}

}  // namespace vantrel
