/*
 * Builds the closing line of a run from the options and the finished result. A dry run has a form
 * of its own; a real run names the operation and its outcome, then either the elapsed time or the
 * failed step with its reason. Both forms take the reason from FailureWords, which joins the cause
 * with the last status text.
 */
#include "cli/verdict.h"

#include <array>
#include <cstdio>

#include "cli/cli_texts.h"
#include "cli/console_writer.h"

namespace vantrel::cli {
namespace {

// The last text without its framing blanks, escaped as a terminal shows it.
std::string LastTextWords(const std::string& last) {
    const auto first = last.find_first_not_of(' ');
    // A text of blanks alone has no first character to keep; without this return, npos would reach
    // substr as the start and make it throw.
    if (first == std::string::npos) return {};
    return EscapeControls(last.substr(first, last.find_last_not_of(' ') - first + 1));
}

// The cause in a few words, then the advice the status texts end with.
std::string FailureWords(const OperationResult& result) {
    const std::string advice = LastTextWords(result.lastText);
    if (result.cause.empty()) return advice;
    if (advice.empty()) return result.cause;
    return result.cause + "; " + advice;
}

std::string DryRunVerdictLine(const CommandOptions& options, const CommandResult& result) {
    const std::string what = "dry run: the " + options.operation;
    if (result.operation.Succeeded()) {
        const int steps = result.plannedSteps;
        return what + " can start (" + std::to_string(steps) + (steps == 1 ? " step" : " steps") +
               "); nothing was changed\n";
    }
    std::string words = FailureWords(result.operation);
    // rfind from position 0 matches only at the very start. The line below already says that the
    // run cannot start, so the refusal text is cut off, and if nothing is left the line gives no
    // reason.
    if (words.rfind(cli_texts::kDryRunRefused, 0) == 0) {
        words.erase(0, cli_texts::kDryRunRefused.size());
    }
    return what + " cannot start" + (words.empty() ? "" : ": " + words) + "; nothing was changed\n";
}

std::string ResumeAdvice(const CommandOptions& options) {
    return "run `vantrel resume --port " + options.port + "`";
}

}  // namespace

std::string_view FailedStepWord(UpdateStep step) {
    return step == UpdateStep::kNewFirmware ? "firmware" : UpdateStepWord(step);
}

std::string VerdictLine(const CommandOptions& options, const CommandResult& result) {
    if (options.dryRun) return DryRunVerdictLine(options, result);
    const OperationResult& done = result.operation;
    std::string line = options.operation + " " + std::string(ServiceOutcomeWord(done.outcome));
    // The missing step, not the outcome, selects the timed form. The return in this branch also
    // keeps the dereference of failedStep further down valid.
    if (!done.failedStep) {
        std::array<char, 32> seconds{};
        std::snprintf(seconds.data(), seconds.size(), "%.1f", result.seconds);
        line += " in " + std::string(seconds.data()) + " s";
        if (done.restoreWaits) {
            line += "; this sensor waits for its EEPROM restore: " + ResumeAdvice(options);
        }
        return line + "\n";
    }
    line += " at " + std::string(FailedStepWord(*done.failedStep));
    const std::string words = FailureWords(done);
    if (!words.empty()) line += ": " + words;
    // One piece of advice: the status text's own command, where it ends with one.
    if (done.Resumable() && words.find("'vantrel ") == std::string::npos) {
        line += "; " + ResumeAdvice(options);
    }
    return line + "\n";
}

}  // namespace vantrel::cli
