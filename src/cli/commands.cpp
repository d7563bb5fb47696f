#include "cli/commands.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>

#include "cli/console.h"
#include "files/current_paths.h"
#include "link/link.h"
#include "link/port_channel.h"
#include "operations/service_recorder.h"
#include "operations/update_panel.h"
#include "platform/clock.h"
#include "platform/com_ports.h"
#include "platform/serial_posix.h"
#include "transfers/download.h"
#include "transfers/sensor_transfers.h"

namespace vantrel::cli {
namespace {

constexpr std::array<long, 5> kBitRates{9600, 19200, 38400, 57600, 115200};
// A device path is opened under this number; nothing else uses it in this process.
constexpr std::uint16_t kNamedDevicePortNumber = 1;

struct PortChoice {
    std::uint16_t number = 0;
    std::string devicePath;  // empty: the number's own device
};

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

std::optional<std::uint16_t> BaudIndexOf(long bitRate) {
    for (std::size_t i = 0; i < kBitRates.size(); ++i) {
        if (kBitRates[i] == bitRate) return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Everything one operation needs, wired as the window wires it; members in the order
// they are built.
struct Session {
    Session(const CommandOptions& options, const PortChoice& choice,
            const std::string& programDirectory)
        : posix(programDirectory),
          port(posix, choice.devicePath),
          status(!options.json),
          recorder(status, log),
          link(port, clock, recorder, events),
          dialogs(options.projectFile, options.backupFile, options.overwrite),
          project(recorder, dialogs, record, paths),
          controls(choice.number, *BaudIndexOf(options.bitRate), events),
          sensorTransfers(link, paths, controls, progress),
          transfers(sensorTransfers, events),
          panel(link, project, paths, dialogs, transfers, controls, &recorder) {
        events.transfers = &sensorTransfers;
    }
    ~Session() { link.ClosePort(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PosixRs232 posix;
    NamedDevicePort port;
    SteadyClock clock;
    InterruptibleEventPump events;
    ConsoleStatusWindow status;
    ServiceLog log;
    ServiceRecorder recorder;
    Link link;
    ProjectRecord record;
    AnsweringDialogs dialogs;
    CurrentPaths paths;
    ProjectFiles project;
    ConsoleProgress progress;
    OptionControls controls;
    SensorTransfers sensorTransfers;
    DownloadMarkingTransfers transfers;
    UpdatePanel panel;
};

// Runs the named operation after the connect; true when it succeeded.
bool RunOperation(Session& session, const CommandOptions& options, bool identified) {
    Link& link = session.link;
    const std::string& operation = options.operation;
    if (operation == "identify") return identified;
    link.SequenceOk = 1;
    if (operation == "backup") {
        return session.panel.ReadEeprom() && link.SequenceOk == 1;
    }
    if (operation == "restore") {
        return session.panel.SaveEeprom() && link.SequenceOk == 1;
    }
    if (operation == "download") {
        session.project.ProjectSettings.firmwareSrecPath =
            std::filesystem::absolute(options.firmwareFile).string();
        return session.panel.DownloadFirmware(kNewFirmwareFile);
    }
    session.panel.ReadFirmware();
    if (session.project.ProjectReady != 1) return false;
    session.panel.RunUpdateSequence();
    return link.SequenceOk == 1;
}

}  // namespace

std::string UsageProblem(const CommandOptions& options) {
    if (!ParsePort(options.port)) return "--port: not a COM number from 1 to 255 nor a device path";
    if (!BaudIndexOf(options.bitRate)) return "--baud: one of 9600, 19200, 38400, 57600, 115200";
    const std::string& operation = options.operation;
    const bool needsProject =
        operation == "backup" || operation == "restore" || operation == "update";
    if (needsProject && !IsFile(options.projectFile)) {
        return "--project: no such file: " + options.projectFile;
    }
    if (operation == "restore" && !IsFile(options.backupFile)) {
        return "--input: no such file: " + options.backupFile;
    }
    if (operation == "download" && !IsFile(options.firmwareFile)) {
        return "--file: no such file: " + options.firmwareFile;
    }
    return {};
}

CommandResult RunCommand(const CommandOptions& options, const std::string& programDirectory) {
    SteadyClock clock;
    const double start = clock.Now();
    Session session(options, *ParsePort(options.port), programDirectory);
    CommandResult result;
    InstallInterruptHandler();
    try {
        session.link.SequenceOk = 1;
        session.panel.TryToConnect();
        if (session.link.PortStatus < 0) {
            result.exitCode = kPortNotOpened;
            result.outcome = "port not opened";
        } else {
            const bool identified = session.link.SequenceOk == 1;
            if (identified) result.identification = session.link.MessageBuffer;
            const bool succeeded = RunOperation(session, options, identified);
            result.exitCode =
                succeeded && !session.events.interrupted ? kSucceeded : kOperationFailed;
            result.outcome = session.events.interrupted ? "interrupted"
                             : succeeded                ? "success"
                                                        : "failure";
        }
    } catch (const OperationInterrupted&) {
        result.exitCode = kOperationFailed;
        result.outcome = "interrupted";
    }
    result.texts = session.status.pieces;
    result.seconds = clock.Now() - start;
    return result;
}

}  // namespace vantrel::cli
