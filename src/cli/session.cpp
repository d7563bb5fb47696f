#include "cli/session.h"

#include <charconv>
#include <iostream>

#include "platform/baud_rates.h"
#include "platform/com_ports.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace vantrel::cli {
namespace {

// The link's settings name a device path by this number; the path itself is opened.
constexpr std::uint16_t kNamedDevicePortNumber = 1;

}  // namespace

std::optional<PortChoice> ParsePort(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        return PortChoice{kNamedDevicePortNumber, std::string(text)};
    }
    if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
        text.remove_prefix(3);
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || !IsValidComPort(number)) {
        return std::nullopt;
    }
    return PortChoice{static_cast<std::uint16_t>(number), {}};
}

Session::Session(const CommandOptions& options, const PortChoice& choice,
                 const std::string& programDirectory)
    : system(MakeSystemSerialPorts()),
      ports(*system),
      console(std::cout, StandardOutputIsTerminal(), std::cerr, StandardErrorIsTerminal()),
      status(console, !options.json, !options.verbose && StandardOutputIsTerminal()),
      events(console),
      dialogs(options.backupFile, options.overwrite),
      progress(console),
      controls(choice.number, *BaudIndexOf(options.bitRate), events),
      core(CoreSeams{ports, clock, events, status, dialogs, controls, progress},
           CoreOptionsOf(options, choice, programDirectory)) {
    events.recorder = &core.recorder;
    progress.events = &events;
    dialogs.ReportTo(core.recorder);
}

CoreOptions Session::CoreOptionsOf(const CommandOptions& options, const PortChoice& choice,
                                   const std::string& programDirectory) {
    const bool downloadOnly = options.operation == "download";
    CoreOptions built;
    built.programDirectory = programDirectory;
    built.trustedKeyDirectories = TrustedKeyDirectories(programDirectory);
    built.projectFile = Absolute(options.projectFile);
    built.devicePath = choice.devicePath;
    built.verifyRestoredPages = options.verify;
    built.wrapTransfers = [this, downloadOnly](Transfers& transfers) {
        return std::unique_ptr<Transfers>(
            std::make_unique<MarkingTransfers>(transfers, events, downloadOnly));
    };
    built.wrapLinkStatus = [this](StatusWindow& recorder) {
        return NamingOpenFailures(recorder, ports);
    };
    return built;
}

}  // namespace vantrel::cli
