// vantrel update: the armed update sequence with the project of the options; refused over a
// backup that waits to be written back into this sensor.
#include <CLI/CLI.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/usage_checks.h"

namespace vantrel::cli {
namespace {

// Used only in the plan's restore step; the last step of the plan names the rate from --baud
// instead.
constexpr long kRestoreBitRate = 115200;

// "FILE READ OK!" without the line after it, which asks for a button the command line
// lacks.
std::string_view ProjectReadText() {
    // The search starts at index 1 so that a line break at the very start does not end the text:
    // "\nAB\nCD" gives index 3 and keeps the four characters "\nAB\n". Without a second line
    // break, npos + 1 wraps to 0 and the view is empty.
    const auto text = operation_texts::kFileReadOk;
    return text.substr(0, text.find('\n', 1) + 1);
}

// Without --other-sensor the choice is always kReadItsOwn; writing the waiting backup into a
// sensor that differs has to be asked for.
SensorOperations::OtherSensorBackup OtherSensorBackupOf(const CommandOptions& options) {
    return options.otherSensor ? SensorOperations::OtherSensorBackup::kWriteIt
                               : SensorOperations::OtherSensorBackup::kReadItsOwn;
}

// The journal is touched only once the port is open, and so held by this run: the update is
// refused over a backup that waits for this sensor, unless told to start anew.
std::optional<OperationResult> RefusedByJournal(Session& session, const CommandOptions& options,
                                                const OperationResult& connected) {
    // Taken before the journal is asked about, so that a refusal's cause and last words come from
    // the texts of that step and not from those of the connect.
    const auto mark = session.TextMark();
    if (session.core.operations.MayUpdateOverUnfinished(options.discardJournal,
                                                        options.otherSensor)) {
        return std::nullopt;
    }
    return EndedBy(connected, ServiceOutcome::kFailed, UpdateStep::kJournal,
                   session.TextsSince(mark));
}

// A project changed since its usage check ends the update before it starts.
OperationResult RefusedProject(const OperationResult& connected, std::string_view texts) {
    // EndedBy copies the connect's result, where the sensor's identification stands in
    // identificationAfter. It is moved to identificationBefore, since the sensor was only
    // identified and not updated, and NamedAtItsEnd then clears the other field because the
    // outcome is a failure.
    OperationResult refused =
        EndedBy(connected, ServiceOutcome::kFailed, UpdateStep::kProject, texts);
    refused.identificationBefore = connected.identificationAfter;
    return NamedAtItsEnd(refused);
}

// The usage check loaded the project into an object of its own, so it has to be loaded again here
// into the session's core before the sequence can use it. The mark is taken first so that a
// refusal can quote what the loading said.
OperationResult RunUpdate(Session& session, const CommandOptions& options,
                          const OperationResult& connected) {
    ProjectFiles& project = session.core.project;
    const auto mark = session.TextMark();
    if (!project.SelectProjectFile()) return RefusedProject(connected, session.TextsSince(mark));
    session.core.recorder.Append("\n" + project.settings.comment + "\n" +
                                 std::string(ProjectReadText()));
    // kAlreadySettled holds because Perform runs RefusedByJournal first; calling this function
    // without that check would pass on an answer nobody obtained.
    return NamedAtItsEnd(session.core.operations.RunUpdateSequence(
        SensorOperations::StartOver::kAlreadySettled, OtherSensorBackupOf(options)));
}

// Lists the steps in the order they are to run. A null programCheck leaves out the program-memory
// download. With a backup and program memory there are five steps: download, read, download,
// restore, reconnect. With neither there are two, the firmware download and the reconnect.
void PlanSteps(const CommandOptions& options, const ProjectSettingsRecord& settings,
               const FirmwareFileCheck* programCheck, const FirmwareFileCheck& firmwareCheck,
               Plan& plan) {
    const bool backup = settings.createEepromBackup == 1;
    const std::string backupFile = backup ? Absolute(options.backupFile) : std::string();
    if (backup) plan.checked.push_back("backup file " + backupFile + " can be written");
    if (programCheck != nullptr) {
        plan.steps.push_back("restart the sensor into its boot loader and download " +
                             settings.programMemorySrecPath + " (" + Records(*programCheck) + ")");
    }
    if (backup) {
        plan.steps.push_back("read the " + std::to_string(settings.pageCount) +
                             " EEPROM pages into " + backupFile + " and the archive");
    }
    plan.steps.push_back("restart the sensor into its boot loader and download " +
                         settings.firmwareSrecPath + " (" + Records(firmwareCheck) + ")");
    // Tied to the same flag as the read step above, since the pages to restore are those that step
    // reads.
    if (backup) plan.steps.push_back(RestoreStep(settings, "the pages read", kRestoreBitRate));
    plan.steps.push_back("reconnect at " + std::to_string(options.bitRate) +
                         " bit/s and identify the new firmware");
}

class UpdateCommand final : public SensorCommand {
public:
    UpdateCommand() : SensorCommand("update", "the armed update sequence of a project") {}

