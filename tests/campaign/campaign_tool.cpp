#include "campaign_tool.h"

#include <filesystem>

#include "operations/core.h"
#include "platform/baud_rates.h"
#include "platform/progress.h"

namespace vantrel::campaign {
namespace {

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
    FileSelectResult FileSelectPopup(const FileSelectRequest&, std::string& path) override {
        if (backupFile.empty()) return FileSelectResult::kNoFileChosen;
        path = backupFile;
        return std::filesystem::exists(backupFile) ? FileSelectResult::kExistingFileChosen
                                                   : FileSelectResult::kNewFileNameTyped;
    }
    void MessagePopup(const std::string&, const std::string&) override {}
    bool ConfirmPopup(const std::string&, const std::string&) override { return true; }
    std::string backupFile;
};

class FixedControls final : public UpdatePanelControls {
public:
    FixedControls(EventPump& events, const std::string& devicePath)
        : events_(events), port_(DevicePathAddress(devicePath)) {}
    PortAddress Port() const override { return port_; }
    std::uint16_t BaudIndex() const override { return kBaudIndex115200; }
    void ShowEepromTransferFile(const std::string&) override {}
    void SetBusy(bool) override { events_.ProcessSystemEvents(); }
    void SetArmColour(std::uint32_t) override {}

private:
    EventPump& events_;
    PortAddress port_;
};

}  // namespace

// The technician's side of the seams around the core.
struct CampaignTool::Parts {
    explicit Parts(const ToolSeams& seams)
        : controls(seams.events, seams.devicePath),
          core(
              CoreSeams{seams.ports, seams.clock, seams.events, shown, dialogs, controls, progress},
              OptionsOf(seams)) {}

    static CoreOptions OptionsOf(const ToolSeams& seams) {
        CoreOptions options;
        options.projectFile = seams.projectFile;
        options.verifyRestoredPages = seams.verifyRestoredPages;
        return options;
    }

    ShownText shown;
    TechnicianDialogs dialogs;
    FixedControls controls;
    NoProgress progress;
    Core core;
};

CampaignTool::CampaignTool(const ToolSeams& seams) : parts_(std::make_unique<Parts>(seams)) {}
CampaignTool::~CampaignTool() = default;

ServiceOutcome CampaignTool::Connect() {
    parts_->core.panel.TryToConnect();
    const ServiceOutcome outcome = parts_->core.panel.LastOutcome();
    parts_->core.panel.RecallUnfinishedUpdate(kAdvice);
    return outcome;
}

ServiceOutcome CampaignTool::Update(const std::string& backupFile) {
    parts_->dialogs.backupFile = backupFile;
    parts_->core.project.SelectProjectFile();
    if (!parts_->core.project.ready) return ServiceOutcome::kFailed;
    parts_->core.panel.RunUpdateSequence();
    return parts_->core.panel.LastOutcome();
}

ServiceOutcome CampaignTool::Resume() {
    const auto journal = parts_->core.panel.UnfinishedUpdate();
    if (!journal) return ServiceOutcome::kFailed;
    parts_->core.panel.ResumeUpdate(*journal, false, kUpdateToRestoreAdvice);
    return parts_->core.panel.LastOutcome();
}

std::optional<UpdateJournal> CampaignTool::UnfinishedUpdate() const {
    return parts_->core.panel.UnfinishedUpdate();
}

const std::string& CampaignTool::StatusText() const { return parts_->shown.text; }

}  // namespace vantrel::campaign
