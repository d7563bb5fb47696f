// The update panel clicked as a technician clicks it, with scripted dialogs, against the
// simulated sensor on a pseudo-terminal linked as COM1 in the program's directory.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "sim_process.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

using testing::ReadLines;
using testing::ScratchDirectory;
using testing::SimProcess;

// Drives the update panel by clicking its buttons and judges each run by the status text, the
// dialogs that were asked for and a journal condensed from the simulator's log. A test first calls
// StartWith, which makes the demonstration project, starts the simulator and then the application,
// whose start-up already connects once. SetSwitches edits the project file, so it comes before the
// click that loads the project. Dialog answers are queued ahead of the click that uses them, in
// the order the dialogs appear. A click returns when its sequence is over, so the checks can
// follow directly.
constexpr std::size_t kProgramMemoryRecords = 130;  // demonstration project: 4 KiB
// 16 KiB / 32 = 512 and 4 KiB / 32 = 128 blocks of data; each count is two records higher than
// that.
constexpr std::size_t kFirmwareRecords = 514;       // and 16 KiB, 32 bytes a record

// What the simulator's log says happened, in order: "download N" for a restart followed by
// N records, "restart" for one without, and runs of "read" and "write" frames and each
// "identify", with the bit rate they came at.
std::vector<std::string> SensorJournal(const std::string& log) {
    std::vector<std::string> journal;
    std::size_t records = 0;
    // Set from a BB frame until the next frame or the end of the log. Only then is it known how
    // many records followed, so the entry is written late.
    bool downloading = false;
    const std::regex frame(R"(frame \d+ cmd=0x([0-9A-F]{2}) .* baud=(\d+))");
    for (const auto& line : ReadLines(log)) {
        std::smatch match;
        if (line.rfind("record ", 0) == 0) {
            ++records;
            continue;
        }
        // Other log lines are passed over and leave an open download open.
        if (!std::regex_search(line, match, frame)) continue;
        // Whatever its command, the next frame closes the open download. A BB frame, 514 record
        // lines and a 07 frame at 115200 give "download 514" and then "identify at 115200"; a BB
        // frame with no records before the next frame gives "restart".
        if (downloading)
            journal.push_back(records > 0 ? "download " + std::to_string(records) : "restart");
        downloading = false;
        const std::string command = match[1];
        const std::string at = " at " + match[2].str();
        // Identifies are not merged as reads and writes are, so each connect stays visible as its
        // own entry.
        if (command == "07") journal.push_back("identify" + at);
        // Sixteen page reads at one rate become one entry. A change of rate, or another entry in
        // between, starts a new one.
        if (command == "B8" && (journal.empty() || journal.back() != "read" + at)) {
            journal.push_back("read" + at);
        }
        if (command == "B6" && (journal.empty() || journal.back() != "write" + at)) {
            journal.push_back("write" + at);
        }
        if (command == "BB") {
            downloading = true;
            records = 0;
        }
    }
    // A log that ends during a download has no later frame to close it, as after an aborted
    // update.
    if (downloading)
        journal.push_back(records > 0 ? "download " + std::to_string(records) : "restart");
    return journal;
}

class UpdateSequenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // The state directory is set before the application is built, so its log, backups and update
    // journal land in the scratch directory, where the tests can look at them.
    void StartWith(std::vector<std::string> simArguments) {
        ::setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);  // not the user's log
        const std::string make = std::string(VANTREL_SOURCE_DIR) + "/scripts/demo-project " +
                                 scratch.Path() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        StartAgain(std::move(simArguments));
    }

    // The simulator and the program started anew, with the files as they were left.
    void StartAgain(std::vector<std::string> simArguments) {
        // The 16 pages are what the tests count on, in "Backup 16/16 pages" and in the number of
        // frames before a fault. A test's own arguments come after these.
        std::vector<std::string> args{
            "--link",  scratch.File("COM1"), "--pages", "16",
            "--ident", "SENSOR UI",          "--log",   scratch.File("sim.log")};
        args.insert(args.end(), simArguments.begin(), simArguments.end());
        sim = std::make_unique<SimProcess>(args);
        // The simulator has to be up before the application, because Startup connects through the
        // COM1 link at once.
        ASSERT_TRUE(sim->Ready());
        // This frees the port of an earlier start, which that start's application was given; a
        // test that starts again resets app first.
        port = std::make_unique<PosixSerialPorts>();
        auto panels =
            LoadPanels(QString::fromStdString(testing::BinDirectory() + "/VantrelV11.uir"));
        ASSERT_TRUE(panels.has_value());
        app =
            std::make_unique<Application>(*panels, Services{*port, clock, dialogs, scratch.Path()});
        app->Startup();
    }

    // The file is read and written in binary so that its line breaks stay as they are. Each
    // pattern replaces one digit, and a key that is not found leaves the text as it was, without
    // an error.
    void SetSwitches(int programMemoryFirst, int createBackup) {
        const std::string path = scratch.File("Demo.ini");
        std::ifstream in(path, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        text = std::regex_replace(text, std::regex("Program Memory First = \\d"),
                                  "Program Memory First = " + std::to_string(programMemoryFirst));
        text = std::regex_replace(text, std::regex("Create EEPROM Backup = \\d"),
                                  "Create EEPROM Backup = " + std::to_string(createBackup));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    // Looks the control up in the running application's panel, so it needs a start before it. The
    // result is null if the name or the widget type does not match.
    template <typename W>
    W* Fwudp(const char* name) {
        return app->panels().updatePanel->findChild<W*>(QString::fromLatin1(name));
    }
    void Click(const char* button) { Fwudp<QAbstractButton>(button)->click(); }
    std::string StatusText() {
        return Fwudp<QPlainTextEdit>("StatusWindow")->toPlainText().toStdString();
    }
    bool StatusEndsWith(const std::string& tail) {
        const std::string text = StatusText();
        // The size is compared first because the subtraction is unsigned and would wrap for a text
        // shorter than the tail.
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
    QString ArmFace() { return Fwudp<QAbstractButton>("ButtonArmPL")->styleSheet(); }
    // These buttons have to be enabled again however a sequence ended, whether by success, abort
    // or refusal.
    bool BusySetUsable() {
        for (const char* name : {"ButtonTryToConnect", "ButtonReadEEPROM", "ButtonSaveEEPROM",
                                 "ButtonReadFW", "ButtonArmPL"}) {
            if (!Fwudp<QAbstractButton>(name)->isEnabled()) return false;
        }
        return true;
    }
    std::vector<std::string> JournalSinceStart() {
        auto journal = SensorJournal(scratch.File("sim.log"));
        // Needs at least one entry in the log, which the start-up identify provides. As identifies
        // are not merged, a later connect at the same rate is not dropped with it.
        journal.erase(journal.begin());  // the start-up connect
        return journal;
    }

    // Members are destroyed in reverse order: the application goes before the dialogs, clock and
    // port it was given, then the simulator, and last the directory that holds their files.
    ScratchDirectory scratch;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<PosixSerialPorts> port;
    SteadyClock clock;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<Application> app;
};

struct Row {
    const char* name;
    int programMemoryFirst;
    int createBackup;
    // The expected journal, without the start-up connect.
    std::vector<std::string> journal;
};

class UpdateSequenceRowTest : public UpdateSequenceTest,
                              public ::testing::WithParamInterface<Row> {};

TEST_P(UpdateSequenceRowTest, RunsItsStepsAgainstTheSensor) {
    const Row& row = GetParam();
    StartWith({});
    SetSwitches(row.programMemoryFirst, row.createBackup);
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    // Queued for every row; the rows without a backup never ask for it, which the check of the
    // titles confirms.
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});

    Click("ButtonReadFW");
    Click("ButtonArmPL");

    EXPECT_EQ(JournalSinceStart(), row.journal);
    std::vector<std::string> titles;
    for (const auto& request : dialogs.fileRequests) titles.push_back(request.title);
    std::vector<std::string> expectedTitles{"IniFile"};
    if (row.createBackup == 1) expectedTitles.push_back("Select EEPROM Backup File ");
    EXPECT_EQ(titles, expectedTitles);
    // The last thing shown is the text given to the simulator as --ident, so the reconnect got its
    // answer.
    EXPECT_TRUE(StatusEndsWith("\nSENSOR UI\n")) << StatusText();
    EXPECT_EQ(ArmFace(), QStringLiteral("background-color: #E0E0E0;"));
    EXPECT_TRUE(BusySetUsable());
    EXPECT_EQ(app->LastResult().outcome, ServiceOutcome::kSucceeded);
    // The rest of the text is a duration that differs from run to run, so only the start is
    // compared.
    EXPECT_TRUE(Fwudp<QProgressBar>("TransferProgress")->format().startsWith("Update complete in "))
        << Fwudp<QProgressBar>("TransferProgress")->format().toStdString();
}

const std::string kDownloadProgramMemory = "download " + std::to_string(kProgramMemoryRecords);
const std::string kDownloadFirmware = "download " + std::to_string(kFirmwareRecords);

