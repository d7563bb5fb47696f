#pragma once
// What the sensor commands share: the port the options choose, the console's seams around
// the core for one run, and the steps each command adds once the port is open.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "operations/core.h"
#include "platform/clock.h"
#include "platform/port_address.h"
#include "platform/serial_port.h"

namespace vantrel::cli {

// Whether --port names a COM number ("3", "COM3") from 1 to 255, or a device path.
bool IsPortOption(std::string_view text);
// The port --port names, through the COM links of the program in programDirectory; the
// option has passed IsPortOption.
PortAddress PortOfOption(std::string_view text, const std::string& programDirectory);

// The command line's advice: each a command to copy as printed, with the port as the
// technician gave it.
struct CommandLineAdvice {
    explicit CommandLineAdvice(const std::string& port);
    UnfinishedUpdateAdvice Advice() const;

    std::string resume;           // a restore or the reconnect waits
    std::string runAgain;         // the new firmware never went in
    std::string updateToRestore;  // the sensor waits in its boot loader
    std::string otherSensor;
    std::string mayBeSameSensor;
    std::string restoreCopy;
    std::string resumeFirst;  // an update refused over this sensor's pending restore
};

// The console's seams around the core; members in the order they are built.
struct Session {
    Session(const CommandOptions& options, const PortAddress& port,
            const std::string& programDirectory);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::unique_ptr<SerialPorts> ports;
    SteadyClock clock;
    ConsoleWriter console;
    ConsoleStatusWindow status;
    InterruptibleEventPump events;
    AnsweringDialogs dialogs;
    ConsoleProgress progress;
    OptionControls controls;
    Core core;
    CommandLineAdvice advice;
    // What the run's connect did.
    OperationResult connected;

private:
    CoreOptions CoreOptionsOf(const CommandOptions& options, const std::string& programDirectory);
};

// Settles what the port's journal allows, once the port is this run's: the result of a run
// that ends here, or nothing when the operation goes on (journal: what it resumes).
using JournalSettling = std::optional<CommandResult> (*)(const CommandOptions& options,
                                                         Session& session,
                                                         std::optional<UpdateJournal>& journal,
                                                         bool identified);
// The operation after the connect, and what it did.
using CommandRun = OperationResult (*)(Session& session, const CommandOptions& options,
                                       const std::optional<UpdateJournal>& journal);

struct SensorCommand {
    std::string_view name;
    JournalSettling settleJournal;  // nullptr: the journal does not stop the command
    CommandRun run;
};

// Each in its own file.
OperationResult RunIdentify(Session& session, const CommandOptions& options,
                            const std::optional<UpdateJournal>& journal);
OperationResult RunBackup(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>& journal);
OperationResult RunRestore(Session& session, const CommandOptions& options,
                           const std::optional<UpdateJournal>& journal);
OperationResult RunDownload(Session& session, const CommandOptions& options,
                            const std::optional<UpdateJournal>& journal);
std::optional<CommandResult> SettleUpdateJournal(const CommandOptions& options, Session& session,
                                                 std::optional<UpdateJournal>& journal,
                                                 bool identified);
OperationResult RunUpdate(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>& journal);
std::optional<CommandResult> SettleResumeJournal(const CommandOptions& options, Session& session,
                                                 std::optional<UpdateJournal>& journal,
                                                 bool identified);
OperationResult RunResume(Session& session, const CommandOptions& options,
                          const std::optional<UpdateJournal>& journal);

}  // namespace vantrel::cli
