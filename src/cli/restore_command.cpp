// vantrel restore: a backup file into the EEPROM pages the project selects. An unfinished
// update is not told of first: its restore may be the very one asked for.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <vector>

#include "cli/commands.h"
#include "cli/usage_checks.h"
#include "operations/front_end_transfers.h"

namespace vantrel::cli {
namespace {

// Declares the options, checks their use, and then either plans the restore for a dry run or
// performs it in an open session.
class RestoreCommand final : public SensorCommand {
public:
    RestoreCommand() : SensorCommand("restore", "write a backup file into the selected pages") {}

    OperationResult Perform(Session& session, const CommandOptions&,
                            const OperationResult&) const override {
        return session.core.operations.Restore();
    }

    void PlanBeforePort(const CommandOptions& options, const SignatureRules&,
                        Plan& plan) const override {
        // Paths are made absolute first, so the plan names the very files meant, whatever the
        // current directory is.
        const std::string projectFile = Absolute(options.projectFile);
        const ProjectSettingsRecord settings = LoadProject(projectFile);
        plan.checked.push_back("project " + projectFile);
        const std::string backupFile = Absolute(options.backupFile);
        // Sized to hold every page of the project, selected or not: kWordsPerPage words for each.
        // The words are dropped afterwards; reading them only shows that the file fits the
        // project.
        std::vector<std::uint16_t> image(kWordsPerPage * settings.pageCount);
        if (const auto read = ReadBackupFile(backupFile, settings.pageCount, image); !read) {
            plan.refusal = PlanRefusal{"backup file " + backupFile + ": " + read.Reason(),
                                       UpdateStep::kRestore};
            // A refused plan keeps the project line among its checks but gets no step, since the
            // restore could not run.
            return;
        }
        plan.checked.push_back("backup file " + backupFile + ": " +
                               std::to_string(settings.pageCount) + " pages");
        plan.steps.push_back(RestoreStep(settings, backupFile, options.bitRate));
    }

private:
    void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const override {
        DeclareDryRunOption(command, options);
        command.add_option("--project", options.projectFile, "project file (INI)")->required();
        command.add_option("--input", options.backupFile, "backup file to read")->required();
        DeclareVerifyOption(command, options);
    }
    UsageCheck CheckOwnUsage(const CommandOptions& options) const override {
        ProjectSettingsRecord settings;
        // A fault in the project is reported before a missing backup file. The settings loaded
        // here serve this check alone; PlanBeforePort loads its own.
        if (auto problem = ProjectUsage(options, settings)) return problem;
        return FileGiven("--input", options.backupFile);
    }
};

}  // namespace

const SensorCommand& commands::Restore() {
    // One shared instance, built on first use; it holds no state of a run, as options and session
    // are passed in.
    static const RestoreCommand command;
    return command;
}

}  // namespace vantrel::cli