// The program-memory switch takes effect only together with the backup switch: with 1 and 0 the
// journal is the same as with 0 and 0. A backup adds the read before the new firmware, and the
// write and a restart after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateSequenceRowTest,
    ::testing::Values(
        Row{"ProgramMemoryFirstWithBackup",
            1,
            1,
            {kDownloadProgramMemory, "read at 115200", kDownloadFirmware, "write at 115200",
             "restart", "identify at 115200"}},
        Row{"BackupOnly",
            0,
            1,
            {"read at 115200", kDownloadFirmware, "write at 115200", "restart",
             "identify at 115200"}},
        Row{"ProgramMemoryFirstOnly", 1, 0, {kDownloadFirmware, "identify at 115200"}},
        Row{"NeitherSwitch", 0, 0, {kDownloadFirmware, "identify at 115200"}}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST_F(UpdateSequenceTest, RestoreRunsAt115200AndTheReconnectAtTheSelectorsRate) {
    StartWith({});
    SetSwitches(0, 1);
    // Start-up connected at 115200. The rate changes here, before Connect is pressed, so the
    // journal shows which steps follow the selector and which do not.
    Fwudp<QComboBox>("EditSelectBaudrate")->setCurrentIndex(0);  // 9600 bit/s
    Click("ButtonTryToConnect");
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});

    Click("ButtonReadFW");
    Click("ButtonArmPL");

    // The backup is read at the selector's 9600 bit/s; only the write goes at 115200, and the
    // reconnect is back at 9600.
    EXPECT_EQ(JournalSinceStart(),
              (std::vector<std::string>{"identify at 9600", "read at 9600", kDownloadFirmware,
                                        "write at 115200", "restart", "identify at 9600"}));
    EXPECT_EQ(Fwudp<QComboBox>("EditSelectBaudrate")->currentIndex(), 0);
}

TEST_F(UpdateSequenceTest, DisarmWhileStreamingAbortsAndStopsTheSequence) {
    StartWith({"--pace"});
    SetSwitches(0, 0);
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    Click("ButtonReadFW");
    QTimer poll;
    QString shownWhileStreaming;
    QObject::connect(&poll, &QTimer::timeout, [this, &shownWhileStreaming] {
        // "S1 OK" in the status text shows that streaming has begun. The second condition keeps
        // later ticks from pressing Disarm again.
        if (StatusText().find("S1 OK") == std::string::npos || !shownWhileStreaming.isEmpty()) {
            return;
        }
        // Taken before the click, since the bar's text changes once the sequence has stopped.
        shownWhileStreaming = Fwudp<QProgressBar>("TransferProgress")->format();
        Click("ButtonDisarmPL");
    });
    // Started before Arm is pressed, because that click returns only when the sequence is over;
    // the timer fires while it is still running.
    poll.start(20);

    Click("ButtonArmPL");

    EXPECT_TRUE(StatusEndsWith(" \nFIRMWARE UPDATE ABORTED! \n")) << StatusText();
    EXPECT_NE(app->LastResult().outcome, ServiceOutcome::kSucceeded);
    EXPECT_EQ(ArmFace(), QStringLiteral("background-color: #E0E0E0;"));
    EXPECT_TRUE(BusySetUsable());
    const auto journal = JournalSinceStart();
    ASSERT_EQ(journal.size(), 1U) << "no reconnect after the abort";
    // The one entry is the download that was cut short, so its record count must not be the full
    // 514.
    EXPECT_NE(journal[0], kDownloadFirmware);
    auto* progress = Fwudp<QProgressBar>("TransferProgress");
    EXPECT_LT(progress->value(), progress->maximum()) << "the bar stays where the step stopped";
    EXPECT_TRUE(shownWhileStreaming.startsWith(QStringLiteral("Step 1 of 2 · New firmware · ")))
        << shownWhileStreaming.toStdString();
    EXPECT_TRUE(progress->format().startsWith("Update failed at new firmware after "))
        << progress->format().toStdString();
}

TEST_F(UpdateSequenceTest, ArmWithoutAProjectOnlySaysSo) {
    StartWith({});
    const std::string before = StatusText();

    Click("ButtonArmPL");

    // The whole text is compared, not just its end, so anything else the click wrote would fail
    // the test.
    EXPECT_EQ(StatusText(), before + " \nATTENTION! \nNO FIRMWARE FILE WAS SPECIFIED. \n");
    EXPECT_TRUE(JournalSinceStart().empty());
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(ArmFace(), QStringLiteral("background-color: #E0E0E0;"));
    EXPECT_TRUE(BusySetUsable());
}

