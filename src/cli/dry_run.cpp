#include "cli/dry_run.h"

#include "cli/cli_texts.h"
#include "cli/sensor_command.h"
#include "platform/places.h"

namespace vantrel::cli {
namespace {

constexpr std::string_view kChecked = "CHECKED: ";

std::string Listed(const Plan& plan, std::string_view operation) {
    std::string text;
    for (const auto& line : plan.checked) text += std::string(kChecked) + line + "\n";
    text += "DRY RUN: NOTHING THAT CHANGES THE SENSOR WAS SENT. '" + std::string(operation) +
            "' WOULD:\n";
    for (std::size_t step = 0; step < plan.steps.size(); ++step) {
        text += "  " + std::to_string(step + 1) + ". " + plan.steps[step] + "\n";
    }
    return text;
}

// Tells the plan's texts; the result as they give it.
OperationResult Told(Session& session, const OperationResult& identified, ServiceOutcome outcome,
                     std::optional<UpdateStep> failedStep, const std::string& text) {
    const auto mark = session.TextMark();
    session.status.Append(text);
    return EndedBy(identified, outcome, failedStep, session.TextsSince(mark));
}

CommandResult Refused(Session& session, const Plan& plan, const OperationResult& identified,
                      int exitCode) {
    const std::string text = std::string(cli_texts::kDryRunRefused) + plan.refusal->text + "\n";
    return EndedWith(Told(session, identified, ServiceOutcome::kFailed, plan.refusal->step, text),
                     exitCode);
}

CommandResult WithSignature(CommandResult result, const Plan& plan) {
    result.operation.signature = plan.signature;
    return result;
}

CommandResult PlannedOnSensor(const SensorCommand& command, Session& session,
                              const CommandOptions& options, Plan& plan) {
    const OperationResult identified = session.core.operations.IdentifyWithoutRecord();
    if (!identified.Succeeded()) {
        return EndedWith(identified, ExitCodeOf(identified, identified));
    }
    plan.checked.push_back("port " + session.controls.Port().device + " at " +
                           std::to_string(options.bitRate) +
                           " bit/s: the sensor identified itself");
    command.PlanWithSensor(session, options, plan);
    if (plan.refusal) return Refused(session, plan, identified, kOperationFailed);
    CommandResult listed = EndedWith(Told(session, identified, ServiceOutcome::kSucceeded,
                                          std::nullopt, Listed(plan, options.operation)),
                                     kSucceeded);
    listed.plannedSteps = static_cast<int>(plan.steps.size());
    return listed;
}

}  // namespace

CommandResult Planned(const SensorCommand& command, Session& session, const CommandOptions& options,
                      const std::string& programDirectory) {
    Plan plan;
    command.PlanBeforePort(options, SignatureRules{TrustedKeyDirectories(programDirectory), {}},
                           plan);
    // A refusal before the port: nothing was opened, and nothing is said of a port.
    if (plan.refusal) {
        return WithSignature(Refused(session, plan, OperationResult{}, kOperationFailed), plan);
    }
    return WithSignature(PlannedOnSensor(command, session, options, plan), plan);
}

}  // namespace vantrel::cli
