// vantrel resume: finishes the port's unfinished update from its journal.
#include "cli/resume_command.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/cli_texts.h"
#include "cli/commands.h"

namespace vantrel::cli {
namespace {

class ResumeCommand final : public SensorCommand {
public:
    ResumeCommand()
        : SensorCommand("resume",
                        "finish an interrupted update from its journal: restore, then reconnect") {}

    OperationResult Perform(Session& session, const CommandOptions& options,
                            const OperationResult& connected) const override {
        if (auto settled = SettleResume(session.core.operations, session.status, connected)) {
            return *settled;
        }
        return NamedAtItsEnd(session.core.operations.ResumeUpdate(
            *connected.unfinished, options.otherSensor, session.advice.updateToRestore));
    }

private:
    void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const override {
        command.add_flag("--other-sensor", options.otherSensor,
                         "write the backup even into a sensor whose identification differs");
        DeclareVerifyOption(command, options);
    }
};

}  // namespace

// With nothing to resume the run ends here, and has done what was asked. A sensor that did
// not answer may be one whose backup waits, from an update on another port: nothing can be
// said to be finished then, and the connect's failure stands.
std::optional<OperationResult> SettleResume(SensorOperations& operations, StatusWindow& shown,
                                            const OperationResult& connected) {
    const auto& journal = connected.unfinished;
    if (!journal && !connected.Succeeded()) return connected;
    std::string text;
    if (!journal) {
        text = cli_texts::kNothingUnfinished;
    } else if (!connected.Resumable()) {
        // Its backup stays in the archive and the service log; the update may start anew.
        text = UnfinishedUpdateText(*journal) + std::string(cli_texts::kNothingToResume);
        operations.SupersedeUnfinishedUpdate();
    } else {
        return std::nullopt;
    }
    shown.Append(text);
    OperationResult told = EndedBy(connected, ServiceOutcome::kSucceeded, std::nullopt, text);
    told.unfinished.reset();
    told.restoreWaits = false;
    return told;
}

const SensorCommand& commands::Resume() {
    static const ResumeCommand command;
    return command;
}

}  // namespace vantrel::cli