// Each refusal of the backup file ends the sequence before anything reaches the sensor,
// the program-memory download included.
TEST_F(UpdateSequenceTest, BackupFileCancelledOrDeclinedLeavesTheSensorUntouched) {
    StartWith({});
    SetSwitches(1, 1);
    // An existing file brings up the overwrite question, which the confirm answers of 0 below
    // decline.
    std::ofstream(scratch.File("old.dat")) << "kept\n";
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    Click("ButtonReadFW");

    // Loading the project used up the first answer, so this one goes to the backup dialog. The
    // three presses are a cancelled dialog, a declined overwrite, and the same refusal from the
    // separate EEPROM read, which ends in a different message.
    dialogs.fileAnswers.push_back({FileSelectResult::kNoFileChosen, ""});
    Click("ButtonArmPL");
    EXPECT_TRUE(StatusEndsWith(
        "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nFIRMWARE UPDATE ABORTED!"));

    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, scratch.File("old.dat")});
    dialogs.confirmAnswers.push_back(0);
    Click("ButtonArmPL");
    EXPECT_TRUE(StatusEndsWith(
        " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \nFIRMWARE UPDATE ABORTED!"));

    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, scratch.File("old.dat")});
    dialogs.confirmAnswers.push_back(0);
    Click("ButtonReadEEPROM");
    EXPECT_TRUE(
        StatusEndsWith(" \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \n"
                       "EEPROM BACKUP WILL NOT BE DONE! \n"));

    // The program-memory switch is on, so an empty journal also shows that the file is settled
    // before that download.
    EXPECT_TRUE(JournalSinceStart().empty()) << "nothing read, nothing downloaded, no restart";
    EXPECT_EQ(app->LastResult().outcome, ServiceOutcome::kFailed);
    EXPECT_TRUE(BusySetUsable());
}

TEST_F(UpdateSequenceTest, AFailedProgramMemoryDownloadStopsEverythingAfterIt) {
    StartWith({"--fault", "record-error@3"});
    SetSwitches(1, 1);
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});
    Click("ButtonReadFW");

    Click("ButtonArmPL");

    EXPECT_TRUE(StatusEndsWith(" \nFIRMWARE UPDATE FAILED! \n")) << StatusText();
    // One request is for the project and one for the backup. The name is settled before the
    // download, but the file is not created until the read, which is never reached.
    EXPECT_EQ(dialogs.fileRequests.size(), 2U) << "the backup file was asked for first";
    EXPECT_FALSE(std::filesystem::exists(scratch.File("backup.dat"))) << "no backup";
    const auto journal = JournalSinceStart();
    ASSERT_EQ(journal.size(), 1U) << "no backup, no new firmware, no reconnect";
    // Tests for the prefix only; how many records went out before the error took effect is left
    // open.
    EXPECT_EQ(journal[0].rfind("download ", 0), 0U);
}

TEST_F(UpdateSequenceTest, WriteFileToEepromRefusesANewName) {
    StartWith({});
    // No project is loaded yet, so the click asks for one before it asks for the EEPROM file. A
    // typed new name is refused there, since a restore needs a file that exists.
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    dialogs.fileAnswers.push_back({FileSelectResult::kNewFileNameTyped, scratch.File("typed.dat")});

    Click("ButtonSaveEEPROM");

    EXPECT_TRUE(
        StatusEndsWith("\nATTENTION! \nNO EXISTING EEPROM BACKUP FILE WAS CHOSSEN! \n"
                       "EEPROM SAVING WILL NOT BE DONE! \n"));
    EXPECT_TRUE(JournalSinceStart().empty());
}

// At rest the bar says where the tool stands, after the start-up connect and after each
// press of Connect.
TEST_F(UpdateSequenceTest, AtRestTheBarNamesThePortTheRateAndWhetherItIsConnected) {
    StartWith({});
    auto* progress = Fwudp<QProgressBar>("TransferProgress");
    EXPECT_EQ(progress->format(), QStringLiteral("COM1 · 115200 · connected"));
    EXPECT_EQ(progress->value(), progress->minimum());

    // Ends the simulator under the running application, so the next Connect finds nobody to
    // answer.
    sim.reset();
    Click("ButtonTryToConnect");
    EXPECT_EQ(progress->format(), QStringLiteral("COM1 · 115200 · not connected"));
}

TEST_F(UpdateSequenceTest, ReadEepromBeforeAnyProjectAsksForBothFilesInOneClick) {
    StartWith({});
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});

    Click("ButtonReadEEPROM");

    ASSERT_EQ(dialogs.fileRequests.size(), 2U);
    EXPECT_EQ(dialogs.fileRequests[1].title, "Select EEPROM Backup File ");
    EXPECT_TRUE(StatusEndsWith(" \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n")) << StatusText();
    EXPECT_EQ(Fwudp<QProgressBar>("TransferProgress")->format(),
              QStringLiteral("Backup 16/16 pages"));
    // The sixteen page reads are merged into one entry; nothing else, such as a restart, was sent.
    EXPECT_EQ(JournalSinceStart(), std::vector<std::string>{"read at 115200"});
}

