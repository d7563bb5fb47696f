#pragma once
// The one place the command line builds the core: the console's seams around it for one run
// of a sensor command, on the terminal it is given.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command_types.h"
#include "cli/console.h"
#include "cli/console_status.h"
#include "cli/option_seams.h"
#include "operations/core.h"
#include "platform/clock.h"
#include "platform/port_address.h"
#include "platform/serial_port.h"

namespace vantrel::cli {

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

// What a run talks through: the serial ports, the clock, standard output and error, and the
// Ctrl-C presses. The system's for a real run; tests hand in fakes.
struct Terminal {
    SerialPorts& ports;
    Clock& clock;
    ConsoleWriter& console;
    bool outputIsTerminal = false;  // a terminal's quiet chatter, without --verbose
    std::function<int()> presses = InterruptPresses;
    std::function<int()> interrupts = InterruptDescriptor;
};

// The system's ports, the steady clock, and the process's standard streams.
class SystemTerminal {
public:
    SystemTerminal();
    Terminal& terminal() { return terminal_; }

private:
    std::unique_ptr<SerialPorts> ports_;
    SteadyClock clock_;
    ConsoleWriter console_;
    Terminal terminal_;
};

// The console's seams around the core; members in the order they are built.
struct Session {
    // downloadsAlone: a download outside the update, after which no restore follows.
    Session(const CommandOptions& options, bool downloadsAlone, const PortAddress& port,
            const std::string& programDirectory, Terminal& terminal);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Where the texts stand now, and what was appended since: the texts of a step of the
    // command line's own, outside an operation.
    std::size_t TextMark() const { return status.all.size(); }
    std::string_view TextsSince(std::size_t mark) const {
        return std::string_view(status.all).substr(mark);
    }

    ConsoleWriter& console;
    ConsoleStatusWindow status;
    InterruptibleEventPump events;
    AnsweringDialogs dialogs;
    ConsoleProgress progress;
    OptionControls controls;
    Core core;
    CommandLineAdvice advice;

private:
    CoreOptions CoreOptionsOf(const CommandOptions& options, bool downloadsAlone,
                              const std::string& programDirectory);
};

}  // namespace vantrel::cli
