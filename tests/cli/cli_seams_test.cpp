// The command line's seams around the shared operations: Ctrl-C at the operations' event
// points (with the press count injected), the service-log block every interrupted
// operation still leaves, the outcome of an update whose reconnect finds no port, a port
// that does not open named by its device, the refusal that names --overwrite, and the
// JSON report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/console_status.h"
#include "cli/journal_command.h"
#include "cli/json_report.h"
#include "cli/option_seams.h"
#include "cli/sensor_command.h"
#include "cli/verdict.h"
#include "cli/verify_command.h"
#include "files/current_paths.h"
#include "link/link.h"
#include "operations/failure_cause.h"
#include "operations/sensor_operations.h"
#include "operations/service_recorder.h"
#include "platform/serial_posix.h"
#include "support/environment_guard.h"
#include "support/fakes.h"
#include "support/pty_line.h"
#include "support/scripted_port.h"
#include "support/temporary_directory.h"
#include "transfers/download.h"
#include "transfers/download_texts.h"

namespace vantrel::cli {
namespace {

constexpr int kPages = 16;
constexpr std::string_view kIdentification = "SENSOR 4711";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = std::filesystem::temp_directory_path() / "vantrel-cli-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Transfers that take one event point per page (or record), as the real ones do at least.
// A download shows its records on the progress seam and ends with the settle pause, an event
// point of its own.
class PagedTransfers final : public Transfers {
public:
    PagedTransfers(Link& link, Progress& progress) : link_(link), progress_(progress) {}

    std::optional<std::string> BackupEeprom(const ProjectSettingsRecord&, BackupWrite) override {
        if (!Pages()) return std::nullopt;
        return std::string();
    }
    bool RestoreEeprom(const ProjectSettingsRecord&, const std::string*) override {
        return Pages();
    }
    bool CheckFirmwareFile(const ProjectSettingsRecord&, int) override { return true; }
    DownloadOutcome DownloadFirmware(const ProjectSettingsRecord&, int selector,
                                     SensorStateListener*) override {
        armed_ = true;
        progress_.Start(download_texts::kProgressStep, download_texts::kProgressUnit, kPages);
        for (int record = 0; record < kPages && Armed(); ++record) {
            Step(record);
            if (Armed()) progress_.Advance();
        }
        const bool downloaded = Armed();
        if (!downloaded) {
            link_.Status().Append(" \nFIRMWARE UPDATE ABORTED! \n");
        }
        // The last pass's event point: a disarm there no longer stops the stream.
        if (onStreamEnd) onStreamEnd(selector);
        link_.Events().ProcessSystemEvents();
        progress_.Finish();
        if (onSettlePause) onSettlePause(selector);
        link_.Events().ProcessSystemEvents();
        if (link_.StopRequested()) return {};
        if (onDownloaded) onDownloaded();
        return {downloaded, std::nullopt};
    }
    void DisarmDownload() override { armed_ = false; }

    std::function<void(int page)> onPage;
    std::function<void(int selector)> onStreamEnd;
    std::function<void(int selector)> onSettlePause;
    std::function<void()> onDownloaded;
    int done = 0;

private:
    // The real download takes a stop request as a disarm.
    bool Armed() const { return armed_ && !link_.StopRequested(); }
    bool Pages() {
        for (int page = 0; page < kPages; ++page) {
            Step(page);
            if (link_.StopRequested()) return false;
        }
        link_.Status().Append("\nDONE!\n");
        return true;
    }
    void Step(int page) {
        if (onPage) onPage(page);
        link_.Events().ProcessSystemEvents();
        if (!Armed()) return;
        ++done;
        link_.Status().Append(".....");
    }

    Link& link_;
    Progress& progress_;
    bool armed_ = true;
};

class CommandLineSeamsTest : public ::testing::Test {
public:
    void SetUp() override {
        port.peer = [](testing::ScriptedPort& line, const testing::Bytes& written) {
            if (written.size() >= 2 && written[1] == CMD_IDENTIFY) {
                testing::Bytes text(kIdentification.begin(), kIdentification.end());
                text.push_back(0);
                line.ArriveAfter(0.01, testing::SensorReply(1, 0, text));
            }
        };
        events.recorder = &recorder;
        progress.events = &events;
        project.ready = true;
        project.settings.microcontrollerNumber = 8322;
        project.settings.pageCount = kPages;
        paths.SetProjectFile(scratch.File("project.ini"));
    }