    OperationResult Perform(Session& session, const CommandOptions& options,
                            const OperationResult& connected) const override {
        // The journal is settled before the project is loaded, so a waiting backup is reported
        // even when the project has also become unusable.
        if (auto refused = RefusedByJournal(session, options, connected)) return *refused;
        return RunUpdate(session, options, connected);
    }

    // The project is loaded first because it names both the firmware files and the signing key
    // their check goes by. If a file check gives no result, planning stops there and no steps are
    // listed.
    void PlanBeforePort(const CommandOptions& options, const SignatureRules& keys,
                        Plan& plan) const override {
        const std::string projectFile = Absolute(options.projectFile);
        const ProjectSettingsRecord settings = LoadProject(projectFile);
        const SignatureRules rules{keys.keyDirectories, settings.signingKeyId};
        plan.checked.push_back("project " + projectFile);
        // Program memory is planned only together with a backup: with programMemoryFirst at 1 and
        // createEepromBackup at 0, the file is neither checked here nor given a step.
        const bool programMemory =
            settings.createEepromBackup == 1 && settings.programMemoryFirst == 1;
        std::optional<FirmwareFileCheck> programCheck;
        if (programMemory) {
            programCheck = CheckFirmware("program-memory file", settings.programMemorySrecPath,
                                         rules, UpdateStep::kProgramMemory, plan);
            if (!programCheck) return;
        }
        const auto firmwareCheck = CheckFirmware("firmware file", settings.firmwareSrecPath, rules,
                                                 UpdateStep::kNewFirmware, plan);
        if (!firmwareCheck) return;
        // The pointer refers into programCheck, a local that outlives the call.
        PlanSteps(options, settings, programCheck ? &*programCheck : nullptr, *firmwareCheck, plan);
    }

    // The update's own rule over a waiting backup, as a value: this sensor's (or one that may
    // be it) refuses the plan unless the options let the update carry it.
    void PlanWithSensor(Session& session, const CommandOptions& options,
                        Plan& plan) const override {
        using Whose = WaitingBackup::Whose;
        // Decided from the same two options as the real run's check in RefusedByJournal; the two
        // have to be kept in step, or a plan would promise what the run refuses.
        const WaitingBackup waiting = session.core.operations.UpdateOverUnfinished(
            options.discardJournal, options.otherSensor);
        const bool itsOwn = waiting.whose == Whose::kThisSensor;
        const bool waits = itsOwn || waiting.whose == Whose::kMaybeThisSensor;
        // A backup that belongs to neither this sensor nor possibly to it counts as none waiting.
        // One that does wait passes only with updateGoesOn, and the line added then says that it
        // would be written back.
        if (!waits || waiting.updateGoesOn) {
            plan.checked.push_back(
                waits ? "the backup that waits for this sensor would be written back"
                      : "no backup waits to be written back into this sensor");
            return;
        }
        plan.refusal = PlanRefusal{
            "the EEPROM backup of this sensor's last update waits to be written back: run "
            "'vantrel resume --port " +
                ShellWord(options.port) + "'" + (itsOwn ? "" : " --other-sensor") + " first",
            UpdateStep::kJournal};
    }

    // An update can change the identification, so the report gives the earlier one too;
    // RefusedProject fills it in even for an update that never started.
    bool NamesIdentificationBefore() const override { return true; }

private:
    void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const override {
        DeclareDryRunOption(command, options);
        command.add_option("--project", options.projectFile, "project file (INI)")->required();
        // Not marked as required, because the project decides whether a backup is made;
        // CheckOwnUsage asks for the file when it is.
        command.add_option("--backup", options.backupFile, "backup file for the EEPROM pages");
        command.add_flag("--overwrite", options.overwrite, "replace an existing backup file");
        command.add_flag("--discard-journal", options.discardJournal,
                         "start anew over the journal of an update that did not complete");
        command.add_flag("--other-sensor", options.otherSensor,
                         "over an unfinished update, write its backup even into a sensor whose "
                         "identification differs");
        DeclareVerifyOption(command, options);
    }
    // The order matters: ProjectUsage fills settings, and the checks after it read them. --backup
    // is looked at only when createEepromBackup is 1, so a path given without need is not refused.
    UsageCheck CheckOwnUsage(const CommandOptions& options) const override {
        ProjectSettingsRecord settings;
        if (auto problem = ProjectUsage(options, settings)) return problem;
        if (auto problem = ProjectFirmwareUsage(options, settings)) return problem;
        if (settings.createEepromBackup != 1) return std::nullopt;
        return BackupFileUsage(options);
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers that hold on to it.
const SensorCommand& commands::Update() {
    static const UpdateCommand command;
    return command;
}

}  // namespace vantrel::cli
