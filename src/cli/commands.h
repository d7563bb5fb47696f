#pragma once
// The subcommands of the command line: one sensor operation each, with its outcome.

#include <string>
#include <vector>

namespace vantrel::cli {

enum ExitCode : int {
    kSucceeded = 0,
    kOperationFailed = 1,
    kUsageError = 2,
    kPortNotOpened = 3,
};

struct CommandOptions {
    std::string operation;  // identify, backup, restore, download, update
    std::string port;       // a COM number ("3", "COM3") or a device path
    long bitRate = 115200;
    std::string projectFile;   // backup, restore, update
    std::string backupFile;    // backup --output, restore --input, update --backup
    std::string firmwareFile;  // download --file
    bool overwrite = false;
    bool json = false;
};

struct CommandResult {
    int exitCode = kOperationFailed;
    std::string outcome;  // "success", "failure", "interrupted", "port not opened", "usage"
    std::string identification;
    std::vector<std::string> texts;
    double seconds = 0.0;
};

// Checks the options that need no sensor; an empty text means they are usable.
std::string UsageProblem(const CommandOptions& options);

// Runs the operation on the sensor; programDirectory holds the COM<n> links.
CommandResult RunCommand(const CommandOptions& options, const std::string& programDirectory);

}  // namespace vantrel::cli
