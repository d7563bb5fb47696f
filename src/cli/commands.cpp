/*
 * Checks a command's options and files before the port is opened, runs a sensor command in a
 * session, and words its result as one line. UsageProblem comes first and gives an empty text when
 * the run may start. RunCommand then either hands over to the dry run or connects, settles an
 * update's or a resume's journal, and runs the table's entry for the operation. What the session
 * gathered goes into the CommandResult, from which VerdictLine builds the closing line.
 */
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/dry_run.h"
#include "cli/json_report.h"
#include "cli/ports_command.h"
#include "cli/session.h"
#include "operations/core.h"
#include "operations/failure_cause.h"
#include "operations/front_end_files.h"
#include "operations/front_end_transfers.h"
#include "operations/operation_texts.h"
#include "operations/service_recorder.h"
#include "operations/sensor_operations.h"
#include "platform/baud_rates.h"
#include "platform/clock.h"
#include "platform/com_ports.h"
#include "platform/places.h"
#include "platform/serial_port.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// The error_code overload keeps a missing or unreadable path from throwing: it counts as no file,
// as does a directory. A link is followed to its target.
bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool NeedsProject(const std::string& operation) {
    return operation == "backup" || operation == "restore" || operation == "update";
}

// Swallows the texts that loading the project would show: the check gives its finding back as a
// string instead.
class QuietStatus final : public StatusWindow {
public:
    void Append(std::string_view) override {}
    void Reset(std::string_view) override {}
};

// The project as the operation will load it, or what is wrong with it.
std::string ProjectProblem(const CommandOptions& options, ProjectSettingsRecord& settings) {
    QuietStatus quiet;
    CurrentPaths paths;
    ProjectFiles project(quiet, paths, ProjectFileOfOptions(options.projectFile, paths));
    project.SelectProjectFile();
    // Copied before the test of ready, because the checks below need the paths of a project that
    // failed to load, and the caller needs the settings of one that loaded.
    settings = project.settings;
    if (project.ready) return {};
    const std::string path = Absolute(options.projectFile);
    // Only a project that loaded whole has its S-record paths formed.
    const auto missing = [](const std::string& srecord) {
        // An empty path is not reported as a missing file; it falls through to the general reason
        // at the end.
        return !srecord.empty() && !RegularFileExists(srecord);
    };
    // The program-memory file counts only when the project downloads it first; otherwise a missing
    // one must not be blamed.
    if (settings.programMemoryFirst == 1 && missing(settings.programMemorySrecPath)) {
        return "--project " + path + ": its program-memory S-record file does not exist: " +
               settings.programMemorySrecPath;
    }
    if (missing(settings.firmwareSrecPath)) {
        return "--project " + path +
               ": its S-record file does not exist: " + settings.firmwareSrecPath;
    }
    const std::string fault = CheckProjectFile(path).Reason();
    return "--project " + path + ": cannot be used" + (fault.empty() ? "" : ": " + fault);
}

// A firmware file of another kind is named as such before the port is opened, rather than
// refused as a damaged S-record file once the sensor is connected.
std::string FirmwareKindProblem(const std::string& option, const std::string& path) {
    // No words means that no other kind was recognised, not that the file is a valid S-record
    // file.
    const auto words = FirmwareKindWords(FirmwareKindOfFile(path));
    if (words.empty()) return {};
    return option + ": not an S-record file: " + path + " looks like " + std::string(words);
}

// The S-record files the update downloads.
std::string ProjectFirmwareProblem(const CommandOptions& options,
                                   const ProjectSettingsRecord& settings) {
    const std::string option = "--project " + Absolute(options.projectFile);
    // One problem is reported at a time, the program-memory file's before the firmware's.
    if (settings.programMemoryFirst == 1) {
        auto problem = FirmwareKindProblem(option, settings.programMemorySrecPath);
        if (!problem.empty()) return problem;
    }
    return FirmwareKindProblem(option, settings.firmwareSrecPath);
}

// A file's content or the system is at fault: the options' help cannot help.
UsageProblemText NotInOptions(std::string text) { return {std::move(text), false}; }

