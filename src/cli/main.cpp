// vantrel: the sensor operations of the update panel from a command line. This file only
// picks the command the arguments name; each command declares its options and runs.

#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/json_report.h"
#include "vantrel_version.h"

namespace {

using vantrel::cli::Command;
using vantrel::cli::CommandOptions;
using vantrel::cli::UsageCheck;
using vantrel::cli::UsageProblem;

constexpr std::string_view kCommands =
    "identify, backup, restore, download, update, resume, journal, verify or ports";

using DeclaredCommands = std::vector<std::pair<const CLI::App*, const Command*>>;

DeclaredCommands DeclareCommands(CLI::App& app, CommandOptions& options) {
    DeclaredCommands declared;
    for (const Command* command : vantrel::cli::AllCommands()) {
        CLI::App* part =
            app.add_subcommand(std::string(command->Name()), std::string(command->Description()));
        command->DeclareOptions(*part, options);
        declared.emplace_back(part, command);
    }
    return declared;
}

// The command the arguments named, if any; its name is the options' operation from here on.
const Command* ParsedCommand(const CLI::App& app, const DeclaredCommands& declared,
                             CommandOptions& options) {
    const auto parsed = app.get_subcommands();
    if (parsed.empty()) return nullptr;
    for (const auto& [part, command] : declared) {
        if (part != parsed.front()) continue;
        options.operation = std::string(command->Name());
        return command;
    }
    return nullptr;
}

// What the arguments left over mean.
UsageCheck ExtrasProblem(const CLI::App& app, const Command* command) {
    const auto extras = app.remaining(true);
    if (extras.empty()) {
        if (command != nullptr) return std::nullopt;
        return UsageProblem{"name a command: " + std::string(kCommands)};
    }
    const std::string& first = extras.front();
    if (first.size() > 1 && first[0] == '-') return UsageProblem{"unknown option: " + first};
    if (command == nullptr) return UsageProblem{"unknown command: " + first};
    return UsageProblem{"unexpected argument: " + first};
}

// A misspelled option is named first: it is why a required one seems missing.
int ParseError(const CLI::App& app, const CLI::ParseError& error, const Command* command,
               const CommandOptions& options) {
    std::string text = error.what();
    if (!app.remaining(true).empty()) {
        if (const auto extras = ExtrasProblem(app, command)) text = extras->text + "; " + text;
    }
    return vantrel::cli::UsageError(options, UsageProblem{text});
}

int Run(int argc, char** argv, CommandOptions& options) {
    CLI::App app{"Sensor firmware update from the command line."};
    app.set_version_flag("--version", std::string("vantrel ") + vantrel::kVersion);
    app.add_flag("--json", options.json, "print one JSON object when the operation ends");
    app.allow_extras();
    const DeclaredCommands declared = DeclareCommands(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);  // --help, --version
    } catch (const CLI::ParseError& error) {
        return ParseError(app, error, ParsedCommand(app, declared, options), options);
    }
    const Command* command = ParsedCommand(app, declared, options);
    if (const auto problem = ExtrasProblem(app, command)) {
        return vantrel::cli::UsageError(options, *problem);
    }
    return command->Run(options);
}

}  // namespace

int main(int argc, char** argv) {
    CommandOptions options;
    // Known before parsing, so that a usage error is reported as JSON too.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) options.json = true;
    }
    try {
        return Run(argc, argv, options);
    } catch (const std::exception& error) {
        std::cerr << "vantrel: " << error.what() << "\n";
        if (options.json) std::cout << vantrel::cli::JsonErrorReport(options, error.what());
        return vantrel::cli::kOperationFailed;
    }
}