    // As the command line runs an operation; true when no stop was requested.
    bool Run(const std::function<void()>& operation) {
        operation();
        return !events.StopRequested();
    }

    std::string Log() const { return ReadFile(log.Path()); }

    ScratchDirectory scratch;
    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    std::ostringstream out;
    std::ostringstream err;
    ConsoleWriter console{out, false, err, false};
    ConsoleStatusWindow status{console, true};
    ServiceLog log{scratch.File("state/vantrel/service.log")};
    ServiceRecorder recorder{status, log};
    int presses = 0;
    InterruptibleEventPump events{console, [this] { return presses; }};
    Link link{port, clock, recorder, events};
    testing::ScriptedDialogs dialogs;
    CurrentPaths paths;
    ProjectFiles project{recorder, paths, ProjectFileOfOptions("", paths)};
    OptionControls controls{vantrel::testing::TestComPort(3), 0, events};
    ConsoleProgress progress{console};
    PagedTransfers paged{link, progress};
    MarkingTransfers transfers{paged, events, false};
    BackupArchive archive{scratch.File("state/vantrel/backups")};
    UpdateJournals journals{scratch.File("state/vantrel")};
    UpdateRecall recall{archive, journals, recorder};
    SensorOperations panel{link,     project,  paths,  dialogs, transfers,
                           controls, recorder, recall, progress};
};

struct InterruptRow {
    const char* name;
    std::function<OperationResult(CommandLineSeamsTest&)> act;
    int firstPressAt;
    int secondPressAt;  // -1: none
    bool runsToItsEnd;  // no stop was left requested
    int pagesDone;
    std::string outcome;
    std::string notes;  // on standard error
};

class CtrlCTest : public CommandLineSeamsTest,
                  public ::testing::WithParamInterface<InterruptRow> {};

TEST_P(CtrlCTest, EndsTheOperationAsItsKindAllowsAndLeavesItsRecord) {
    const InterruptRow& row = GetParam();
    paged.onPage = [&](int page) {
        if (page == row.firstPressAt) presses = 1;
        if (page == row.secondPressAt) presses = 2;
    };
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("EEPROM_Backup.dat")});

    OperationResult result;
    EXPECT_EQ(Run([&] { result = row.act(*this); }), row.runsToItsEnd);

    EXPECT_EQ(paged.done, row.pagesDone);
    EXPECT_EQ(err.str(), row.notes);
    const std::string written = Log();
    EXPECT_NE(written.find("  outcome:  " + row.outcome + "\n"), std::string::npos) << written;
    EXPECT_EQ(result.outcome == ServiceOutcome::kInterrupted, row.outcome == "interrupted");
    if (!row.runsToItsEnd) {
        EXPECT_NE(written.find("INTERRUPTED."), std::string::npos) << written;
    }
}

const auto kRestore = [](CommandLineSeamsTest& test) {
    test.dialogs.fileAnswers.front().result = FileSelectResult::kExistingFileChosen;
    return test.panel.Restore();
};

INSTANTIATE_TEST_SUITE_P(
    Rows, CtrlCTest,
    ::testing::Values(
        // A half-written EEPROM is worse than a late stop.
        InterruptRow{"OneCtrlCLetsARestoreRunToItsEnd", kRestore, 3, -1, true, kPages, "succeeded",
                     std::string(cli_texts::kRestoreRunsOn)},
        InterruptRow{
            "ASecondCtrlCAbandonsTheRestore", kRestore, 3, 9, false, 9, "interrupted",
            std::string(cli_texts::kRestoreRunsOn) + std::string(cli_texts::kRestoreAbandoned)},
        InterruptRow{"CtrlCEndsABackupAtItsNextEventPoint",
                     [](CommandLineSeamsTest& test) { return test.panel.Backup(); }, 3, -1, false,
                     3, "interrupted", std::string(cli_texts::kOperationStops)},
        InterruptRow{"CtrlCDisarmsADownload",
                     [](CommandLineSeamsTest& test) {
                         return test.panel.DownloadFirmware(kNewFirmwareFile);
                     },
                     3, -1, false, 3, "interrupted", std::string(cli_texts::kDownloadStops)},
        InterruptRow{"CtrlCBeforeTheConnectStillLeavesItsRecord",
                     [](CommandLineSeamsTest& test) {
                         test.presses = 1;
                         return test.panel.TryToConnect();
                     },
                     -1, -1, false, 0, "interrupted", std::string(cli_texts::kOperationStops)}),
    [](const auto& row) { return std::string(row.param.name); });

