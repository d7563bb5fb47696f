#pragma once
// The subcommands of the command line: one sensor operation each, with its outcome.

#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "operations/front_end_files.h"

namespace vantrel::cli {

enum ExitCode : int {
    kSucceeded = 0,
    kOperationFailed = 1,
    kUsageError = 2,
    kPortNotOpened = 3,
};

struct CommandOptions {
    std::string operation;  // identify, backup, restore, download, update, resume, journal
    std::string port;       // a COM number ("3", "COM3") or a device path
    long bitRate = 115200;
    std::string projectFile;   // backup, restore, update
    std::string backupFile;    // backup --output, restore --input, update --backup
    std::string firmwareFile;  // download --file
    bool overwrite = false;
    bool discardJournal = false;  // update: start anew over an unfinished update's journal
    bool otherSensor = false;  // resume, update: into a sensor whose identification differs
    bool dryRun = false;          // update, download, restore: check and tell, change nothing
    bool json = false;
    bool verbose = false;
    bool verify = false;  // restore, update, resume: restored pages are read back  // on a
                          // terminal, every answer of the boot loader as it comes
    std::vector<std::string> verifyFiles;  // verify: the S-record files to check
    std::string forgetSensor;  // journal --forget: the sensor whose pending restore goes
};

struct CommandResult {
    int exitCode = kOperationFailed;
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    std::optional<UpdateStep> failedStep;  // the step that failed or was interrupted
    // The sensor's identification; for an update, the reconnect's (the new firmware's),
    // and identificationBefore the first connect's.
    std::string identification;
    std::string identificationBefore;
    std::string status;  // every status text, as bytes
    std::optional<DownloadRecords> records;
    // The last S-record file's signature that had to be checked; nullopt when none had to.
    std::optional<FirmwareSignature> signature;
    double seconds = 0.0;
    // The port's journal is left for `vantrel resume`: a restore or a reconnect waits.
    bool resumable = false;
    // The connected sensor's own backup waits to be written back: a success says so.
    bool restoreWaits = false;
    // A dry run that passed its checks: the steps the operation would run.
    int plannedSteps = 0;
};

// The one line a run ends with: "update succeeded in 14.7 s", or "update failed at restore:
// <the cause>; <the last text>; run `vantrel resume --port 3`" when the journal waits for a
// resume. A dry run's says that it changed nothing: "dry run: the update can start (5
// steps); nothing was changed".
std::string VerdictLine(const CommandOptions& options, const CommandResult& result);

// The word a report names a failed step with: "connect", "project", "program memory",
// "backup", "firmware", "restore", "reconnect", "download", "journal" or "usage".
std::string_view FailedStepWord(UpdateStep step);

// What keeps a run from starting, found before the port is opened.
struct UsageProblemText {
    std::string text;  // empty: the options are usable
    // The options themselves are at fault, not a file's content or the system: their help
    // can help.
    bool helpHelps = true;

    bool empty() const { return text.empty(); }
};

// Checks what can be checked without the sensor: the options, the project with its
// S-record files, and for an update that makes a backup, the backup file and its folder.
UsageProblemText UsageProblem(const CommandOptions& options);

// Runs the operation on the sensor; programDirectory holds the COM<n> links. An update
// on a port whose last update did not complete is refused unless told to discard its
// journal. The journal is touched only once the port is open, and so held by this run.
CommandResult RunCommand(const CommandOptions& options, const std::string& programDirectory);

// The unfinished updates' journals, as text or as JSON: bytes as the journals hold them.
std::string JournalListing(bool json);
// Writes the listing through the console, which shows the sensor's bytes as text and
// escapes control characters on a terminal.
void PrintJournalListing(ConsoleWriter& console, bool json);
// The same on standard output.
void PrintJournalListing(bool json);
// Forgets the pending restores of the sensor named as the listing prints its identification
// (or as the sensor sends it); says which, and where their backups stay. The exit code:
// failed when no restore waited for such a sensor.
int ForgetPendingRestores(const std::string& sensor);

}  // namespace vantrel::cli
