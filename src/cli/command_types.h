#pragma once
// What the commands of the command line share: their options, what keeps one from starting,
// and what a run of one ended with.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/operation_result.h"

namespace vantrel::cli {

enum ExitCode : int {
    kSucceeded = 0,
    kOperationFailed = 1,
    kUsageError = 2,
    kPortNotOpened = 3,
};

// Every option of every command; each command declares the ones it takes.
struct CommandOptions {
    std::string operation;  // the command's name, as the reports name it
    std::string port;       // a COM number ("3", "COM3") or a device path
    long bitRate = 115200;
    std::string projectFile;   // backup, restore, update
    std::string backupFile;    // backup --output, restore --input, update --backup
    std::string firmwareFile;  // download --file
    bool overwrite = false;
    bool discardJournal = false;  // update: start anew over an unfinished update's journal
    bool otherSensor = false;     // resume, update: into a sensor whose identification differs
    bool dryRun = false;          // update, download, restore: check and tell, change nothing
    bool json = false;
    bool verbose = false;  // on a terminal, every answer of the boot loader as it comes
    bool verify = false;   // restore, update, resume: restored pages are read back
    std::vector<std::string> verifyFiles;  // verify: the S-record files to check
    std::string forgetSensor;  // journal --forget: the sensor whose pending restore goes
};

// What keeps a run from starting, found before the port is opened.
struct UsageProblem {
    std::string text;
    // The options themselves are at fault, not a file's content or the system: their help
    // can help.
    bool helpHelps = true;
};

// A check of the options: none when they are usable.
using UsageCheck = std::optional<UsageProblem>;

// A sensor command's run: what the operation did, and what only the command line adds.
struct CommandResult {
    OperationResult operation;
    int exitCode = kOperationFailed;
    std::string status;  // every status text, as bytes, for the JSON report
    double seconds = 0.0;
    // A dry run that passed its checks: the steps the operation would run.
    int plannedSteps = 0;
};

// A run's result before the command line adds its texts and its time.
inline CommandResult EndedWith(OperationResult operation, int exitCode) {
    CommandResult result;
    result.operation = std::move(operation);
    result.exitCode = exitCode;
    return result;
}

}  // namespace vantrel::cli
