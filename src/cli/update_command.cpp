// vantrel update: the armed update sequence with the project of the options; refused over a
// backup that waits to be written back into this sensor.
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
                                                 std::optional<UpdateJournal>& journal, bool) {
    journal = session.core.operations.UnfinishedUpdate();
    if (session.core.operations.MayUpdateOverUnfinished(options.discardJournal, options.otherSensor)) {
        return std::nullopt;
    }
    CommandResult result;
    result.failedStep = UpdateStep::kJournal;
    return result;
}

OperationResult RunUpdate(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>&) {
    ProjectFiles& project = session.core.project;
    project.SelectProjectFile();
    if (!project.ready) {
        OperationResult refused;
        refused.failedStep = UpdateStep::kProject;
        return refused;
    }
    session.core.recorder.Append("\n" + project.settings.comment + "\n" +
                                 std::string(ProjectReadText()));
    return session.core.operations.RunUpdateSequence(SensorOperations::StartOver::kAlreadySettled,
                                                options.otherSensor
                                                    ? SensorOperations::OtherSensorBackup::kWriteIt
                                                    : SensorOperations::OtherSensorBackup::kReadItsOwn);
}

}  // namespace vantrel::cli