// Once the new firmware is in, the update's restore follows its settle pause. A Ctrl-C in
// that pause counts as the restore's first: the restore runs to its end and says so at once;
// a second one abandons the restore. Elsewhere a Ctrl-C in the settle pause ends the
// operation: the download is over, and what comes after it is not needed.
struct SettlePauseRow {
    const char* name;
    bool update;           // the update with its backup and restore, else the download alone
    bool asTheStreamEnds;  // pressed at the stream's last event point, too late to disarm
    int secondAt;          // restore page of a second press; -1: none
    bool runsToItsEnd;
    std::string outcome;
    std::string notes;
};

class SettlePauseCtrlCTest : public CommandLineSeamsTest,
                             public ::testing::WithParamInterface<SettlePauseRow> {};

TEST_P(SettlePauseCtrlCTest, CountsForWhatComesAfterThePause) {
    const SettlePauseRow& row = GetParam();
    project.settings.createEepromBackup = row.update ? 1 : 0;
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});
    bool restoring = false;
    const auto press = [&](int selector) {
        if (selector == kNewFirmwareFile) presses = 1;
    };
    (row.asTheStreamEnds ? paged.onStreamEnd : paged.onSettlePause) = press;
    paged.onDownloaded = [&] { restoring = row.update; };
    paged.onPage = [&](int page) {
        if (restoring && page == row.secondAt) presses = 2;
    };
    if (row.update) panel.TryToConnect();
    const bool ran = Run([&] {
        if (row.update) {
            panel.RunUpdateSequence();
        } else {
            panel.DownloadFirmware(kNewFirmwareFile);
        }
    });
    EXPECT_EQ(ran, row.runsToItsEnd);
    EXPECT_EQ(err.str(), row.notes);
    const std::string written = Log();
    const auto last = written.rfind("  outcome:  ");
    ASSERT_NE(last, std::string::npos) << written;
    EXPECT_EQ(written.substr(last, written.find('\n', last) - last), "  outcome:  " + row.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettlePauseCtrlCTest,
    ::testing::Values(
        SettlePauseRow{"UpdateRunsTheRestore", true, false, -1, true, "succeeded",
                       std::string(cli_texts::kRestoreRunsOn)},
        SettlePauseRow{
            "UpdateAbandonsTheRestoreAtASecondPress", true, false, 5, false, "interrupted",
            std::string(cli_texts::kRestoreRunsOn) + std::string(cli_texts::kRestoreAbandoned)},
        SettlePauseRow{"DownloadEnds", false, false, -1, false, "interrupted",
                       std::string(cli_texts::kOperationStops)},
        SettlePauseRow{
            "UpdateRunsTheRestoreAfterAPressAsTheStreamEnds", true, true, -1, true, "succeeded",
            std::string(cli_texts::kDownloadStops) + std::string(cli_texts::kRestoreRunsOn)},
        SettlePauseRow{
            "DownloadEndsAfterAPressAsTheStreamEnds", false, true, -1, false, "interrupted",
            std::string(cli_texts::kDownloadStops) + std::string(cli_texts::kOperationStops)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommandLineSeamsTest, AnInterruptedConnectIsLoggedWithTheSelectorsPort) {
    presses = 1;
    EXPECT_FALSE(Run([&] { panel.TryToConnect(); }));
    EXPECT_NE(Log().find("  port:     COM3, 9600 bit/s\n"), std::string::npos) << Log();
}

// Every transfer succeeds; the reconnect that finds no port alone fails the update.
TEST_F(CommandLineSeamsTest, AnUpdateWhoseReconnectFindsNoPortFailed) {
    paged.onDownloaded = [&] { port.FailOpen(3, kNoSerialPortFound); };
    ASSERT_EQ(panel.TryToConnect().outcome, ServiceOutcome::kSucceeded);

    const OperationResult result = panel.RunUpdateSequence();

    EXPECT_EQ(result.outcome, ServiceOutcome::kFailed);
    EXPECT_EQ(result.failedStep, UpdateStep::kReconnect);
}

TEST_F(CommandLineSeamsTest, AnExistingBackupFileIsReplacedOnlyWithOverwrite) {
    const std::string backup = scratch.File("EEPROM_Backup.dat");
    std::ofstream(backup) << "old";
    for (const bool overwrite : {false, true}) {
        testing::RecordingStatusWindow shown;
        AnsweringDialogs answers(backup, overwrite, shown);
        std::string chosen;
        EXPECT_EQ(answers.FileSelectPopup({"", "", "", "Select EEPROM Backup File "}, chosen),
                  FileSelectResult::kExistingFileChosen);
        EXPECT_EQ(answers.ConfirmPopup("ATTENTION!", "File already exist!"), overwrite ? 1 : 0);
        EXPECT_EQ(shown.text, overwrite ? std::string()
                                        : "\nTHE BACKUP FILE EXISTS: " + backup +
                                              "\nIT IS REPLACED ONLY WITH --overwrite.\n");
    }
}

// The project file of the options is taken as it is.
TEST_F(CommandLineSeamsTest, TheProjectFileOfTheOptionsIsChosenWithoutADialog) {
    std::ofstream(scratch.File("p.ini")) << "[Comment]\r\n";
    for (const bool exists : {true, false}) {
        CurrentPaths given;
        const std::string named = scratch.File(exists ? "p.ini" : "absent.ini");
        EXPECT_EQ(ProjectFileOfOptions(named, given)(), exists);
        EXPECT_EQ(given.ProjectFile(), exists ? named : std::string());
    }
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST(CommandLinePortTest, APortThatDoesNotOpenIsNamedByItsDevice) {
    ScratchDirectory programDirectory;
    std::filesystem::create_symlink("/dev/vantrel-nothing", programDirectory.File("COM2"));
    const struct {
        const char* option;
        int comNumber;  // 0: a device path
        std::string said;
    } cases[] = {
        {"9", 9, "No serial port found: /dev/ttyS8: no such device\n"},
        {"COM2", 2,
         "No serial port found: " + programDirectory.File("COM2") + ": no such device\n"},
        {"/dev/pts/77", 0, "No serial port found: /dev/pts/77: no such device\n"},
        {"/dev/pts/78", 0, "No serial port found: /dev/pts/78\n"},
    };
    for (const auto& c : cases) {
        testing::ManualClock clock;
        testing::ScriptedPort scripted(clock);
        // The scripted line knows a device that is no COM device as number 0.
        scripted.FailOpen(c.comNumber, kNoSerialPortFound);
        testing::RecordingStatusWindow shown;
        testing::CountingEventPump events;
        // The words of the device's state: a device let go meanwhile has none.
        Link link(scripted, clock, shown, events, [](const std::string& device) {
            return device == "/dev/pts/78" ? std::string() : "no such device";
        });
        link.Select(PortOfOption(c.option, programDirectory.Path()), 0);
        link.OpenPort();
        EXPECT_EQ(shown.text, c.said) << c.option;
    }
}

// ---- what a terminal shows ----

// On a terminal the boot loader's answers feed the bar; its last word before the program's
// own text still shows, and the report keeps every byte.
TEST(ConsoleStatusWindowTest, QuietChatterShowsOnlyTheBootLoadersLastWord) {
    for (const bool quiet : {true, false}) {
        std::ostringstream out;
        std::ostringstream err;
        ConsoleWriter console{out, true, err, true};
        ConsoleStatusWindow status{console, true, quiet};
        status.Append("\nDOWNLOAD OF NEW FIRMWARE.\n");
        status.AppendChatter("S1 OK\r\nS1 OK\r\nS1");
        status.AppendChatter(" OK\r\nApplication started from address 0x0000\r\n");
        status.Append(" \nFIRMWARE UPDATE SUCCESSFUL! \n");
        console.Close();

        const std::string shown =
            quiet ? "\nDOWNLOAD OF NEW FIRMWARE.\nApplication started from address 0x0000\n"
                    " \nFIRMWARE UPDATE SUCCESSFUL! \n"
                  : "\nDOWNLOAD OF NEW FIRMWARE.\nS1 OK\nS1 OK\nS1 OK\n"
                    "Application started from address 0x0000\n \nFIRMWARE UPDATE SUCCESSFUL! \n";
        EXPECT_EQ(out.str(), shown) << (quiet ? "quiet" : "verbose");
        EXPECT_EQ(status.all,
                  "\nDOWNLOAD OF NEW FIRMWARE.\nS1 OK\r\nS1 OK\r\nS1 OK\r\n"
                  "Application started from address 0x0000\r\n \nFIRMWARE UPDATE SUCCESSFUL! \n");
    }
}

// The prompt has no line end of its own: the chatter shown after it starts a new line.
TEST(ConsoleStatusWindowTest, HeldChatterBeginsOnALineOfItsOwn) {
    std::ostringstream out;
    std::ostringstream err;
    ConsoleWriter console{out, true, err, true};
    ConsoleStatusWindow status{console, true, true};
    status.Append("\r\n\r\n Waiting for application S-Record.");
    status.AppendChatter("S1 OK\r\nApplication started from address 0x8000\r\n");
    status.Append(" \nFIRMWARE UPDATE SUCCESSFUL! \n");
    console.Close();
    EXPECT_EQ(out.str(),
              "\n\n Waiting for application S-Record.\nApplication started from address 0x8000\n"
              " \nFIRMWARE UPDATE SUCCESSFUL! \n");
}

TEST(VerdictLineTest, NamesTheOutcomeTheStepTheCauseTheAdviceAndTheResume) {
    const struct {
        const char* name;
        std::string operation;
        bool dryRun;
        ServiceOutcome outcome;
        std::optional<UpdateStep> failedStep;
        std::string cause;
        std::string lastText;
        bool resumable;
        std::string line;
    } cases[] = {
        {"success", "update", false, ServiceOutcome::kSucceeded, std::nullopt, "", "SENSOR 4711",
         false, "update succeeded in 14.7 s\n"},
        {"restore cut", "update", false, ServiceOutcome::kFailed, UpdateStep::kRestore, "",
         " Header Timeout! ", true,
         "update failed at restore: Header Timeout!; run `vantrel resume --port 3`\n"},
        {"stopped", "backup", false, ServiceOutcome::kInterrupted, UpdateStep::kBackup, "",
         "INTERRUPTED.", false, "backup interrupted at backup: INTERRUPTED.\n"},
        {"port", "identify", false, ServiceOutcome::kFailed, UpdateStep::kConnect, "",
         "No serial port found: /dev/ttyS2", false,
         "identify failed at connect: No serial port found: /dev/ttyS2\n"},
        // The cause stands above the advice in the texts; the verdict names it first.
        {"silent sensor", "identify", false, ServiceOutcome::kFailed, UpdateStep::kConnect,
         "the sensor did not answer", "TRY TO CONNECT AGAIN!", false,
         "identify failed at connect: the sensor did not answer; TRY TO CONNECT AGAIN!\n"},
        {"cause alone", "restore", false, ServiceOutcome::kFailed, UpdateStep::kRestore,
         "a restored page reads back different", "", false,
         "restore failed at restore: a restored page reads back different\n"},
        // The sensor's bytes are shown as a terminal shows them.
        {"control characters", "download", false, ServiceOutcome::kFailed, UpdateStep::kDownload,
         "the boot loader reported an error", "Error \x1B[2J at 0x8000", false,
         "download failed at download: the boot loader reported an error; Error \\x1B[2J at "
         "0x8000\n"},
        // A dry run says what it is, whatever its outcome.
        {"dry run", "update", true, ServiceOutcome::kSucceeded, std::nullopt, "", "  5. reconnect",
         false, "dry run: the update can start (5 steps); nothing was changed\n"},
        {"dry run refused", "restore", true, ServiceOutcome::kFailed, UpdateStep::kRestore, "",
         "DRY RUN: REFUSED: backup file /b.dat: 255 LINES", false,
         "dry run: the restore cannot start: backup file /b.dat: 255 LINES; nothing was "
         "changed\n"},
        // One piece of advice: the text's own command, not a second one beside it.
        {"advice in the text", "resume", false, ServiceOutcome::kFailed, UpdateStep::kJournal, "",
         "RUN 'vantrel update --port 3 --project p.ini' AGAIN: IT WRITES THIS BACKUP BACK.", true,
         "resume failed at journal: RUN 'vantrel update --port 3 --project p.ini' AGAIN: IT "
         "WRITES THIS BACKUP BACK.\n"},
        {"dry run on a silent sensor", "download", true, ServiceOutcome::kFailed,
         UpdateStep::kConnect, "the sensor did not answer", "TRY TO CONNECT AGAIN!", false,
         "dry run: the download cannot start: the sensor did not answer; TRY TO CONNECT AGAIN!; "
         "nothing was changed\n"},
    };
    UpdateJournal waitsForRestore;
    waitsForRestore.lastStep = UpdateStep::kNewFirmware;
    waitsForRestore.backupFile = "/b.dat";
    for (const auto& c : cases) {
        CommandOptions options;
        options.operation = c.operation;
        options.port = "3";
        options.dryRun = c.dryRun;
        CommandResult result;
        result.operation.outcome = c.outcome;
        result.operation.failedStep = c.failedStep;
        result.operation.cause = c.cause;
        result.operation.lastText = c.lastText;
        if (c.resumable) result.operation.unfinished = waitsForRestore;
        result.seconds = 14.68;
        result.plannedSteps = 5;
        EXPECT_EQ(VerdictLine(options, result), c.line) << c.name;
    }

    // A sensor whose own backup waits: its success says so, with the command to copy.
    CommandOptions identify;
    identify.operation = "identify";
    identify.port = "COM3";
    CommandResult waiting;
    waiting.operation.outcome = ServiceOutcome::kSucceeded;
    waiting.seconds = 0.44;
    waiting.operation.unfinished = waitsForRestore;
    waiting.operation.restoreWaits = true;
    EXPECT_EQ(VerdictLine(identify, waiting),
              "identify succeeded in 0.4 s; this sensor waits for its EEPROM restore: run "
              "`vantrel resume --port COM3`\n");
}

// The cause a verdict names, read from what the operation appended.
TEST(FailureCauseTest, NamesTheLatestKnownFailure) {
    const std::string silent =
        "\nTIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
        "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!\n\n";
    const struct {
        const char* name;
        std::string texts;
        std::string_view cause;
    } cases[] = {
        {"silent sensor", silent, "the sensor did not answer"},
        // A page's own failure text follows the exchange's, which says why.
        {"page of a restore",
         "\nEEPROM DATA WILL BE SEND TO SENSOR.\n....." + silent +
             "ATTENTION! PAGE: 3  FAILURE! \nTRY TO ESTABLISH CONNECTION AGAIN! \nSEE "
             "MANUAL!!!\n\n",
         "the sensor did not answer"},
        // The latest failure is the cause, not one the operation overcame before it.
        {"boot loader after an earlier failure",
         silent + "\nDOWNLOAD OF NEW FIRMWARE. \nFIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED\n"
                  "LAST RECORD ANSWERED: 307 OF 514\n",
         "the boot loader stopped answering"},
        {"none known", "\nDOWNLOAD OF NEW FIRMWARE.\n Header Timeout! \n\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureCause(c.texts), c.cause) << c.name;
}

// ---- the JSON report ----

TEST(JsonReportTest, AnyBytesMakeValidJsonByTheRule) {
    CommandOptions options;
    options.operation = "update";
    options.port = "/dev/tty\xFF\xFE";
    CommandResult result;
    result.operation.outcome = ServiceOutcome::kFailed;
    result.exitCode = kOperationFailed;
    result.operation.failedStep = UpdateStep::kNewFirmware;
    result.operation.identificationBefore = "SENSOR \xB5";
    result.status = "\nDOWNLOAD OF NEW FIRMWARE.\r\nS1 OK\r\nS1";
    result.status += " OK\r\nError \x81\n \nFIRMWARE UPDATE FAILED! \n";
    result.operation.records = DownloadRecords{514, 3, 2};

    const auto report = nlohmann::json::parse(JsonReport(options, result, true));

    EXPECT_EQ(report["port"], "/dev/tty\xC3\xBF\xC3\xBE");
    EXPECT_EQ(report["identification"], "");
    EXPECT_EQ(report["identificationBefore"], "SENSOR \xC2\xB5");
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["failedStep"], "firmware");
    EXPECT_EQ(report["texts"], (nlohmann::json{"DOWNLOAD OF NEW FIRMWARE.", "S1 OK", "S1 OK",
                                               "Error \xC2\x81", "FIRMWARE UPDATE FAILED!"}));
    EXPECT_EQ(report["status"],
              "\nDOWNLOAD OF NEW FIRMWARE.\r\nS1 OK\r\nS1 OK\r\nError \xC2\x81\n"
              " \nFIRMWARE UPDATE FAILED! \n");
    EXPECT_EQ(report["records"], (nlohmann::json{{"total", 514}, {"sent", 3}, {"answered", 2}}));
}

TEST(JsonReportTest, AUsageErrorIsReportedToo) {
    CommandOptions options;
    options.operation = "download";
    options.port = "3";
    const auto report =
        nlohmann::json::parse(JsonUsageReport(options, "--file: no such file: fw\xE4.s19"));
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["exitCode"], 2);
    EXPECT_EQ(report["failedStep"], "usage");
    EXPECT_EQ(report["usageError"], "--file: no such file: fw\xC3\xA4.s19");
}

// The waits sleep in poll(): a Ctrl-C written to the interrupt pipe is handled inside any of
// them at once; a wait for input then returns, a pause runs on to its end.
class InterruptWaitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe2(pipe.data(), O_NONBLOCK | O_CLOEXEC), 0); }
    void TearDown() override {
        close(pipe[0]);
        close(pipe[1]);
    }
    void PressAfter(std::chrono::milliseconds delay) {
        presser = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            presses = 1;
            (void)!write(pipe[1], "x", 1);
        });
    }
    template <typename Wait>
    double Timed(Wait wait) {
        const auto start = std::chrono::steady_clock::now();
        wait();
        if (presser.joinable()) presser.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::array<int, 2> pipe{-1, -1};
    std::atomic<int> presses{0};
    std::thread presser;
    std::ostringstream out;
    ConsoleWriter console{out, false, out, false};
    InterruptibleEventPump events{console, [this] { return presses.load(); },
                                  [this] { return pipe[0]; }};
    PosixSerialPorts ports;
    ClosedPort noPort{ports};
};

