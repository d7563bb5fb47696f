/*
 * Works out what an update, download or restore would do and reports it without doing it.
 * PlanOperation checks the files and collects findings, steps or a refusal in a Plan. Only a plan
 * without a refusal goes on to open the port and identify the sensor, after which CheckJournal may
 * still refuse an update. The listing or the refusal goes through the status window, whose
 * collected text also ends up in the result.
 */
#include "cli/dry_run.h"

#include <array>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/ports_command.h"
#include "operations/core.h"
#include "operations/front_end_files.h"
#include "operations/front_end_transfers.h"
#include "operations/update_recall.h"
#include "platform/baud_rates.h"
#include "platform/com_ports.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace vantrel::cli {
namespace {

constexpr std::string_view kChecked = "CHECKED: ";
// The rate named for the restore inside an update, whatever rate the options give; a restore on
// its own names the rate of the options.
constexpr long kRestoreBitRate = 115200;

// What the checks found, and the steps the operation would run.
struct Plan {
    // Findings in the order they were made; each becomes a CHECKED line, but only if nothing
    // refuses the operation.
    std::vector<std::string> checked;
    std::vector<std::string> steps;
    std::string refusal;  // the first check that failed
    // Set together with refusal, and empty as long as no check has failed.
    std::optional<UpdateStep> failedStep;
    // The last S-record file's signature that had to be checked, for the JSON report.
    std::optional<FirmwareSignature> signature;
};

std::string Records(const FirmwareFileCheck& check) {
    return std::to_string(check.recordCount) + " records";
}

std::string SignatureWords(const FirmwareFileCheck& check) {
    // Without a required signature there is no key to name, so the words say that instead.
    if (!check.signature.required) return "no signature required";
    return "signed by key " + check.signature.keyId + " (\"" + check.signature.trustedComment +
           "\")";
}

// The S-record file as the download would check it before it restarts the sensor.
std::optional<FirmwareFileCheck> CheckFirmware(const std::string& what, const std::string& path,
                                               const SignatureRules& rules, UpdateStep step,
                                               Plan& plan) {
    // The call fills this, but the plan needs only the check's result.
    std::string contents;
    FirmwareFileCheck check = CheckFirmwareFile(path, rules, contents);
    // Kept before the result is looked at, so that the report also shows the signature of a
    // refused file. A later file that requires one replaces it.
    if (check.signature.required) plan.signature = check.signature;
    if (!check.ok) {
        // Callers stop at the empty result, so no later check overwrites this reason.
        plan.refusal = what + " " + path + ": " + check.reason;
        plan.failedStep = step;
        return std::nullopt;
    }
    plan.checked.push_back(what + " " + path + ": " + Records(check) + ", " +
                           SignatureWords(check));
    return check;
}

ProjectSettingsRecord LoadProject(const std::string& projectFile) {
    ProjectSettingsRecord settings;
    LoadProjectFile(projectFile, settings);
    // Both paths are built from names the project file holds, so this has to follow the load.
    settings.programMemorySrecPath = SrecordPathBeside(projectFile, settings.programMemoryFileName);
    settings.firmwareSrecPath = SrecordPathBeside(projectFile, settings.firmwareFileName);
    return settings;
}

// Counts only the first pageCount entries of the map; with 8 pages of which 2 are marked
// kPageNotRestored, the result is 6.
int SelectedPages(const ProjectSettingsRecord& settings) {
    int selected = 0;
    for (std::size_t page = 0; page < settings.pageCount; ++page) {
        if (settings.pageMap[page] != kPageNotRestored) ++selected;
    }
    return selected;
}

std::string RestoreStep(const ProjectSettingsRecord& settings, const std::string& from,
                        long bitRate) {
    return "write " + from + " into the " + std::to_string(SelectedPages(settings)) + " of " +
           std::to_string(settings.pageCount) + " EEPROM pages the project selects, at " +
           std::to_string(bitRate) + " bit/s; restart the sensor and reopen the port";
}

// Every file is checked before the first step is added, so a refused update has no steps. The
// steps are then added in the order they would run.
void PlanUpdate(const CommandOptions& options, const SignatureRules& keys, Plan& plan) {
    const std::string projectFile = Absolute(options.projectFile);
    const ProjectSettingsRecord settings = LoadProject(projectFile);
    // The project's key id is added to the key directories; a download has no project and uses the
    // rules with an empty id.
    const SignatureRules rules{keys.keyDirectories, settings.signingKeyId};
    plan.checked.push_back("project " + projectFile);
    // The settings are numbers, and any value but 1 counts as off.
    const bool backup = settings.createEepromBackup == 1;
    // The program-memory download belongs to the backup: programMemoryFirst without a backup adds
    // neither a check nor a step.
    const bool programMemory = backup && settings.programMemoryFirst == 1;
    // Holds a value past the check below exactly when programMemory is true, which is why the step
    // can read it under the same condition.
    std::optional<FirmwareFileCheck> programCheck;
    if (programMemory) {
        programCheck = CheckFirmware("program-memory file", settings.programMemorySrecPath, rules,
                                     UpdateStep::kProgramMemory, plan);
        if (!programCheck) return;
    }
    const auto firmwareCheck = CheckFirmware("firmware file", settings.firmwareSrecPath, rules,
                                             UpdateStep::kNewFirmware, plan);
    if (!firmwareCheck) return;
    const std::string backupFile = backup ? Absolute(options.backupFile) : std::string();
    if (backup) plan.checked.push_back("backup file " + backupFile + " can be written");

    // With a backup and program memory the plan has five steps, with a backup alone four, and
    // without either two: the firmware download and the reconnect.
    if (programMemory) {
        plan.steps.push_back("restart the sensor into its boot loader and download " +
                             settings.programMemorySrecPath + " (" + Records(*programCheck) + ")");
    }
    if (backup) {
        plan.steps.push_back("read the " + std::to_string(settings.pageCount) +
                             " EEPROM pages into " + backupFile + " and the archive");
    }
    plan.steps.push_back("restart the sensor into its boot loader and download " +
                         settings.firmwareSrecPath + " (" + Records(*firmwareCheck) + ")");
    // Comes after the firmware download, while the pages are read before it.
    if (backup) plan.steps.push_back(RestoreStep(settings, "the pages read", kRestoreBitRate));
    // The rate of the options applies to this step, not to the restore above.
    plan.steps.push_back("reconnect at " + std::to_string(options.bitRate) +
                         " bit/s and identify the new firmware");
}

void PlanDownload(const CommandOptions& options, const SignatureRules& keys, Plan& plan) {
    const std::string file = Absolute(options.firmwareFile);
    const auto check = CheckFirmware("firmware file", file, keys, UpdateStep::kDownload, plan);
    // CheckFirmware has already put the refusal into the plan.
    if (!check) return;
    plan.steps.push_back("restart the sensor into its boot loader and download " + file + " (" +
                         Records(*check) + ")");
}

void PlanRestore(const CommandOptions& options, Plan& plan) {
    const std::string projectFile = Absolute(options.projectFile);
    const ProjectSettingsRecord settings = LoadProject(projectFile);
    plan.checked.push_back("project " + projectFile);
    const std::string backupFile = Absolute(options.backupFile);
    // Sized for all of the project's pages. Reading into it is what checks the backup file; the
    // words themselves are dropped on return.
    std::vector<std::uint16_t> image(kWordsPerPage * settings.pageCount);
    if (const auto read = ReadBackupFile(backupFile, settings.pageCount, image); !read) {
        plan.refusal = "backup file " + backupFile + ": " + read.Reason();
        plan.failedStep = UpdateStep::kRestore;
        return;
    }
    plan.checked.push_back("backup file " + backupFile + ": " + std::to_string(settings.pageCount) +
                           " pages");
    plan.steps.push_back(RestoreStep(settings, backupFile, options.bitRate));
}

// An update is refused where the sensor's own backup waits to be written back, as the update
// itself would refuse it once it has identified the sensor.
void CheckJournal(const CommandOptions& options, const PortAddress& port,
                  const std::string& sensor, Plan& plan) {
    // The other operations get neither a finding nor a refusal from the journals.
    if (options.operation != "update") return;
    const UpdateJournals journals(StateDirectory());
    std::optional<UpdateJournal> waiting;
    // The restores set aside are searched first, whatever port they came from, and the first that
    // matches or may match the sensor is taken.
    for (const auto& pending : journals.PendingRestores()) {
        if (SameSensor(pending, sensor) || MayBeSameSensor(pending, sensor)) {
            waiting = pending;
            break;
        }
    }
    if (!waiting) {
        const auto journal = journals.Find({port.name, port.key});
        // The port's own journal counts only if it still needs a restore and is surely this
        // sensor's; a possible match is not enough here.
        if (journal && journal->NeedsRestore() && SameSensor(*journal, sensor)) waiting = journal;
    }
    // A sure match needs discardJournal and a merely possible one otherSensor; the other option
    // does not help. Without a waiting backup this is false.
    const bool carried = waiting && (SameSensor(*waiting, sensor) ? options.discardJournal
                                                                   : options.otherSensor);
    if (!waiting || carried) {
        plan.checked.push_back(carried ? "the backup that waits for this sensor would be written back"
                                       : "no backup waits to be written back into this sensor");
        return;
    }
    // The advice names --other-sensor only where the match is uncertain, the same case in which
    // the test above asks for that option.
    plan.refusal = "the EEPROM backup of this sensor's last update waits to be written back: run "
                   "'vantrel resume --port " + ShellWord(options.port) + "'" +
                   (SameSensor(*waiting, sensor) ? "" : " --other-sensor") + " first";
    plan.failedStep = UpdateStep::kJournal;
}

Plan PlanOperation(const CommandOptions& options, const std::string& programDirectory) {
    Plan plan;
    // The key id stays empty here; PlanUpdate fills in the project's own.
    const SignatureRules keys{TrustedKeyDirectories(programDirectory), {}};
    // At most one of the three names matches. Any other operation returns an empty plan without a
    // refusal.
    if (options.operation == "update") PlanUpdate(options, keys, plan);
    if (options.operation == "download") PlanDownload(options, keys, plan);
    if (options.operation == "restore") PlanRestore(options, plan);
    return plan;
}

std::string Listed(const Plan& plan, const std::string& operation) {
    std::string text;
    for (const auto& line : plan.checked) text += std::string(kChecked) + line + "\n";
    text += "DRY RUN: NOTHING THAT CHANGES THE SENSOR WAS SENT. '" + operation + "' WOULD:\n";
    for (std::size_t step = 0; step < plan.steps.size(); ++step) {
        // Steps are numbered from 1, though the index starts at 0.
        text += "  " + std::to_string(step + 1) + ". " + plan.steps[step] + "\n";
    }
    return text;
}

}  // namespace

