#include "campaign_tool.h"

#include <filesystem>

#include "files/backup_archive.h"
#include "files/current_paths.h"
#include "link/link.h"
#include "operations/project_files.h"
#include "operations/service_recorder.h"
#include "operations/update_panel.h"
#include "operations/update_recall.h"
#include "platform/baud_rates.h"
#include "platform/progress.h"
#include "transfers/sensor_transfers.h"

namespace vantrel::campaign {
namespace {

// The link's settings name a device path by this number; the path itself is opened.
constexpr std::uint16_t kNamedDevicePort = 1;

constexpr UnfinishedUpdateAdvice kAdvice{"RESTORE\n", "UPDATE AGAIN\n", "RECONNECT\n",
                                         kUpdateToRestoreAdvice, false};

class ShownText final : public StatusWindow {
public:
    void Append(std::string_view piece) override { text.append(piece); }
    void Reset(std::string_view piece) override { text.assign(piece); }
    std::string text;
};

// Yes to every question; the backup file the campaign names, new or replaced.
class TechnicianDialogs final : public Dialogs {
public:
    int FileSelectPopup(const FileSelectRequest&, std::string& path) override {
        if (backupFile.empty()) return kNoFileChosen;
        path = backupFile;
        return std::filesystem::exists(backupFile) ? kExistingFileChosen : kNewFileNameTyped;
    }
    void MessagePopup(const std::string&, const std::string&) override {}
    int ConfirmPopup(const std::string&, const std::string&) override { return 1; }
    std::string backupFile;
};

class FixedControls final : public UpdatePanelControls {
public:
    explicit FixedControls(EventPump& events) : events_(events) {}
    std::uint16_t ComPort() const override { return kNamedDevicePort; }
    std::uint16_t BaudIndex() const override { return kBaudIndex115200; }
    void ShowEepromTransferFile(const std::string&) override {}
    void SetBusy(bool) override { events_.ProcessSystemEvents(); }
    void SetArmColour(std::uint32_t) override {}

private:
    EventPump& events_;
};

}  // namespace

struct CampaignTool::Parts {
    explicit Parts(const ToolSeams& seams)
        : recorder(shown, log),
          link(seams.ports, "/nonexistent", seams.clock, recorder, seams.events),
          controls(seams.events),
          project(recorder, paths, ChoiceOfFile(seams.projectFile, paths)),
          transfers(link, paths, controls, progress),
          journals(StateDirectory()),
          recall(archive, journals, recorder),
          panel(link, project, paths, dialogs, transfers, controls, &recorder, &recall) {
        link.DevicePath = seams.devicePath;
        transfers.eeprom.VerifyRestoredPages = seams.verifyRestoredPages;
        recorder.SetPortName(seams.devicePath);
        recorder.SetSignatures(&transfers.download.Signatures);
    }
    ~Parts() { link.ClosePort(); }

    ShownText shown;
    ServiceLog log;
    ServiceRecorder recorder;
    Link link;
    TechnicianDialogs dialogs;
    CurrentPaths paths;
    FixedControls controls;
    ProjectFiles project;
    NoProgress progress;
    SensorTransfers transfers;
    BackupArchive archive;
    UpdateJournals journals;
    UpdateRecall recall;
    UpdatePanel panel;
};

CampaignTool::CampaignTool(const ToolSeams& seams) : parts_(std::make_unique<Parts>(seams)) {}
CampaignTool::~CampaignTool() = default;

ServiceOutcome CampaignTool::Connect() {
    parts_->panel.TryToConnect();
    const ServiceOutcome outcome = parts_->panel.LastOutcome();
    parts_->panel.RecallUnfinishedUpdate(kAdvice);
    return outcome;
}

ServiceOutcome CampaignTool::Update(const std::string& backupFile) {
    parts_->dialogs.backupFile = backupFile;
    parts_->project.SelectProjectFile();
    if (!parts_->project.ProjectReady) return ServiceOutcome::kFailed;
    parts_->panel.RunUpdateSequence();
    return parts_->panel.LastOutcome();
}

ServiceOutcome CampaignTool::Resume() {
    const auto journal = parts_->panel.UnfinishedUpdate();
    if (!journal) return ServiceOutcome::kFailed;
    parts_->panel.ResumeUpdate(*journal, false, kUpdateToRestoreAdvice);
    return parts_->panel.LastOutcome();
}

std::optional<UpdateJournal> CampaignTool::UnfinishedUpdate() const {
    return parts_->panel.UnfinishedUpdate();
}

const std::string& CampaignTool::StatusText() const { return parts_->shown.text; }

}  // namespace vantrel::campaign