TEST_F(InterruptWaitTest, APressEndsAnEventWaitAtOnce) {
    EXPECT_GE(Timed([&] { events.Wait(noPort, 0.1, Waking::kInputOrEvent); }), 0.1);

    PressAfter(std::chrono::milliseconds(50));
    const double waited = Timed([&] { events.Wait(noPort, 5.0, Waking::kInputOrEvent); });
    EXPECT_LT(waited, 2.0);
    EXPECT_TRUE(events.StopRequested());
}

TEST_F(InterruptWaitTest, APauseHandlesThePressAndRunsToItsEnd) {
    events.BeginRestore();
    PressAfter(std::chrono::milliseconds(50));
    EXPECT_GE(Timed([&] { events.Wait(noPort, 0.3, Waking::kDeadline); }), 0.3);
    EXPECT_NE(out.str().find(cli_texts::kRestoreRunsOn), std::string::npos) << out.str();
    events.EndRestore();
}

// The download's waits for an answer let no events run, but a Ctrl-C disarms the download
// from inside them and ends them, as their time-out would.
TEST_F(InterruptWaitTest, AWaitForInputEndsAtAPress) {
    events.BeginDownload(false);
    PressAfter(std::chrono::milliseconds(50));
    EXPECT_LT(Timed([&] { events.Wait(noPort, 5.0, Waking::kInput); }), 2.0);
    EXPECT_TRUE(events.StopRequested());
    EXPECT_EQ(out.str(), cli_texts::kDownloadStops);
    events.EndDownload(false);
}

