// vantrel: the sensor operations of the update panel from a command line.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "platform/program_dir.h"
#include "platform/text_bytes.h"

namespace {

using vantrel::cli::CommandOptions;
using vantrel::cli::CommandResult;

void AddPortOptions(CLI::App& command, CommandOptions& options, bool withBaud) {
    command.add_option("--port", options.port, "COM number (3 or COM3) or device path")->required();
    if (withBaud) {
        command.add_option("--baud", options.bitRate, "9600, 19200, 38400, 57600 or 115200")
            ->capture_default_str();
    }
    command.add_flag("--json", options.json, "print one JSON object when the operation ends");
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) all += text;
    return all;
}

void PrintJson(const CommandOptions& options, const CommandResult& result) {
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& text : result.texts) texts.push_back(vantrel::Utf8TextFromBytes(text));
    const nlohmann::json report = {
        {"operation", options.operation},
        {"port", options.port},
        {"rate", options.bitRate},
        {"identification", vantrel::Utf8TextFromBytes(result.identification)},
        {"outcome", result.outcome},
        {"exitCode", result.exitCode},
        {"status", vantrel::Utf8TextFromBytes(Joined(result.texts))},
        {"texts", texts},
        {"durationSeconds", result.seconds},
    };
    std::cout << report.dump(2) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sensor firmware update from the command line."};
    app.require_subcommand(1);
    CommandOptions options;

    auto* identify = app.add_subcommand("identify", "connect and show the identification text");
    AddPortOptions(*identify, options, true);

    auto* backup = app.add_subcommand("backup", "read every EEPROM page into a backup file");
    AddPortOptions(*backup, options, true);
    backup->add_option("--project", options.projectFile, "project file (INI)")->required();
    backup->add_option("--output", options.backupFile, "backup file to write")->required();
    backup->add_flag("--overwrite", options.overwrite, "replace an existing backup file");

    auto* restore = app.add_subcommand("restore", "write a backup file into the selected pages");
    AddPortOptions(*restore, options, true);
    restore->add_option("--project", options.projectFile, "project file (INI)")->required();
    restore->add_option("--input", options.backupFile, "backup file to read")->required();

    auto* download = app.add_subcommand("download", "stream an S-record file to the boot loader");
    AddPortOptions(*download, options, true);
    download->add_option("--file", options.firmwareFile, "S-record file")->required();

    auto* update = app.add_subcommand("update", "the armed update sequence of a project");
    AddPortOptions(*update, options, true);
    update->add_option("--project", options.projectFile, "project file (INI)")->required();
    update->add_option("--backup", options.backupFile, "backup file for the EEPROM pages");
    update->add_flag("--overwrite", options.overwrite, "replace an existing backup file");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : vantrel::cli::kUsageError;
    }
    options.operation = app.get_subcommands().front()->get_name();
    if (const auto problem = vantrel::cli::UsageProblem(options); !problem.empty()) {
        std::cerr << "vantrel " << options.operation << ": " << problem << "\n";
        return vantrel::cli::kUsageError;
    }
    const CommandResult result = vantrel::cli::RunCommand(options, vantrel::ProgramDirectory());
    if (options.json) {
        PrintJson(options, result);
    } else if (result.outcome == "interrupted") {
        std::fputs("\nINTERRUPTED.\n", stdout);
    }
    return result.exitCode;
}