// A backup file the update cannot write would stop it only after it connected; found here,
// nothing at all is sent.
UsageProblemText BackupFileProblem(const CommandOptions& options) {
    if (options.backupFile.empty()) {
        return {"--backup: the project makes an EEPROM backup; name its file"};
    }
    const std::string path = Absolute(options.backupFile);
    // The length is taken after the path was made absolute, so a short relative name in a deep
    // folder can still be too long.
    if (path.size() > kMaxPathLength) {
        return {"--backup: the path is longer than 259 characters: " + path};
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    // status() follows the link and symlink_status() looks at the link itself. Without this test a
    // dangling link would pass for a file that does not exist yet.
    if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(status)) {
        return {"--backup: a link to a file that does not exist: " + path + " -> " +
                fs::read_symlink(path, error).string()};
    }
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return {"--backup: not a regular file: " + path};
        if (!options.overwrite) {
            return {"--backup: the file exists; --overwrite replaces it: " + path};
        }
        // Asked only once --overwrite is given. The false marks a problem of the system, for which
        // the options' help is no use.
        if (const auto replaceable = FileReplaceable(path); !replaceable) {
            return {"--backup: cannot replace the file " + path + ": " + replaceable.Reason(),
                    false};
        }
    }
    std::string folder;
    // Reached for a new file and for a replaceable one alike: both need a folder that can be
    // written.
    if (const auto writable = BackupFolderWritable(path, folder); !writable) {
        return {"--backup: cannot write in the folder " + folder + ": " + writable.Reason(), false};
    }
    return {};
}

// Searches from the back: of required, optional, required, optional it gives the third. None
// required gives nullopt. The signature is returned as a copy, so it does not depend on the list
// afterwards.
std::optional<FirmwareSignature> LastRequiredSignature(const FirmwareSignatures& signatures) {
    const auto& checked = signatures.Checked();
    const auto last = std::find_if(checked.rbegin(), checked.rend(),
                                   [](const FirmwareSignature& one) { return one.required; });
    if (last == checked.rend()) return std::nullopt;
    return *last;
}

}  // namespace

std::string_view FailedStepWord(UpdateStep step) {
    return step == UpdateStep::kNewFirmware ? "firmware" : UpdateStepWord(step);
}

namespace {

// The last text line without its framing blanks, escaped as a terminal shows it.
std::string LastTextWords(const std::string& status) {
    const std::string last = LastTextLine(status);
    if (last.empty()) return last;
    const auto first = last.find_first_not_of(' ');
    // Both ends are positions within the line, hence the + 1: "  Retry now " has its first letter
    // at 2 and its last at 10, which gives 9 characters.
    return EscapeControls(last.substr(first, last.find_last_not_of(' ') - first + 1));
}

// The cause in a few words, then the advice the status texts end with.
std::string FailureWords(const CommandResult& result) {
    const std::string advice = LastTextWords(result.status);
    // Only a failed outcome is searched for a cause; any other, such as an interruption, gets the
    // advice alone.
    const std::string_view cause = result.outcome == ServiceOutcome::kFailed
                                       ? FailureCause(result.status)
                                       : std::string_view();
    if (cause.empty()) return advice;
    if (advice.empty()) return std::string(cause);
    return std::string(cause) + "; " + advice;
}

std::string DryRunVerdictLine(const CommandOptions& options, const CommandResult& result) {
    const std::string what = "dry run: the " + options.operation;
    if (result.outcome == ServiceOutcome::kSucceeded) {
        // One step reads "(1 step)", three read "(3 steps)".
        const int steps = result.plannedSteps;
        return what + " can start (" + std::to_string(steps) + (steps == 1 ? " step" : " steps") +
               "); nothing was changed\n";
    }
    std::string words = FailureWords(result);
    // rfind from position 0 is a test for the start only. The refusal's opening words are dropped
    // there because "cannot start" already says them; behind a cause they stay.
    if (words.rfind(cli_texts::kDryRunRefused, 0) == 0) {
        words.erase(0, cli_texts::kDryRunRefused.size());
    }
    return what + " cannot start" + (words.empty() ? "" : ": " + words) + "; nothing was changed\n";
}

}  // namespace

