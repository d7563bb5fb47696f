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

// Only a backup that waits to be written back stops an update. It is this sensor's: the
// resume writes it back (or --discard-journal starts anew, carrying it into this update); a
// sensor that does not answer may be it, and the update goes on carrying it; one that
// differs only in its version is asked about with --other-sensor; another sensor's stays
// kept for that sensor.
std::optional<CommandResult> SettleUpdateJournal(const CommandOptions& options, Session& session,
                                                 std::optional<UpdateJournal>& journal,
                                                 bool identified) {
    journal = session.core.panel.UnfinishedUpdate();
    if (!journal || !journal->NeedsRestore() || !identified) return std::nullopt;
    const std::string& sensor = session.core.panel.SensorIdentification();
    const std::string text = UnfinishedUpdateText(*journal, session.controls.Port().key);
    std::string refusal;
    if (SameSensor(*journal, sensor)) {
        if (options.discardJournal) return std::nullopt;
        refusal = text + session.advice.resumeFirst;
    } else if (VersionDiffers(*journal, sensor)) {
        if (options.otherSensor) return std::nullopt;
        refusal = text + OtherSensorText(*journal, sensor) +
                  AdviceFor(session.advice.versionDiffers, *journal);
    } else {
        session.status.Append(text + OtherSensorText(*journal, sensor) +
                              std::string(cli_texts::kOtherSensorsBackupKept));
        return std::nullopt;
    }
    CommandResult result;
    result.failedStep = UpdateStep::kJournal;
    session.status.Append(refusal);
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