// As a technician meets it: the sensor hangs up after the new firmware went in, the tool
// is closed and started again with the sensor back, and the start-up connect says what
// happened; one click on the restore button, with its usual dialog, restores the EEPROM
// from the archived backup.
TEST_F(UpdateSequenceTest, AfterACutUpdateTheNextStartSaysSoAndOneClickRestores) {
    const std::string eeprom = scratch.File("sensor.eeprom");
    // Frames: the start-up identify, 16 page reads, the firmware's restart, the restore.
    StartWith({"--eeprom", eeprom, "--fault", "hangup@19"});
    // The switches fix the frame count: 1 identify + 16 reads + 1 restart = 18, so the 19th frame
    // is the first of the restore. A program-memory download would add a restart and move the
    // fault.
    SetSwitches(0, 1);
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kExistingFileChosen, scratch.File("Demo.ini")});
    dialogs.fileAnswers.push_back(
        {FileSelectResult::kNewFileNameTyped, scratch.File("backup.dat")});
    Click("ButtonReadFW");
    Click("ButtonArmPL");
    ASSERT_NE(app->LastResult().outcome, ServiceOutcome::kSucceeded);
    ASSERT_NE(StatusText().find("DOWNLOAD OF NEW FIRMWARE."), std::string::npos);
    EXPECT_TRUE(Fwudp<QProgressBar>("TransferProgress")
                    ->format()
                    .endsWith(" s · Write file to EEPROM restores the backup"))
        << Fwudp<QProgressBar>("TransferProgress")->format().toStdString();

    // Application and simulator both end before the EEPROM file is replaced; the scratch directory
    // with the state and the backup stays.
    app.reset();
    sim.reset();
    // The new firmware came up with an erased EEPROM.
    std::ofstream(eeprom, std::ios::binary | std::ios::trunc) << std::string(16 * 512, '\xFF');
    std::vector<std::string> archived;
    for (const auto& entry :
         std::filesystem::directory_iterator(scratch.File("state/vantrel/backups"))) {
        archived.push_back(entry.path().string());
    }
    ASSERT_EQ(archived.size(), 1U);
    // Not StartWith, which would make the demonstration project anew; this start has to find the
    // files the cut update left.
    StartAgain({"--eeprom", eeprom});

    EXPECT_TRUE(StatusEndsWith(
        "\nATTENTION! \nTHE LAST FIRMWARE UPDATE ON THIS PORT STOPPED AFTER THE NEW FIRMWARE WAS "
        "LOADED.\nTHE SENSOR'S EEPROM BACKUP IS " +
        archived[0] + ".\nPRESS WRITE FILE TO EEPROM TO RESTORE IT.\n"))
        << StatusText();
    EXPECT_EQ(Fwudp<QLineEdit>("DispEEPROMTransferFile")->text().toStdString(), archived[0]);

    // The scripted dialogs outlive both starts, so the requests of the first run are still in the
    // list and only the increase counts.
    const auto asked = dialogs.fileRequests.size();
    dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, archived[0]});
    Click("ButtonSaveEEPROM");
    ASSERT_EQ(dialogs.fileRequests.size(), asked + 1) << "no project dialog before it";
    const FileSelectRequest& request = dialogs.fileRequests.back();
    // The dialog opens on the archived file. The two parts join without a separator, so the
    // directory has to end in one.
    EXPECT_EQ(request.defaultDirectory + request.defaultFileName, archived[0]);
    EXPECT_TRUE(StatusEndsWith(" \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n"))
        << StatusText();
    EXPECT_FALSE(std::filesystem::exists(scratch.File("state/vantrel/update-COM1.journal")));
    // The simulator's EEPROM holds its first content again: word w of page p is 256p + w.
    std::ifstream in(eeprom, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 16U * 512U);
    for (std::size_t word = 0; word < bytes.size() / 2; ++word) {
        // Words are stored low byte first. Word 3 of page 2 has index 2 * 256 + 3 = 515 and the
        // bytes 03 02, which give 3 + 256 * 2 = 515. The casts keep bytes from 0x80 up from
        // turning negative where char is signed.
        const auto value = static_cast<unsigned char>(bytes[2 * word]) +
                           256U * static_cast<unsigned char>(bytes[2 * word + 1]);
        ASSERT_EQ(value, word) << word;
    }
}

}  // namespace
}  // namespace vantrel
