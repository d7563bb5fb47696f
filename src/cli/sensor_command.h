#pragma once
// A command that runs an operation on the sensor: --port, --baud, --json and --verbose, the
// usage checks, the connect, and then the command's own operation, or with --dry-run its
// plan, which goes through the same session and sends only the identification request.

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/plan.h"
#include "cli/session.h"
#include "platform/port_address.h"

namespace vantrel::cli {

class SensorCommand : public Command {
public:
    using Command::Command;

    void DeclareOptions(CLI::App& command, CommandOptions& options) const final;
    // The usage checks, the run, then the verdict line or the JSON report.
    int Run(const CommandOptions& options) const final;
    // The port and the rate, then the command's own checks.
    UsageCheck CheckUsage(const CommandOptions& options) const;

    // What the command does once the connect has left the port open.
    virtual OperationResult Perform(Session& session, const CommandOptions& options,
                                    const OperationResult& connected) const = 0;
    // --dry-run: the checks of the files before the port is opened, and the steps.
    virtual void PlanBeforePort(const CommandOptions&, const SignatureRules&, Plan&) const {}
    // --dry-run: the checks once the sensor has identified itself.
    virtual void PlanWithSensor(Session&, const CommandOptions&, Plan&) const {}
    // The JSON report names the identification before the operation too.
    virtual bool NamesIdentificationBefore() const { return false; }
    // A download outside the update: no restore follows it.
    virtual bool DownloadsAlone() const { return false; }

protected:
    virtual void DeclareOwnOptions(CLI::App& command, CommandOptions& options) const = 0;
    virtual UsageCheck CheckOwnUsage(const CommandOptions&) const { return std::nullopt; }
};

// --dry-run, for the commands that have a plan.
void DeclareDryRunOption(CLI::App& command, CommandOptions& options);
// --verify, for the commands that restore pages.
void DeclareVerifyOption(CLI::App& command, CommandOptions& options);

// Whether --port names a COM number ("3", "COM3") from 1 to 255, or a device path.
bool IsPortOption(std::string_view text);
// The port --port names, through the COM links of the program in programDirectory; the
// option has passed IsPortOption.
PortAddress PortOfOption(std::string_view text, const std::string& programDirectory);

// Runs the command on the sensor (programDirectory holds the COM<n> links), or with
// --dry-run its plan; the options have passed its usage checks.
CommandResult RunCommand(const SensorCommand& command, const CommandOptions& options,
                         const std::string& programDirectory, Terminal& terminal);

// The exit code of a run: the port not opened (unless a stop came first), else by outcome.
int ExitCodeOf(const OperationResult& connected, const OperationResult& done);

// The result of a step of the command line's own that ends the run outside an operation:
// the connect's, with the step's outcome, and the cause and the last words its texts give.
OperationResult EndedBy(const OperationResult& connected, ServiceOutcome outcome,
                        std::optional<UpdateStep> failedStep, std::string_view texts);

// The result with the last words of texts appended after it, where they hold any.
OperationResult WithLastWords(OperationResult result, std::string_view texts);

// An update or a resume names the sensor as its reconnect found it: none when it did not
// get that far.
OperationResult NamedAtItsEnd(OperationResult result);

}  // namespace vantrel::cli