// A byte that came after the loop looked is new to it: the wait ends at once, and the wait
// after that sleeps, since the byte is now known. A pause runs on to its end regardless.
TEST_F(InterruptWaitTest, InputThatCameBetweenTheLookAndTheWaitEndsItAtOnce) {
    const testing::PtyLine line;
    const auto port = line.Open(ports);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(line.LookThenSend(*port, 0x5A), 0);
    EXPECT_LT(Timed([&] { events.Wait(*port, 5.0, Waking::kInputOrEvent); }), 2.0);
    EXPECT_GE(Timed([&] { events.Wait(*port, 0.3, Waking::kInput); }), 0.25);

    ASSERT_EQ(line.LookThenSend(*port, 0x5B), 1);
    EXPECT_GE(Timed([&] { events.Wait(*port, 0.3, Waking::kDeadline); }), 0.3);
    EXPECT_EQ(port->InputWaiting(), 2);
}

// A sensor's identification may hold escape sequences: on a terminal the listing shows them
// as \xNN instead of letting them retitle or recolour the terminal.
TEST(JournalListingOnATerminal, ShowsControlCharactersEscaped) {
    const std::string state = vantrel::testing::MakeTemporaryDirectory("vantrel-journals-");
    vantrel::testing::EnvironmentGuard environment;
    environment.Set("XDG_STATE_HOME", state.c_str());
    UpdateJournal journal;
    journal.port = "COM3";
    journal.identificationBefore = "SENSOR \x1B]0;owned\x07\x1B[31mRED";
    journal.backupFile = "/b.dat";
    journal.lastStep = UpdateStep::kNewFirmware;
    const auto written = UpdateJournals(state + "/vantrel").Write(journal);
    ASSERT_TRUE(written) << written.Reason();

    for (const bool terminal : {true, false}) {
        std::ostringstream out;
        std::ostringstream err;
        ConsoleWriter console(out, terminal, err, terminal);
        PrintJournalListing(console, false);
        const std::string shown = out.str();
        EXPECT_EQ(shown.find('\x1B') == std::string::npos, terminal) << shown;
        if (terminal) {
            EXPECT_NE(shown.find("SENSOR \\x1B]0;owned\\x07\\x1B[31mRED"), std::string::npos)
                << shown;
        }
    }
    std::filesystem::remove_all(state);
}