// Does the whole dry run with the ports, clock and console it is handed. They must outlive the
// call, since the core and the status window work on them.
CommandResult DryRun(const CommandOptions& options, const PortAddress& port,
                     const std::string& programDirectory, SerialPorts& ports, Clock& clock,
                     ConsoleWriter& console) {
    const double start = clock.Now();
    CommandResult result;
    ConsoleStatusWindow status(console, !options.json);
    // The press count stays 0 and the descriptor -1, so the waits of this run see no Ctrl-C.
    InterruptibleEventPump events(
        console, [] { return 0; }, [] { return -1; });
    AnsweringDialogs dialogs({}, false);
    NoProgress progress;
    // The index is read without a test, so the bit rate must be one that BaudIndexOf knows.
    OptionControls controls(port, *BaudIndexOf(options.bitRate), events);
    CoreOptions coreOptions;
    coreOptions.openFailureWords = [](const std::string& device) {
        return OpenFailureWords(device);
    };
    Core core(CoreSeams{ports, clock, events, status, dialogs, controls, progress},
              std::move(coreOptions));
    Link& link = core.link;
    Plan plan = PlanOperation(options, programDirectory);

    // Refused before Connect, so a bad file is reported without the port being opened. Only the
    // failed step is set; exit code and outcome keep their initial values.
    if (!plan.refusal.empty()) {
        status.Append(std::string(cli_texts::kDryRunRefused) + plan.refusal + "\n");
        result.failedStep = plan.failedStep;
    } else {
        const auto identification = link.Connect(controls);
        const bool connected = identification.has_value();
        if (connected) result.identification = *identification;
        if (connected) {
            plan.checked.push_back("port " + port.device + " at " +
                                   std::to_string(options.bitRate) +
                                   " bit/s: the sensor identified itself");
            // Has to wait for the connect, because journals are matched by the sensor's
            // identification.
            CheckJournal(options, port, result.identification, plan);
        }
        // Tested again because CheckJournal may have refused since the first test.
        if (!plan.refusal.empty()) {
            status.Append(std::string(cli_texts::kDryRunRefused) + plan.refusal + "\n");
            result.failedStep = plan.failedStep;
        } else if (connected) {
            status.Append(Listed(plan, options.operation));
            result.exitCode = kSucceeded;
            result.outcome = ServiceOutcome::kSucceeded;
            result.plannedSteps = static_cast<int>(plan.steps.size());
        } else {
            // An open port means that the sensor did not identify itself; a closed one that the
            // port could not be opened. This must be asked before ClosePort below.
            result.exitCode = link.IsOpen() ? kOperationFailed : kPortNotOpened;
            result.failedStep = UpdateStep::kConnect;
        }
        link.ClosePort();
    }
    // Writes out a status line still without its end before the result is put together.
    console.Close();
    result.status = status.all;
    result.signature = plan.signature;
    result.seconds = clock.Now() - start;
    return result;
}

// The same run on the system's serial ports, the steady clock and the standard streams, all of
// which live here until it returns.
CommandResult DryRun(const CommandOptions& options, const PortAddress& port,
                     const std::string& programDirectory) {
    const auto system = MakeSystemSerialPorts();
    SteadyClock clock;
    ConsoleWriter console(std::cout, StandardOutputIsTerminal(), std::cerr,
                          StandardErrorIsTerminal());
    return DryRun(options, port, programDirectory, *system, clock, console);
}

}  // namespace vantrel::cli
