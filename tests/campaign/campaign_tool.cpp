/*
 * Runs the real core with a scripted technician in front of it. Parts owns the status window,
 * dialogs and controls that the core is given; they answer by fixed rules and collect the shown
 * text. Each public method first sets what the dialogs will answer or which advice the core words
 * its notices with, then calls the core's operations and hands back their outcome. The journal,
 * the dialog answers and the text carry over from one call to the next, so the order of calls
 * matters.
 */
#include "campaign_tool.h"

#include <filesystem>

#include "cli/resume_command.h"
#include "cli/session.h"
#include "operations/core.h"
#include "platform/baud_rates.h"
#include "platform/progress.h"

namespace vantrel::campaign {
namespace {

// Short words for the plain Connect(). ConnectInWindow uses kWindowAdvice instead, and the command
// methods take theirs from CommandLineAdvice.
constexpr UnfinishedUpdateAdvice kAdvice{"RESTORE\n", "UPDATE AGAIN\n", "RECONNECT\n",
                                         kUpdateToRestoreAdvice, false};
// The front ends' own words, composed as the window and the command line compose them.
constexpr UnfinishedUpdateAdvice kWindowAdvice{
    operation_texts::kPressRestore, operation_texts::kPressArmAgain, operation_texts::kPressConnect,
    operation_texts::kPressArmToRestore, true};

class ShownText final : public StatusWindow {
public:
    void Append(std::string_view piece) override { text.append(piece); }
    // Replaces all earlier text, so StatusText() holds what was shown since the last Reset.
    void Reset(std::string_view piece) override { text.assign(piece); }
    std::string text;
};

// Yes to every question; the backup file the campaign names, new or replaced.
class TechnicianDialogs final : public Dialogs {
public:
    FileSelectResult FileSelectPopup(const FileSelectRequest&, std::string& path) override {
        // An empty name plays a technician who closes the dialog without choosing; path is then
        // left as it was.
        if (backupFile.empty()) return FileSelectResult::kNoFileChosen;
        path = backupFile;
        // Looked up when the dialog is asked, so a second update into the same name is answered as
        // an existing file.
        return std::filesystem::exists(backupFile) ? FileSelectResult::kExistingFileChosen
                                                   : FileSelectResult::kNewFileNameTyped;
    }
    // Messages are dropped and do not reach the shown text.
    void MessagePopup(const std::string&, const std::string&) override {}
    bool ConfirmPopup(const std::string&, const std::string& question) override {
        // Questions about two sensors are told apart by this phrase in their wording; all others
        // get yes. Such a question is counted whichever way it is answered.
        if (question.find(operation_texts::kOtherSensorNow) == std::string::npos) return true;
        ++otherSensorQuestions;
        return otherSensorAnswer;
    }
    std::string backupFile;
    bool otherSensorAnswer = true;
    int otherSensorQuestions = 0;
};

class FixedControls final : public OperationControls {
public:
    FixedControls(EventPump& events, const std::string& devicePath)
        : events_(events), port_(DevicePathAddress(devicePath)) {}
    PortAddress Port() const override { return port_; }
    std::uint16_t BaudIndex() const override { return kBaudIndex115200; }
    void ShowEepromTransferFile(const std::string&) override {}
    // Lets events through both when work begins and when it ends, as the flag itself is ignored.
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
        : commandLineAdvice(seams.devicePath),
          controls(seams.events, seams.devicePath),
          core(
              CoreSeams{seams.ports, seams.clock, seams.events, shown, dialogs, controls, progress},
              OptionsOf(seams)) {}

    // Static because it runs while Parts is still being built. Options not set here keep the
    // defaults of CoreOptions.
    static CoreOptions OptionsOf(const ToolSeams& seams) {
        CoreOptions options;
        options.projectFile = seams.projectFile;
        options.verifyRestoredPages = seams.verifyRestoredPages;
        return options;
    }