// Gives one line with its line break. Without a failed step it tells the time, 12.34 seconds as
// "12.3 s"; with one it tells the step and the reason instead.
std::string VerdictLine(const CommandOptions& options, const CommandResult& result) {
    if (options.dryRun) return DryRunVerdictLine(options, result);
    std::array<char, 32> seconds{};
    std::snprintf(seconds.data(), seconds.size(), "%.1f", result.seconds);
    std::string line = options.operation + " " + std::string(ServiceOutcomeWord(result.outcome));
    if (!result.failedStep) {
        line += " in " + std::string(seconds.data()) + " s";
        // The run itself has no failed step, but the journal still holds a restore for the
        // connected sensor, so the line must not read as if all were done.
        if (result.restoreWaits) {
            line += "; this sensor waits for its EEPROM restore: run `vantrel resume --port " +
                    options.port + "`";
        }
        return line + "\n";
    }
    line += " at " + std::string(FailedStepWord(*result.failedStep));
    const std::string words = FailureWords(result);
    if (!words.empty()) line += ": " + words;
    // One piece of advice: the status text's own command, where it ends with one.
    if (result.resumable && words.find("'vantrel ") == std::string::npos) {
        line += "; run `vantrel resume --port " + options.port + "`";
    }
    return line + "\n";
}

// Gives the first problem found, or an empty text when the options are usable. The order matters:
// the plain option values come first, then that the project file exists, and only then is it
// loaded and its content judged.
UsageProblemText UsageProblem(const CommandOptions& options) {
    if (!IsPortOption(options.port))
        return {"--port: not a COM number from 1 to 255 nor a device path"};
    if (!BaudIndexOf(options.bitRate)) return {"--baud: one of 9600, 19200, 38400, 57600, 115200"};
    const std::string& operation = options.operation;
    if (NeedsProject(operation)) {
        if (!IsFile(options.projectFile))
            return {"--project: no such file: " + options.projectFile};
        // Filled by ProjectProblem; the update's checks below rely on it, so they must stay after
        // that call.
        ProjectSettingsRecord settings;
        if (auto problem = ProjectProblem(options, settings); !problem.empty()) {
            return NotInOptions(problem);
        }
        if (operation == "update") {
            if (auto problem = ProjectFirmwareProblem(options, settings); !problem.empty()) {
                return NotInOptions(problem);
            }
        }
        // The backup path matters only when the project asks for a backup: an update without one
        // may leave --backup empty.
        if (operation == "update" && settings.createEepromBackup == 1) {
            if (auto problem = BackupFileProblem(options); !problem.empty()) return problem;
        }
    }
    if (operation == "restore" && !IsFile(options.backupFile)) {
        return {"--input: no such file: " + options.backupFile};
    }
    if (operation == "download" && !IsFile(options.firmwareFile)) {
        return {"--file: no such file: " + options.firmwareFile};
    }
    if (operation == "download") {
        // With a file of no other known kind the text is empty, which the caller reads as no
        // problem, whatever the help flag says.
        return NotInOptions(FirmwareKindProblem("--file", options.firmwareFile));
    }
    return {};
}

namespace {

// The command's report of what the operation did. Only an update or a resume that
// identified the sensor at its end names an identification after it.
void TakeOperationResult(const CommandOptions& options, const OperationResult& done,
                         CommandResult& result) {
    result.outcome = done.outcome;
    result.failedStep = done.failedStep;
    result.records = done.records;
    // The other commands keep the identification read on connecting. For these two it moves to
    // identificationBefore, and a run that did not succeed leaves the later one empty.
    if (options.operation != "update" && options.operation != "resume") return;
    result.identificationBefore = result.identification;
    result.identification =
        done.outcome == ServiceOutcome::kSucceeded ? done.identificationAfter : std::string();
}

}  // namespace

