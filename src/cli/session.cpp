/*
 * Wires the console's side of a run to the core. The session's members depend on each other in the
 * order they are declared: the status window, events, dialogs, progress and controls exist before
 * the core that takes them. What needs the core in turn is connected in the constructor's body,
 * once the recorder exists. The advice texts are formed from the port option and handed to the
 * operations last.
 */
#include "cli/session.h"

#include <iostream>

#include "cli/ports_command.h"
#include "platform/baud_rates.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace vantrel::cli {

// terminal_ refers to the three members before it, so it has to stay declared after them.
SystemTerminal::SystemTerminal()
    : ports_(MakeSystemSerialPorts()),
      console_(std::cout, StandardOutputIsTerminal(), std::cerr, StandardErrorIsTerminal()),
      terminal_{*ports_, clock_, console_, StandardOutputIsTerminal()} {}

// The rate is dereferenced unchecked: the options must have passed CheckUsage.
Session::Session(const CommandOptions& options, bool downloadsAlone, const PortAddress& port,
                 const std::string& programDirectory, Terminal& terminal)
    : console(terminal.console),
      status(console, !options.json, !options.verbose && terminal.outputIsTerminal),
      events(console, terminal.presses, terminal.interrupts),
      dialogs(options.backupFile, options.overwrite),
      progress(console),
      controls(port, *BaudIndexOf(options.bitRate), events),
      core(CoreSeams{terminal.ports, terminal.clock, events, status, dialogs, controls, progress},
           CoreOptionsOf(options, downloadsAlone, programDirectory)),
      advice(options.port) {
    core.operations.SetAdvice(advice.Advice());
    // The recorder belongs to the core, which itself needs events, so this link can only be made
    // afterwards.
    events.recorder = &core.recorder;
    progress.events = &events;
    dialogs.ReportTo(core.recorder);
}

// The parts in braces, such as {project}, stay in the texts as they are; only the port is filled
// in here.
CommandLineAdvice::CommandLineAdvice(const std::string& port) {
    const std::string portOption = "--port " + ShellWord(port);
    const auto run = [&portOption](std::string_view command, std::string_view more) {
        return "'vantrel " + std::string(command) + " " + portOption + std::string(more) + "'";
    };
    resume = "RUN " + run("resume", "") + " TO GO ON.\n";
    runAgain = "RUN " + run("update", " --project {project}{backup-options}") +
               " TO RUN THE FIRMWARE UPDATE AGAIN.\n";
    updateToRestore = "RUN " + run("update", " --project {project}{backup-options}") +
                      " AGAIN: IT WRITES THIS BACKUP BACK.\n";
    otherSensor =
        "PUT THE SENSOR THE UPDATE RAN ON BACK ON THIS PORT AND RUN " + run("resume", "") + ".\n";
    mayBeSameSensor = "IF IT IS THE SAME SENSOR, RUN " + run("resume", " --other-sensor") +
                      " TO WRITE ITS BACKUP BACK.\n";
    restoreCopy =
        "RUN " + run("restore", " --project {project} --input {file}") + " TO WRITE IT BACK.\n";
    resumeFirst = "RUN " + run("resume", "") + " FIRST.\n";
}

// The same resume text serves two of the positions in the list, so a change to its wording shows
// in both.
UnfinishedUpdateAdvice CommandLineAdvice::Advice() const {
    UnfinishedUpdateAdvice advice{resume, runAgain, resume, updateToRestore, false};
    advice.otherSensor = otherSensor;
    advice.mayBeSameSensor = mayBeSameSensor;
    advice.restoreCopy = restoreCopy;
    advice.resumeFirst = resumeFirst;
    return advice;
}

// Called while core is being constructed, so it may use only members declared before core, such as
// events. The wrapper keeps this, which holds because a Session can be neither copied nor moved.
CoreOptions Session::CoreOptionsOf(const CommandOptions& options, bool downloadsAlone,
                                   const std::string& programDirectory) {
    CoreOptions built;
    built.trustedKeyDirectories = TrustedKeyDirectories(programDirectory);
    built.projectFile = Absolute(options.projectFile);
    built.verifyRestoredPages = options.verify;
    built.wrapTransfers = [this, downloadsAlone](Transfers& transfers) {
        return std::unique_ptr<Transfers>(
            std::make_unique<MarkingTransfers>(transfers, events, downloadsAlone));
    };
    built.openFailureWords = [](const std::string& device) { return OpenFailureWords(device); };
    return built;
}

}  // namespace vantrel::cli