    cli::CommandLineAdvice commandLineAdvice;
    ShownText shown;
    TechnicianDialogs dialogs;
    FixedControls controls;
    NoProgress progress;
    // Must stay the last member: it is built from the window, dialogs, controls and progress
    // above, which have to exist before it and outlive it.
    Core core;
};

CampaignTool::CampaignTool(const ToolSeams& seams) : parts_(std::make_unique<Parts>(seams)) {}
// Defined here because the header only declares Parts, and unique_ptr needs the full type to
// delete it.
CampaignTool::~CampaignTool() = default;

ServiceOutcome CampaignTool::Connect() { return Connect(kAdvice); }

ServiceOutcome CampaignTool::Connect(const UnfinishedUpdateAdvice& advice) {
    // The outcome is that of connecting alone. The recall follows even after a failed connect, so
    // an unfinished update is told of in either case.
    const ServiceOutcome outcome = parts_->core.operations.TryToConnect().outcome;
    parts_->core.operations.RecallUnfinishedUpdate(advice);
    return outcome;
}

ServiceOutcome CampaignTool::Update(const std::string& backupFile) {
    // The dialogs must know the file before the sequence starts, since it may ask for it at once.
    parts_->dialogs.backupFile = backupFile;
    parts_->core.project.SelectProjectFile();
    // Without a usable project the update sequence is never started.
    if (!parts_->core.project.ready) return ServiceOutcome::kFailed;
    return parts_->core.operations.RunUpdateSequence().outcome;
}

ServiceOutcome CampaignTool::Resume() {
    const auto journal = parts_->core.operations.UnfinishedUpdate();
    if (!journal) return ServiceOutcome::kFailed;
    return parts_->core.operations.ResumeUpdate(*journal, false, kUpdateToRestoreAdvice).outcome;
}

ServiceOutcome CampaignTool::ConnectInWindow() {
    // Set before connecting, so that the window's words already hold during the attempt and not
    // only in the recall after it.
    parts_->core.operations.SetAdvice(kWindowAdvice);
    const ServiceOutcome outcome = parts_->core.operations.TryToConnect().outcome;
    parts_->core.operations.RecallUnfinishedUpdate(kWindowAdvice);
    return outcome;
}

ServiceOutcome CampaignTool::RestoreInWindow(const std::string& file) {
    parts_->dialogs.backupFile = file;
    return parts_->core.operations.Restore().outcome;
}

ServiceOutcome CampaignTool::IdentifyCommand() {
    // The advice goes in twice: here for the operations, and below for the recall that Connect
    // makes.
    parts_->core.operations.SetAdvice(parts_->commandLineAdvice.Advice());
    return Connect(parts_->commandLineAdvice.Advice());
}

// As `vantrel update` settles an unfinished update of the port before it runs.
ServiceOutcome CampaignTool::UpdateCommand(const std::string& backupFile, bool discardJournal,
                                           bool otherSensor) {
    SensorOperations& panel = parts_->core.operations;
    // The outcome is not looked at here; whether the update may go on is decided by
    // MayUpdateOverUnfinished below.
    panel.TryToConnect();
    panel.SetAdvice(parts_->commandLineAdvice.Advice());
    // A refusal ends the command before the backup name or the project is touched.
    if (!panel.MayUpdateOverUnfinished(discardJournal, otherSensor)) return ServiceOutcome::kFailed;
    parts_->dialogs.backupFile = backupFile;
    parts_->core.project.SelectProjectFile();
    if (!parts_->core.project.ready) return ServiceOutcome::kFailed;
    // The unfinished update was dealt with above, so the sequence is told not to settle it again.
    // With otherSensor the kWriteIt choice is passed on, otherwise kReadItsOwn.
    return panel
        .RunUpdateSequence(SensorOperations::StartOver::kAlreadySettled,
                           otherSensor ? SensorOperations::OtherSensorBackup::kWriteIt
                                       : SensorOperations::OtherSensorBackup::kReadItsOwn)
        .outcome;
}

// As `vantrel resume`: with nothing to resume it ends with success, as its exit code does.
ServiceOutcome CampaignTool::ResumeCommand(bool otherSensor) {
    SensorOperations& panel = parts_->core.operations;
    panel.SetAdvice(parts_->commandLineAdvice.Advice());
    const OperationResult connected = panel.TryToConnect();
    // A result here ends the command. The code below reads connected.unfinished unchecked, so
    // SettleResume must return a result whenever there is no unfinished update.
    if (const auto settled = cli::SettleResume(panel, parts_->shown, connected)) {
        return settled->outcome;
    }
    return panel
        .ResumeUpdate(*connected.unfinished, otherSensor, parts_->commandLineAdvice.updateToRestore)
        .outcome;
}

// Holds for all later questions until called again; without a call the answer is yes.
void CampaignTool::AnswerOtherSensorQuestions(bool yes) { parts_->dialogs.otherSensorAnswer = yes; }

// Counts over the whole life of this CampaignTool; compare two readings to get the questions of
// one operation.
int CampaignTool::OtherSensorQuestions() const { return parts_->dialogs.otherSensorQuestions; }

std::optional<UpdateJournal> CampaignTool::UnfinishedUpdate() const {
    return parts_->core.operations.UnfinishedUpdate();
}

// Refers to the live text, which grows or is replaced with later operations; copy it to keep a
// state.
const std::string& CampaignTool::StatusText() const { return parts_->shown.text; }

}  // namespace vantrel::campaign
