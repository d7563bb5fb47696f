// vantrel backup: the EEPROM pages the project selects into the backup file.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/usage_checks.h"

namespace vantrel::cli {
namespace {

class BackupCommand final : public SensorCommand {
public:
    BackupCommand() : SensorCommand("backup", "read every EEPROM page into a backup file") {}

    // Works from the session alone and ignores the parsed options and the earlier result passed
    // in.
    OperationResult Perform(Session& session, const CommandOptions&,
                            const OperationResult&) const override {
        // Nothing returned here is looked at: the backup follows in any case and alone decides the
        // result.
        session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
        return session.core.operations.Backup();
    }

private:
    // CLI11 keeps references to these fields and fills them while parsing, so options must outlive
    // the parse.
    void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const override {
        command.add_option("--project", options.projectFile, "project file (INI)")->required();
        command.add_option("--output", options.backupFile, "backup file to write")->required();
        command.add_flag("--overwrite", options.overwrite, "replace an existing backup file");
    }
    UsageCheck CheckOwnUsage(const CommandOptions& options) const override {
        // Needed only for the call: the record is dropped on return and just the verdict is kept.
        ProjectSettingsRecord settings;
        return ProjectUsage(options, settings);
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const SensorCommand& commands::Backup() {
    static const BackupCommand command;
    return command;
}

}  // namespace vantrel::cli
