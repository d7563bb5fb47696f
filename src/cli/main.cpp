// vantrel: the sensor operations of the update panel from a command line.

#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "cli/console_writer.h"
#include "cli/json_report.h"
#include "cli/ports_command.h"
#include "cli/verify_command.h"
#include "operations/front_end_files.h"
#include "platform/program_dir.h"
#include "platform/terminal.h"
#include "vantrel_version.h"

namespace {

using vantrel::cli::CommandOptions;
using vantrel::cli::CommandResult;

// Shown when a run names no command at all. It is plain text, not built from the subcommands, so
// it must be kept in step with those that Run declares.
constexpr std::string_view kCommands =
    "identify, backup, restore, download, update, resume, journal, verify or ports";

// Declares what the commands that talk to a sensor have in common. The parser keeps references
// into options and writes through them while it parses, so the object must outlive the parse.
// Commands that need no port declare --json for themselves instead.
void AddPortOptions(CLI::App& command, CommandOptions& options) {
    command.add_option("--port", options.port, "COM number (3 or COM3) or device path")->required();
    // The help shows the value options.bitRate holds at this moment, so the default is set in
    // CommandOptions alone and must be in place before this call.
    command.add_option("--baud", options.bitRate, "9600, 19200, 38400, 57600 or 115200")
        ->capture_default_str();
    command.add_flag("--json", options.json, "print one JSON object when the operation ends");
    command.add_flag("--verbose", options.verbose,
                     "on a terminal, show every answer of the boot loader as it comes");
    // Unknown arguments are named by us, as unknown options rather than "not expected".
    command.allow_extras();
}

void AddVerifyOption(CLI::App& command, CommandOptions& options) {
    command.add_flag("--verify", options.verify,
                     "read every restored page back and fail on one that differs");
}

void AddDryRunOption(CLI::App& command, CommandOptions& options) {
    command.add_flag("--dry-run", options.dryRun,
                     "check the files, the port and the sensor's identification, print the "
                     "steps, and change nothing");
}

// "Run with --help" goes only with a fault in the options, which their help explains.
int UsageError(const CommandOptions& options, const std::string& problem, bool helpHelps = true) {
    // In JSON mode the fault goes to standard output, where the caller waits for the object.
    // Otherwise it goes to standard error.
    if (options.json) {
        std::cout << vantrel::cli::JsonUsageReport(options, problem) << std::flush;
    } else {
        // The operation must be set by now, or the message cannot name the command. With backup
        // and a stray word x this prints "vantrel backup: unexpected argument: x"; with no
        // operation the line starts with "vantrel: ".
        std::cerr << "vantrel" << (options.operation.empty() ? "" : " " + options.operation) << ": "
                  << problem << (helpHelps ? "\nRun with --help for more information.\n" : "\n");
    }
    return vantrel::cli::kUsageError;
}

// Each stream is asked about separately, since one may be redirected to a file while the other
// still is a terminal.
vantrel::cli::ConsoleWriter StandardConsole() {
    return vantrel::cli::ConsoleWriter(std::cout, vantrel::StandardOutputIsTerminal(), std::cerr,
                                       vantrel::StandardErrorIsTerminal());
}

// Exit code 0 only when every file would be taken by an update.
int Verify(const CommandOptions& options) {
    // Stays empty when no --project is given, as only a project names a required key here.
    std::string requiredKeyId;
    if (!options.projectFile.empty()) {
        vantrel::ProjectSettingsRecord project;
        // A project that cannot be loaded ends the run before any file is checked, because the key
        // to check against is then unknown. The help hint is left out: the fault lies in the
        // project file, not in how the options were written.
        if (const auto loaded = vantrel::LoadProjectFile(options.projectFile, project); !loaded) {
            return UsageError(
                options, "--project: cannot be used: " + options.projectFile + ": " + loaded.Reason(),
                false);
        }
        requiredKeyId = project.signingKeyId;
    }
    const auto verified =
        vantrel::cli::VerifyFiles(options.verifyFiles, requiredKeyId, vantrel::ProgramDirectory());
    // Worked out once, before the output is chosen, so that the exitCode in the JSON object and
    // the one the process returns cannot differ.
    const int exitCode = vantrel::cli::AllVerified(verified) ? vantrel::cli::kSucceeded
                                                             : vantrel::cli::kOperationFailed;
    if (options.json) {
        std::cout << vantrel::cli::JsonVerifyReport(verified, exitCode) << std::flush;
        return exitCode;
    }
    auto console = StandardConsole();
    vantrel::cli::PrintVerifyResult(console, verified);
    return exitCode;
}

// Succeeds whatever the list holds: an empty list or a port in use is an answer, not a failure. No
// prober is passed, so ListPorts uses its default, ProbePort.
int Ports(const CommandOptions& options) {
    const auto listed = vantrel::cli::ListPorts(vantrel::PlacesOf(vantrel::ProgramDirectory()),
                                                vantrel::FindSystemSerialPorts());
    if (options.json) {
        std::cout << vantrel::cli::JsonPorts(listed) << std::flush;
        return vantrel::cli::kSucceeded;
    }
    auto console = StandardConsole();
    console.Status(vantrel::cli::PortsListing(listed));
    console.Close();
    return vantrel::cli::kSucceeded;
}

// What the arguments left over mean, or empty when none are.
std::string ExtrasProblem(const CLI::App& app, const CLI::App* command) {
    // The argument true makes the parser look into the subcommands too, so words left over after
    // the command name are found as well as those before it.
    const auto extras = app.remaining(true);
    if (extras.empty()) {
        // Without leftovers, a missing command is still a problem. An empty result therefore means
        // two things at once: nothing was left over, and a command was named.
        return command == nullptr ? "name a command: " + std::string(kCommands) : std::string();
    }
    // One leftover is enough for the message; those after it are often just its values, like the 3
    // in "--prot 3".
    const std::string& first = extras.front();
    // The length check keeps a lone "-" from being called an option: after backup it is reported
    // as "unexpected argument: -".
    if (first.size() > 1 && first[0] == '-') return "unknown option: " + first;
    if (command == nullptr) return "unknown command: " + first;
    return "unexpected argument: " + first;
}

// Declares the commands, parses the arguments into options, then hands over to one command and
// returns the exit code of the process. Journal, verify and ports are dealt with first and return
// early; the commands that use a sensor go on through UsageProblem to RunCommand.
int Run(int argc, char** argv, CommandOptions& options) {
    CLI::App app{"Sensor firmware update from the command line."};
    app.set_version_flag("--version", std::string("vantrel ") + vantrel::kVersion);
    // Declared here and again on the subcommands, all bound to the same field, so that both
    // "vantrel --json ports" and "vantrel ports --json" work.
    app.add_flag("--json", options.json, "print one JSON object when the operation ends");
    // Leftover words are collected instead of ending the parse, so that ExtrasProblem can word
    // them: "vantrel bakup" becomes "unknown command: bakup".
    app.allow_extras();

    auto* identify = app.add_subcommand("identify", "connect and show the identification text");
    AddPortOptions(*identify, options);

    auto* backup = app.add_subcommand("backup", "read every EEPROM page into a backup file");
    AddPortOptions(*backup, options);
    backup->add_option("--project", options.projectFile, "project file (INI)")->required();
    // The backupFile field serves several commands: the file written here, the file read by
    // restore's --input, and update's --backup.
    backup->add_option("--output", options.backupFile, "backup file to write")->required();
    backup->add_flag("--overwrite", options.overwrite, "replace an existing backup file");

    auto* restore = app.add_subcommand("restore", "write a backup file into the selected pages");
    AddPortOptions(*restore, options);
    AddDryRunOption(*restore, options);
    restore->add_option("--project", options.projectFile, "project file (INI)")->required();
    restore->add_option("--input", options.backupFile, "backup file to read")->required();
    AddVerifyOption(*restore, options);

    auto* download = app.add_subcommand("download", "stream an S-record file to the boot loader");
    AddPortOptions(*download, options);
    AddDryRunOption(*download, options);
    download->add_option("--file", options.firmwareFile, "S-record file")->required();

    auto* update = app.add_subcommand("update", "the armed update sequence of a project");
    AddPortOptions(*update, options);
    AddDryRunOption(*update, options);
    update->add_option("--project", options.projectFile, "project file (INI)")->required();
    // Unlike backup's --output this is not required by the parser, so backupFile can still be
    // empty when an update reaches UsageProblem.
    update->add_option("--backup", options.backupFile, "backup file for the EEPROM pages");
    update->add_flag("--overwrite", options.overwrite, "replace an existing backup file");
    update->add_flag("--discard-journal", options.discardJournal,
                     "start anew over the journal of an update that did not complete");
    update->add_flag("--other-sensor", options.otherSensor,
                     "over an unfinished update, write its backup even into a sensor whose "
                     "identification differs");
    AddVerifyOption(*update, options);

    auto* resume = app.add_subcommand(
        "resume", "finish an interrupted update from its journal: restore, then reconnect");
    // Resume takes the port options but declares neither a project nor a backup file, as it works
    // from the journal.
    AddPortOptions(*resume, options);
    resume->add_flag("--other-sensor", options.otherSensor,
                     "write the backup even into a sensor whose identification differs");
    AddVerifyOption(*resume, options);

    // Needs no port, so AddPortOptions is not used; --json and the handling of leftovers are set
    // up here instead.
    auto* journal = app.add_subcommand("journal", "list the updates that did not complete");
    journal->add_flag("--json", options.json, "print them as one JSON object");
    journal->add_option("--forget", options.forgetSensor,
                        "forget that a sensor's EEPROM backup waits to be written back: its "
                        "identification, as this listing prints it");
    journal->allow_extras();

    auto* verify = app.add_subcommand(
        "verify", "check S-record files as an update would: records and signature");
    // A name without dashes makes this positional: the words after verify are collected as files,
    // and at least one is required.
    verify->add_option("files", options.verifyFiles, "S-record files")->required();
    verify->add_option("--project", options.projectFile,
                       "project file (INI) whose required signing key applies");
    verify->add_flag("--json", options.json, "print one JSON object");

    auto* ports = app.add_subcommand(
        "ports", "list the serial ports as the window's COM selector does, and which are in use");
    ports->add_flag("--json", options.json, "print them as one JSON object");

    try {
        // Fills options through the references bound above. A missing required option or a value
        // that does not convert throws here.
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // CLI::Success derives from CLI::ParseError, so this handler must stand first; otherwise a
        // request for help would be reported as a usage error. The call prints the text asked for
        // and gives the exit code.
        return app.exit(done);  // --help, --version
    } catch (const CLI::ParseError& error) {
        // The parser remembers a subcommand it had reached before it failed, so the message can
        // still name the command.
        const auto parsed = app.get_subcommands();
        const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
        if (command != nullptr) options.operation = command->get_name();
        // A misspelled option is named first: it is why a required one seems missing.
        const std::string extras =
            app.remaining(true).empty() ? std::string() : ExtrasProblem(app, command);
        // Both faults are given when there are leftovers: "vantrel identify --prot 3" reports
        // "unknown option: --prot; --port is required". ExtrasProblem is asked only if something
        // is left over, since it would otherwise put "name a command" before an unrelated fault.
        return UsageError(
            options, extras.empty() ? std::string(error.what()) : extras + "; " + error.what());
    }
    // A parse without an error does not mean that a command was named: an empty command line gets
    // this far too, with command null.
    const auto parsed = app.get_subcommands();
    const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
    if (command != nullptr) options.operation = command->get_name();
    // Past this check a command is certain, because ExtrasProblem returns a text in every case
    // where command is null. The comparisons below rely on options.operation being set.
    if (const auto problem = ExtrasProblem(app, command); !problem.empty()) {
        return UsageError(options, problem);
    }
    // Must come before the plain listing, which would otherwise take every journal run and leave
    // --forget without effect. The exit code is that of the forgetting itself.
    if (options.operation == "journal" && !options.forgetSensor.empty()) {
        return vantrel::cli::ForgetPendingRestores(options.forgetSensor);
    }
    if (options.operation == "journal") {
        vantrel::cli::PrintJournalListing(options.json);
        return vantrel::cli::kSucceeded;
    }
    // Verify and ports leave before UsageProblem and RunCommand, as neither declares the port
    // options those later steps are given.
    if (options.operation == "verify") return Verify(options);
    if (options.operation == "ports") return Ports(options);
    // Checks what the parser's own rules do not cover, before the operation is started. The result
    // says for itself whether the help would be of use.
    if (const auto problem = vantrel::cli::UsageProblem(options); !problem.empty()) {
        return UsageError(options, problem.text, problem.helpHelps);
    }
    const CommandResult result = vantrel::cli::RunCommand(options, vantrel::ProgramDirectory());
    if (options.json) {
        // The report goes to standard output and the verdict line below to standard error; the
        // exit code is the same either way.
        std::cout << vantrel::cli::JsonReport(options, result) << std::flush;
    } else {
        std::cerr << vantrel::cli::VerdictLine(options, result) << std::flush;
    }
    return result.exitCode;
}

}  // namespace

// The options live outside the try block so that the handler can still read json and the operation
// after Run has thrown.
int main(int argc, char** argv) {
    CommandOptions options;
    // Known before parsing, so that a usage error is reported as JSON too.
    for (int i = 1; i < argc; ++i) {
        // The parser can fail before it reaches the flag, which would leave json false. The
        // comparison is exact, and the loop starts at 1 to pass over the program's name.
        if (std::strcmp(argv[i], "--json") == 0) options.json = true;
    }
    try {
        return Run(argc, argv, options);
    } catch (const std::exception& error) {
        // The error is written to standard error in JSON mode too; the JSON object on standard
        // output comes in addition. The operation in it is empty if the throw came before a
        // command was known.
        std::cerr << "vantrel: " << error.what() << "\n";
        if (options.json) std::cout << vantrel::cli::JsonErrorReport(options, error.what());
        return vantrel::cli::kOperationFailed;
    }
}