// An identification of two lines keeps the listing's column.
TEST(JournalListing, IndentsTheContinuationLinesOfAValue) {
    const std::string state = vantrel::testing::MakeTemporaryDirectory("vantrel-journals-");
    vantrel::testing::EnvironmentGuard environment;
    environment.Set("XDG_STATE_HOME", state.c_str());
    UpdateJournal journal;
    journal.port = "COM3";
    journal.identificationBefore = "VANTREL SENSOR\r\nFIRMWARE 2.05";
    journal.backupFile = "/b.dat";
    journal.lastStep = UpdateStep::kNewFirmware;
    const auto written = UpdateJournals(state + "/vantrel").Write(journal);
    ASSERT_TRUE(written) << written.Reason();

    const std::string listing = JournalListing(false);
    EXPECT_NE(listing.find("  sensor:     VANTREL SENSOR\n"
                           "              FIRMWARE 2.05\n"
                           "  project:    -\n"),
              std::string::npos)
        << listing;
    std::filesystem::remove_all(state);
}

// A signer's words may hold C1 controls (CSI is \xC2\x9B): on a terminal they show escaped,
// and the run ends with its verdict.
TEST(VerifyOnATerminal, ShowsControlCharactersEscapedAndEndsWithAVerdict) {
    VerifiedFile signedFile{"/fw/a.s19", {}};
    signedFile.check.ok = true;
    signedFile.check.signature.verified = true;
    signedFile.check.signature.keyId = "K1";
    signedFile.check.signature.keyComment = "maker";
    signedFile.check.signature.trustedComment =
        "release \xC2\x9B"
        "31mRED";
    VerifiedFile refused{"/fw/b.hex", {}};
    refused.check.reason = "not an S-record file: looks like an Intel HEX file";
    for (const bool terminal : {true, false}) {
        std::ostringstream out;
        std::ostringstream err;
        ConsoleWriter console(out, terminal, err, terminal);
        PrintVerifyResult(console, {signedFile, refused});
        EXPECT_EQ(out.str().find("\xC2\x9B") == std::string::npos, terminal) << out.str();
        if (terminal) {
            EXPECT_NE(out.str().find("release \\x9B31mRED"), std::string::npos) << out.str();
        }
        EXPECT_EQ(err.str(), "verify failed: 1 of 2 files refused\n");
    }
}

}  // namespace
}  // namespace vantrel::cli
