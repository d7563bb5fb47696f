// vantrel resume: finishes the port's unfinished update from its journal.
#include <string>

#include "cli/session.h"

namespace vantrel::cli {

// With nothing to resume the run ends here, and has done what was asked. A sensor that did
// not answer may be one whose backup waits, from an update on another port: nothing can be
// said to be finished then, and the connect's failure stands.
std::optional<CommandResult> SettleResumeJournal(const CommandOptions&, Session& session,
                                                 std::optional<UpdateJournal>& journal,
                                                 bool identified) {
    journal = session.core.operations.UnfinishedUpdate();
    std::string text;
    if (!journal && !identified) {
        CommandResult result;
        result.failedStep = UpdateStep::kConnect;
        return result;
    }
    if (!journal) {
        text = cli_texts::kNothingUnfinished;
    } else if (!journal->NeedsRestore() && !journal->NeedsReconnectOnly()) {
        // Its backup stays in the archive and the service log; the update may start anew.
        text = UnfinishedUpdateText(*journal) + std::string(cli_texts::kNothingToResume);
        session.core.operations.SupersedeUnfinishedUpdate();
    } else {
        return std::nullopt;
    }
    CommandResult result;
    result.exitCode = kSucceeded;
    result.outcome = ServiceOutcome::kSucceeded;
    session.status.Append(text);
    return result;
}

OperationResult RunResume(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>& journal) {
    return session.core.operations.ResumeUpdate(*journal, options.otherSensor,
                                           session.advice.updateToRestore);
}

}  // namespace vantrel::cli
