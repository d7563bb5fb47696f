// vantrel download: one S-record file into the boot loader, outside the update sequence.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/usage_checks.h"
#include "operations/front_end_transfers.h"

namespace vantrel::cli {
namespace {

// Perform does the download; PlanBeforePort only checks the same file and words the step. Both
// resolve the path with Absolute.
class DownloadCommand final : public SensorCommand {
public:
    DownloadCommand() : SensorCommand("download", "stream an S-record file to the boot loader") {}

    OperationResult Perform(Session& session, const CommandOptions& options,
                            const OperationResult&) const override {
        session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
        // DownloadFirmware is told which file to take but not its path, so the path must be in the
        // settings before the call.
        session.core.project.settings.firmwareSrecPath = Absolute(options.firmwareFile);
        return session.core.operations.DownloadFirmware(kNewFirmwareFile);
    }

    void PlanBeforePort(const CommandOptions& options, const SignatureRules& keys,
                        Plan& plan) const override {
        const std::string file = Absolute(options.firmwareFile);
        const auto check = CheckFirmware("firmware file", file, keys, UpdateStep::kDownload, plan);
        // A failed check adds no step to the plan.
        if (!check) return;
        plan.steps.push_back("restart the sensor into its boot loader and download " + file + " (" +
                             Records(*check) + ")");
    }

    bool DownloadsAlone() const override { return true; }

private:
    void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const override {
        DeclareDryRunOption(command, options);
        // The parser itself refuses the command without --file; CheckOwnUsage looks at the value
        // it was given.
        command.add_option("--file", options.firmwareFile, "S-record file")->required();
    }
    UsageCheck CheckOwnUsage(const CommandOptions& options) const override {
        // The first problem found is the one reported, so the kind is looked at only once
        // FileGiven has nothing to report.
        if (auto problem = FileGiven("--file", options.firmwareFile)) return problem;
        return FirmwareKindUsage("--file", options.firmwareFile);
    }
};

}  // namespace

const SensorCommand& commands::Download() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const DownloadCommand command;
    return command;
}

}  // namespace vantrel::cli