namespace {

// Each entry has its name, what settles the journal before the run, and the run. A null pointer
// means that the command has no journal to settle.
constexpr std::array kSensorCommands{
    SensorCommand{"identify", nullptr, RunIdentify},
    SensorCommand{"backup", nullptr, RunBackup},
    SensorCommand{"restore", nullptr, RunRestore},
    SensorCommand{"download", nullptr, RunDownload},
    SensorCommand{"update", SettleUpdateJournal, RunUpdate},
    SensorCommand{"resume", SettleResumeJournal, RunResume},
};

// The options have named one of the sensor commands; anything else runs as the update.
const SensorCommand& SensorCommandOf(const std::string& operation) {
    const auto found =
        std::find_if(kSensorCommands.begin(), kSensorCommands.end(),
                     [&](const SensorCommand& one) { return one.name == operation; });
    // The fallback looks itself up by name, so the table must keep its "update" entry: without it
    // this call would never end.
    return found != kSensorCommands.end() ? *found : SensorCommandOf("update");
}

}  // namespace

// Runs one command from connecting to the filled result. The options must have passed
// UsageProblem, since nothing here checks them again.
CommandResult RunCommand(const CommandOptions& options, const std::string& programDirectory) {
    if (options.dryRun) {
        return DryRun(options, PortOfOption(options.port, programDirectory), programDirectory);
    }
    // Started before the session is made, so that the reported seconds include connecting.
    SteadyClock clock;
    const double start = clock.Now();
    // Declared before the session and therefore destroyed after it. The settling step receives it
    // first, then the run.
    std::optional<UpdateJournal> journal;
    Session session(options, PortOfOption(options.port, programDirectory), programDirectory);
    CommandResult result;
    // Installed before connecting, so that a Ctrl-C during the connection is already counted as a
    // stop.
    InstallInterruptHandler();
    const OperationResult connected = session.core.operations.TryToConnect();
    if (connected.outcome == ServiceOutcome::kSucceeded) {
        result.identification = connected.identificationAfter;
    }
    const bool stopped = session.events.StopRequested();
    // A stop may come before the port was opened: it is no port failure.
    const bool portNotOpened = !stopped && !session.core.link.IsOpen();
    const SensorCommand& command = SensorCommandOf(options.operation);
    std::optional<CommandResult> ended;
    // Needs an open port and no stop. A result given here ends the command without its run; none
    // lets it go on.
    if (!stopped && !portNotOpened && command.settleJournal != nullptr) {
        ended = command.settleJournal(options, session, journal,
                                      connected.outcome == ServiceOutcome::kSucceeded);
    }
    if (stopped || portNotOpened) {
        result.outcome = connected.outcome;
        result.failedStep = connected.failedStep;
    } else if (ended) {
        // The settled result replaces the whole of result, so the identification read on
        // connecting is carried over first.
        ended->identification = result.identification;
        result = *ended;
    } else {
        // Also reached when connecting failed with the port open: the command then runs all the
        // same and its own outcome counts.
        TakeOperationResult(options, command.run(session, options, journal), result);
    }
    // An interruption explains a run that did not succeed, but a press that came too late to stop
    // a successful one leaves it a success.
    if (session.events.interrupted && result.outcome != ServiceOutcome::kSucceeded) {
        result.outcome = ServiceOutcome::kInterrupted;
    }
    // The port is judged first. A stop before it was opened is no port failure, so it gives
    // kOperationFailed.
    result.exitCode = portNotOpened                                  ? kPortNotOpened
                      : result.outcome == ServiceOutcome::kSucceeded ? kSucceeded
                                                                     : kOperationFailed;
    // Asked after the run, so it tells what is still unfinished now. Resuming may be offered for
    // whichever sensor the journal names, while restoreWaits also needs it to be the connected
    // one.
    const auto left = session.core.operations.UnfinishedUpdate();
    result.resumable = left && (left->NeedsRestore() || left->NeedsReconnectOnly());
    result.restoreWaits = left && left->NeedsRestore() &&
                          SameSensor(*left, session.core.operations.ConnectedSensor());
    // The held line must be shown before the console closes. It is already part of the collected
    // text, so showing it adds nothing to the report.
    session.status.ShowHeldChatter();
    session.console.Close();
    result.status = session.status.all;
    result.signature = LastRequiredSignature(session.core.transfers.download.signatures);
    result.seconds = clock.Now() - start;
    return result;
}

}  // namespace vantrel::cli
