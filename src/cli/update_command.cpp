// vantrel update: the armed update sequence with the project of the options; refused over an
// unfinished update of the port unless told to discard its journal, or the sensor does not
// answer (then the update writes the journal's backup back).
#include <string>

#include "cli/session.h"

namespace vantrel::cli {
namespace {

// "FILE READ OK!" without the line after it, which asks for a button the command line
// lacks.
std::string_view ProjectReadText() {
    const auto text = operation_texts::kFileReadOk;
    return text.substr(0, text.find('\n', 1) + 1);
}

}  // namespace

std::optional<CommandResult> SettleUpdateJournal(const CommandOptions& options, Session& session,
                                                 std::optional<UpdateJournal>& journal,
                                                 bool identified) {
    journal = session.core.panel.UnfinishedUpdate();
    if (!journal) return std::nullopt;
    if (options.discardJournal) {
        session.core.panel.SupersedeUnfinishedUpdate();
        return std::nullopt;
    }
    // A sensor that does not answer is out of a resume's reach; the update goes on over
    // the journal and writes its backup back (the window asks the same question).
    if (!identified && journal->NeedsRestore()) return std::nullopt;
    CommandResult result;
    result.failedStep = UpdateStep::kJournal;
    session.status.Append(UnfinishedUpdateText(*journal) + std::string(cli_texts::kUpdateRefused));
    return result;
}

OperationResult RunUpdate(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>&) {
    ProjectFiles& project = session.core.project;
    project.SelectProjectFile();
    if (!project.ready) {
        return {ServiceOutcome::kFailed, UpdateStep::kProject, {}, {}, std::nullopt};
    }
    session.core.recorder.Append("\n" + project.settings.comment + "\n" +
                                 std::string(ProjectReadText()));
    return session.core.panel.RunUpdateSequence(UpdatePanel::StartOver::kAlreadySettled,
                                                options.otherSensor
                                                    ? UpdatePanel::OtherSensorBackup::kWriteIt
                                                    : UpdatePanel::OtherSensorBackup::kReadItsOwn);
}

}  // namespace vantrel::cli
