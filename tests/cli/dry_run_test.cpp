// --dry-run over a scripted sensor: every check passes or names what it refused, the steps
// are listed, nothing but the identification request reaches the port, and nothing is
// written, not even the service log.

#include "cli/dry_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "files/backup_file.h"
#include "files/update_journal.h"
#include "link/link.h"
#include "support/environment_guard.h"
#include "support/fakes.h"
#include "support/minisign_keys.h"
#include "support/scripted_port.h"
#include "support/temporary_directory.h"
#include "transfers/eeprom.h"

namespace vantrel::cli {
namespace {

// Runs commands with the dry-run option set against a scripted port and checks the exit code, the
// failed step, the status text, the port's traffic and the files left behind. The fixture lays out
// a project, two S-record files and a backup in a temporary directory; Options builds a call and
// Run passes it to RunCommand with that directory. Port, clock and console are shared by the runs
// of one test, so writes, calls and printed text add up from run to run. A test clears them first
// where it needs to judge one run alone.
constexpr int kPages = 16;
constexpr std::string_view kIdentification = "SENSOR 4711";
// Two data records and the termination record, checksums and all.
constexpr std::string_view kSrecords = "S107000001020304EE\nS107000405060708DA\nS9030000FC\n";

// Builds a project whose two arguments switch on the program memory download and the EEPROM
// backup; the fixture passes 1 for both, which gives the update its five steps.
std::string ProjectText(int programMemoryFirst, int backup) {
    std::ostringstream text;
    // The S-record files are named without a folder; the expected steps show them resolved beside
    // the project file.
    text << "[Comment]\r\nComment = \"dry\"\r\n[Microcontroller]\r\nNumber = 8322\r\n"
         << "[Program Memory]\r\nProgram Memory First = " << programMemoryFirst << "\r\n"
         << "[EEPROM]\r\nCreate EEPROM Backup = " << backup << "\r\n"
         << "[File Names]\r\nP.S Record File = \"program.s19\"\r\nS Record File = "
            "\"firmware.s19\"\r\n"
         << "[Page]\r\n";
    // Pages 0 to 3 map to themselves and pages 4 to 63 get -1, which leaves a page out. This is
    // where the "4 of 16 EEPROM pages" in the expected steps comes from.
    for (int page = 0; page < 64; ++page) {
        text << "Page " << page << " = " << (page < 4 ? page : -1) << "\r\n";
    }
    return text.str();
}

// A command with its options, as the dispatcher hands them over.
struct Call {
    // Not owned: the command handed to Options must outlive the Call.
    const SensorCommand* command;
    CommandOptions options;
};

// An empty string stands for an option that the command is not given. The port is fixed at 3, the
// number the journal and the failing open below also use.
Call Options(const SensorCommand& command, std::string project, std::string backup,
             std::string firmware) {
    CommandOptions options;
    options.operation = std::string(command.Name());
    options.port = "3";
    options.dryRun = true;
    options.projectFile = std::move(project);
    options.backupFile = std::move(backup);
    options.firmwareFile = std::move(firmware);
    return {&command, std::move(options)};
}

class DryRunTest : public ::testing::Test {
protected:
    // Needs to run before any command does: it points the state directory into the scratch
    // directory, so a log or journal written by mistake shows up in StateFiles.
    void SetUp() override {
        // With an empty name, File would give paths directly under the root directory.
        ASSERT_FALSE(dir.empty());
        environment.Set("XDG_STATE_HOME", File("state").c_str());
        // Binary mode keeps the CR LF line ends exactly as ProjectText wrote them.
        std::ofstream(File("Project.ini"), std::ios::binary) << ProjectText(1, 1);
        std::ofstream(File("program.s19")) << kSrecords;
        std::ofstream(File("firmware.s19")) << kSrecords;
        // A full image, 16 pages of the same word, so that the restore's check of the backup file
        // passes.
        const std::vector<std::uint16_t> image(kWordsPerPage * kPages, 0x1234);
        std::ofstream(File("backup.dat"), std::ios::binary) << FormatBackupFile(image, kPages);
        // The scripted sensor answers the identification request alone. The size is tested first
        // because the command is the second byte of a request.
        port.peer = [](testing::ScriptedPort& line, const testing::Bytes& written) {
            if (written.size() >= 2 && written[1] == CMD_IDENTIFY) {
                testing::Bytes text(kIdentification.begin(), kIdentification.end());
                // The text goes out with a closing zero byte, which is not part of the
                // identification the results are compared with.
                text.push_back(0);
                line.ArriveAfter(0.01, testing::SensorReply(1, 0, text));
            }
        };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string File(const std::string& name) const { return dir + "/" + name; }

    // The Terminal is new for each call but refers to the fixture's own port, clock and console,
    // so their history outlasts the run.
    CommandResult Run(const Call& call) {
        Terminal terminal{port, clock, console, false, [] { return 0; }, [] { return -1; }};
        return RunCommand(*call.command, call.options, dir, terminal);
    }
    // Every regular file under the state directory: the service log, journals, the archive.
    std::vector<std::string> StateFiles() const {
        std::vector<std::string> files;
        // With an error code the walk does not throw when the state directory is missing: the loop
        // is skipped and the list is empty, which is what a dry run should leave.
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(File("state"), error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file()) files.push_back(it->path().string());
        }
        return files;
    }
    // True when every write to the port was an identification request.
    bool OnlyIdentified() const {
        for (const auto& written : port.writes) {
            if (written.size() < 2 || written[1] != CMD_IDENTIFY) return false;
        }
        // A port without any write gives false, so a run that never reached the sensor cannot pass
        // as one that only identified it.
        return !port.writes.empty();
    }

