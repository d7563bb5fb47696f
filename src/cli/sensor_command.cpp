/*
 * Carries a sensor command from its parsed options to an exit code. The usage checks come first,
 * and the code after them relies on them: the port and the baud rate are read again later without
 * a second test. One session is then built for the run, and either the plan or the connect and the
 * command's own operation fills a single result. The helpers at the end build or trim such results
 * by value, so a step that ends a run early still reports what the connect found.
 */
#include "cli/sensor_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>

#include "cli/dry_run.h"
#include "cli/json_report.h"
#include "cli/verdict.h"
#include "operations/failure_cause.h"
#include "platform/baud_rates.h"
#include "platform/com_ports.h"
#include "platform/program_dir.h"

namespace vantrel::cli {
namespace {

// The prefix is stripped only when something follows it: "COM3" gives 3, while a bare "COM" goes
// to the number parser whole and is refused. The number must use up the text, so "3x" is refused
// too, as is the mixed-case "Com3".
std::optional<int> ComNumberOf(std::string_view text) {
    if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
        text.remove_prefix(3);
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || !IsValidComPort(number)) {
        return std::nullopt;
    }
    return number;
}

bool IsDevicePath(std::string_view text) { return text.find('/') != std::string_view::npos; }

std::string LastWordsOf(std::string_view texts) {
    const auto lines = NonBlankLines(texts);
    return lines.empty() ? std::string() : std::string(lines.back());
}

// The handler is installed before the connect, which can itself end with stopRequested. A connect
// that failed but left the port open still reaches Perform, so commands have to look at connected
// before they build on it.
CommandResult Performed(const SensorCommand& command, Session& session,
                        const CommandOptions& options) {
    InstallInterruptHandler();
    const OperationResult connected = session.core.operations.TryToConnect();
    // A stop may come before the port was opened: it is no port failure.
    const bool goesOn = connected.portOpen && !connected.stopRequested;
    OperationResult done = goesOn ? command.Perform(session, options, connected) : connected;
    // Worked out before the next line moves done away.
    const int exitCode = ExitCodeOf(connected, done);
    return EndedWith(std::move(done), exitCode);
}

}  // namespace

void SensorCommand::DeclareOptions(CLI::App& command, CommandOptions& options) const {
    command.add_option("--port", options.port, "COM number (3 or COM3) or device path")->required();
    command.add_option("--baud", options.bitRate, "9600, 19200, 38400, 57600 or 115200")
        ->capture_default_str();
    command.add_flag("--json", options.json, "print one JSON object when the operation ends");
    command.add_flag("--verbose", options.verbose,
                     "on a terminal, show every answer of the boot loader as it comes");
    // Unknown arguments are named by us, as unknown options rather than "not expected".
    command.allow_extras();
    DeclareOwnOptions(command, options);
}

// RunCommand builds a Session that dereferences BaudIndexOf without a test, so the rate has to be
// refused here.
UsageCheck SensorCommand::CheckUsage(const CommandOptions& options) const {
    if (!IsPortOption(options.port)) {
        return UsageProblem{"--port: not a COM number from 1 to 255 nor a device path"};
    }
    if (!BaudIndexOf(options.bitRate)) {
        return UsageProblem{"--baud: one of 9600, 19200, 38400, 57600, 115200"};
    }
    return CheckOwnUsage(options);
}

int SensorCommand::Run(const CommandOptions& options) const {
    if (const auto problem = CheckUsage(options)) return UsageError(options, *problem);
    SystemTerminal system;
    const CommandResult result = RunCommand(*this, options, ProgramDirectory(), system.terminal());
    if (options.json) {
        std::cout << JsonReport(options, result, NamesIdentificationBefore()) << std::flush;
    } else {
        std::cerr << VerdictLine(options, result) << std::flush;
    }
    return result.exitCode;
}

void DeclareDryRunOption(CLI::App& command, CommandOptions& options) {
    command.add_flag("--dry-run", options.dryRun,
                     "check the files, the port and the sensor's identification, print the "
                     "steps, and change nothing");
}

void DeclareVerifyOption(CLI::App& command, CommandOptions& options) {
    command.add_flag("--verify", options.verify,
                     "read every restored page back and fail on one that differs");
}

bool IsPortOption(std::string_view text) { return IsDevicePath(text) || ComNumberOf(text); }

PortAddress PortOfOption(std::string_view text, const std::string& programDirectory) {
    if (IsDevicePath(text)) return DevicePathAddress(std::string(text));
    // The 0 stands in only for text that never passed IsPortOption.
    return ComPortAddress(programDirectory, ComNumberOf(text).value_or(0));
}

CommandResult RunCommand(const SensorCommand& command, const CommandOptions& options,
                         const std::string& programDirectory, Terminal& terminal) {
    // Read before the session is built, so the reported seconds include setting it up as well as
    // the operation.
    const double start = terminal.clock.Now();
    Session session(options, command.DownloadsAlone(), PortOfOption(options.port, programDirectory),
                    programDirectory, terminal);
    CommandResult result = options.dryRun ? Planned(command, session, options, programDirectory)
                                          : Performed(command, session, options);
    // The held chatter is shown while the console is still open, and the texts are copied into the
    // result before the session goes out of scope.
    session.status.ShowHeldChatter();
    session.console.Close();
    result.status = session.status.all;
    result.seconds = terminal.clock.Now() - start;
    return result;
}

// The port is judged by the connect alone, the rest by the final result. A stop before the port
// opened therefore counts as a failed operation rather than as kPortNotOpened.
int ExitCodeOf(const OperationResult& connected, const OperationResult& done) {
    if (!connected.portOpen && !connected.stopRequested) return kPortNotOpened;
    return done.Succeeded() ? kSucceeded : kOperationFailed;
}

// Starts from a copy of the connect's result, so its identification and any unfinished journal
// carry over; a caller that has settled the journal must clear them, as SettleResume does.
// lastText is overwritten even when texts hold no words, unlike in WithLastWords.
OperationResult EndedBy(const OperationResult& connected, ServiceOutcome outcome,
                        std::optional<UpdateStep> failedStep, std::string_view texts) {
    OperationResult ended = connected;
    ended.outcome = outcome;
    ended.failedStep = failedStep;
    ended.cause = outcome == ServiceOutcome::kFailed ? std::string(FailureCause(texts)) : "";
    ended.lastText = LastWordsOf(texts);
    return ended;
}

OperationResult WithLastWords(OperationResult result, std::string_view texts) {
    if (auto words = LastWordsOf(texts); !words.empty()) result.lastText = std::move(words);
    return result;
}

// A result copied from the connect still carries the identification found then, which must not
// pass for the one after a failed operation.
OperationResult NamedAtItsEnd(OperationResult result) {
    if (!result.Succeeded()) result.identificationAfter.clear();
    return result;
}

}  // namespace vantrel::cli
