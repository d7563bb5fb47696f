#include "cli/session.h"

#include <charconv>
#include <iostream>

#include "cli/ports_command.h"
#include "platform/baud_rates.h"
#include "platform/com_ports.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace vantrel::cli {
namespace {

std::optional<int> ComNumberOf(std::string_view text) {
    if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
        text.remove_prefix(3);
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || !IsValidComPort(number)) {
        return std::nullopt;
    }
    return number;
}

bool IsDevicePath(std::string_view text) { return text.find('/') != std::string_view::npos; }

}  // namespace

bool IsPortOption(std::string_view text) { return IsDevicePath(text) || ComNumberOf(text); }

PortAddress PortOfOption(std::string_view text, const std::string& programDirectory) {
    if (IsDevicePath(text)) return DevicePathAddress(std::string(text));
    return ComPortAddress(programDirectory, ComNumberOf(text).value_or(0));
}

Session::Session(const CommandOptions& options, const PortAddress& port,
                 const std::string& programDirectory)
    : ports(MakeSystemSerialPorts()),
      console(std::cout, StandardOutputIsTerminal(), std::cerr, StandardErrorIsTerminal()),
      status(console, !options.json, !options.verbose && StandardOutputIsTerminal()),
      events(console),
      dialogs(options.backupFile, options.overwrite),
      progress(console),
      controls(port, *BaudIndexOf(options.bitRate), events),
      core(CoreSeams{*ports, clock, events, status, dialogs, controls, progress},
           CoreOptionsOf(options, programDirectory)),
      advice(options.port) {
    core.operations.SetAdvice(advice.Advice());
    events.recorder = &core.recorder;
    progress.events = &events;
    dialogs.ReportTo(core.recorder);
}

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
    otherSensor = "PUT THE SENSOR THE UPDATE RAN ON BACK ON THIS PORT AND RUN " + run("resume", "") +
                  ".\n";
    mayBeSameSensor = "IF IT IS THE SAME SENSOR, RUN " +
                     run("resume", " --other-sensor") + " TO WRITE ITS BACKUP BACK.\n";
    restoreCopy = "RUN " + run("restore", " --project {project} --input {file}") +
                  " TO WRITE IT BACK.\n";
    resumeFirst = "RUN " + run("resume", "") + " FIRST.\n";
}

UnfinishedUpdateAdvice CommandLineAdvice::Advice() const {
    UnfinishedUpdateAdvice advice{resume, runAgain, resume, updateToRestore, false};
    advice.otherSensor = otherSensor;
    advice.mayBeSameSensor = mayBeSameSensor;
    advice.restoreCopy = restoreCopy;
    advice.resumeFirst = resumeFirst;
    return advice;
}

CoreOptions Session::CoreOptionsOf(const CommandOptions& options,
                                   const std::string& programDirectory) {
    const bool downloadOnly = options.operation == "download";
    CoreOptions built;
    built.trustedKeyDirectories = TrustedKeyDirectories(programDirectory);
    built.projectFile = Absolute(options.projectFile);
    built.verifyRestoredPages = options.verify;
    built.wrapTransfers = [this, downloadOnly](Transfers& transfers) {
        return std::unique_ptr<Transfers>(
            std::make_unique<MarkingTransfers>(transfers, events, downloadOnly));
    };
    built.openFailureWords = [](const std::string& device) { return OpenFailureWords(device); };
    return built;
}

}  // namespace vantrel::cli