    // The order of the members matters: the port is built on the clock, and the console on the two
    // streams, so each must be declared after what it uses.
    std::string dir = testing::MakeTemporaryDirectory("vantrel-dry-");
    testing::EnvironmentGuard environment;
    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    std::ostringstream out;
    std::ostringstream err;
    // Neither stream counts as a terminal, so the text arrives without a progress bar or escapes
    // and can be compared with the status as it is.
    ConsoleWriter console{out, false, err, false};
};

// Each expected step carries its number, so finding the texts also fixes their order. The count of
// 3 records is the two data records plus the termination record.
TEST_F(DryRunTest, ChecksEverythingAndSendsOnlyTheIdentificationRequest) {
    const auto update = Options(commands::Update(), File("Project.ini"), File("new.dat"), "");
    const auto download = Options(commands::Download(), "", "", File("firmware.s19"));
    const auto restore = Options(commands::Restore(), File("Project.ini"), File("backup.dat"), "");
    const struct {
        Call call;
        std::vector<std::string> steps;
    } cases[] = {
        {update,
         {"  1. restart the sensor into its boot loader and download " + File("program.s19") +
              " (3 records)\n",
          "  2. read the 16 EEPROM pages into " + File("new.dat") + " and the archive\n",
          "  3. restart the sensor into its boot loader and download " + File("firmware.s19") +
              " (3 records)\n",
          "  4. write the pages read into the 4 of 16 EEPROM pages the project selects, at "
          "115200 bit/s; restart the sensor and reopen the port\n",
          "  5. reconnect at 115200 bit/s and identify the new firmware\n"}},
        {download,
         {"  1. restart the sensor into its boot loader and download " + File("firmware.s19") +
          " (3 records)\n"}},
        {restore,
         {"  1. write " + File("backup.dat") +
          " into the 4 of 16 EEPROM pages the project selects, at 115200 bit/s; restart the "
          "sensor and reopen the port\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.options.operation);
        // Without this, the requests of the case before would still be there, and OnlyIdentified
        // could pass for a run that sent nothing.
        port.writes.clear();
        out.str("");
        const CommandResult result = Run(c.call);
        EXPECT_EQ(result.exitCode, kSucceeded) << result.status;
        EXPECT_EQ(result.operation.identificationAfter, kIdentification);
        EXPECT_TRUE(OnlyIdentified());
        EXPECT_NE(result.status.find("DRY RUN: NOTHING THAT CHANGES THE SENSOR WAS SENT"),
                  std::string::npos);
        for (const auto& step : c.steps) {
            EXPECT_NE(result.status.find(step), std::string::npos) << step << result.status;
        }
        // Holds because the stream was emptied before the run: what was printed is exactly the
        // status returned.
        EXPECT_EQ(out.str(), result.status);
    }
    EXPECT_FALSE(std::filesystem::exists(File("new.dat")));
    EXPECT_EQ(StateFiles(), std::vector<std::string>());
}

TEST_F(DryRunTest, AFailedCheckEndsItBeforeThePortIsOpened) {
    // The first record's checksum is one off: 07, 00, 00, 01, 02, 03 and 04 add up to 0x11, whose
    // complement is 0xEE, not 0xEF.
    std::ofstream(File("damaged.s19")) << "S107000001020304EF\nS9030000FC\n";
    // One line of two values, far short of the 16 pages a backup needs here.
    std::ofstream(File("short.dat")) << "1\t2\n";
    const struct {
        Call call;
        std::string said;
        UpdateStep failedStep;
    } cases[] = {
        {Options(commands::Download(), "", "", File("damaged.s19")),
         "DRY RUN: REFUSED: firmware file " + File("damaged.s19") + ": ", UpdateStep::kDownload},
        {Options(commands::Restore(), File("Project.ini"), File("short.dat"), ""),
         "DRY RUN: REFUSED: backup file " + File("short.dat") + ": ", UpdateStep::kRestore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.options.operation);
        const CommandResult result = Run(c.call);
        EXPECT_EQ(result.exitCode, kOperationFailed);
        EXPECT_EQ(result.operation.failedStep, c.failedStep);
        // A search limited to position 0 tests for a prefix: the refusal must open the status,
        // while the reason after the colon is left open.
        EXPECT_EQ(result.status.rfind(c.said, 0), 0u) << result.status;
    }
    // The calls are not cleared between the cases, so this covers both of them.
    EXPECT_TRUE(port.CallsStartingWith("Open ").empty());
}

// With a trusted key installed, each S-record file's signature is checked as the download
// would check it.
TEST_F(DryRunTest, SignaturesAreCheckedWhereAKeyIsInstalled) {
    std::filesystem::create_directories(File("trusted-keys"));
    const auto key = testing::MakeMinisignKeyPair(File("trusted-keys"), "release");
    ASSERT_FALSE(key.keyId.empty()) << "minisign made no key";
    // The secret key is moved out so that the folder of trusted keys keeps only the public one.
    // The signer is a copy of the pair that follows the key to its new place.
    std::filesystem::rename(key.secretKey, File("release.key"));
    auto signer = key;
    signer.secretKey = File("release.key");
    // Only firmware.s19 is signed. The comment given here comes back in the download's status
    // beside the key's number.
    ASSERT_TRUE(testing::SignWithMinisign(signer, File("firmware.s19"), "release 2",
                                          testing::SignatureForm::kPrehashed));

    const CommandResult download = Run(Options(commands::Download(), "", "", File("firmware.s19")));
    EXPECT_EQ(download.exitCode, kSucceeded) << download.status;
    EXPECT_NE(download.status.find("signed by key " + key.keyId + " (\"release 2\")"),
              std::string::npos)
        << download.status;
    ASSERT_TRUE(download.operation.signature.has_value());
    EXPECT_TRUE(download.operation.signature->verified);

    // The program memory goes first and has no signature: nothing reaches the port.
    port.calls.clear();
    const CommandResult update =
        Run(Options(commands::Update(), File("Project.ini"), File("new.dat"), ""));
    EXPECT_EQ(update.exitCode, kOperationFailed);
    EXPECT_EQ(update.operation.failedStep, UpdateStep::kProgramMemory);
    EXPECT_NE(update.status.find("NO SIGNATURE FILE: " + File("program.s19") + ".minisig"),
              std::string::npos)
        << update.status;
    EXPECT_TRUE(port.CallsStartingWith("Open ").empty());
}

TEST_F(DryRunTest, APortThatDoesNotOpenExitsAsTheOperationWould) {
    // The file itself is good, so the run gets as far as the open; the exit code then tells a port
    // that did not open from a failed operation.
    port.FailOpen(3, kCannotOpenPort);
    const CommandResult result = Run(Options(commands::Download(), "", "", File("firmware.s19")));
    EXPECT_EQ(result.exitCode, kPortNotOpened);
    EXPECT_EQ(result.operation.failedStep, UpdateStep::kConnect);
    EXPECT_TRUE(port.writes.empty());
}

// The update's own rule over a backup that waits for this sensor: the plan is refused at the
// journal unless the options let the update carry that backup; the journal stays as it was.
TEST_F(DryRunTest, ABackupThatWaitsForThisSensorRefusesTheUpdateUnlessCarried) {
    UpdateJournal journal;
    journal.port = "COM3";
    // The device key is made from the same directory and port number the run uses; together with
    // the identification it makes this journal belong to the scripted sensor.
    journal.device = ComPortAddress(dir, 3).key;
    journal.identificationBefore = std::string(kIdentification);
    journal.projectFile = File("Project.ini");
    journal.backupFile = File("backup.dat");
    // The new firmware is loaded and the restore has not followed, so the backup counts as
    // pending.
    journal.lastStep = UpdateStep::kNewFirmware;
    std::filesystem::create_directories(File("state/vantrel"));
    const UpdateJournals journals(File("state/vantrel"));
    const Result written = journals.Write(journal);
    ASSERT_TRUE(written) << written.Reason();
    ASSERT_EQ(journals.PendingRestores().size(), 1U) << "the journal is where the run looks";
    // Taken after the journal is written, as the state both runs must leave.
    const auto files = StateFiles();

    auto call = Options(commands::Update(), File("Project.ini"), File("new.dat"), "");
    const CommandResult refused = Run(call);
    EXPECT_EQ(refused.exitCode, kOperationFailed);
    EXPECT_EQ(refused.operation.failedStep, UpdateStep::kJournal);
    EXPECT_NE(refused.status.find("DRY RUN: REFUSED: the EEPROM backup of this sensor's last "
                                  "update waits to be written back: run 'vantrel resume --port "
                                  "3' first\n"),
              std::string::npos)
        << refused.status;

    // The same call with only this option changed, so the different outcome is due to it alone.
    call.options.discardJournal = true;
    const CommandResult carried = Run(call);
    EXPECT_EQ(carried.exitCode, kSucceeded) << carried.status;
    EXPECT_NE(carried.status.find("CHECKED: the backup that waits for this sensor would be "
                                  "written back\n"),
              std::string::npos)
        << carried.status;
    // The writes were not cleared, so this speaks for the refused run and the carried one
    // together.
    EXPECT_TRUE(OnlyIdentified());
    // The lists hold paths: no file was added or removed, neither a log nor an archive copy.
    EXPECT_EQ(StateFiles(), files);
}

}  // namespace
}  // namespace vantrel::cli
