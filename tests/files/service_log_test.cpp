// The service log: the block's exact text, appending, rotation at an injected size (also
// with writers in several processes), a log that cannot be written, and where the
// environment puts it.

#include "files/service_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files_test_support.h"
#include "support/environment_guard.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Checks how a service record becomes a block of text and how blocks reach the log file.
// FailedDownload gives the base record and kFailedDownloadBlock its expected text; the tests
// change single fields of the one or append the record and compare the file with copies of the
// other. The fixture fixes the time zone and puts the default log into the scratch directory.
// Rotation tests measure their size limits in blocks, so they follow any change of the block's
// text.
ServiceRecord FailedDownload() {
    ServiceRecord record;
    // 2025-03-14 10:22:05 UTC
    record.time = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{10} +
                  std::chrono::minutes{22} + std::chrono::seconds{5};
    record.operation = ServiceOperation::kDownload;
    record.port = "COM5";
    record.baudRate = 115200;
    record.sensorIdentification = "VANTREL \xB5-SENSOR\r\nSN 0042\r\n";
    record.projectFile = "/home/service/IniFile.ini";
    record.srecordFile = "/home/service/fw/sensor.s19";
    record.signature = "not required";
    record.outcome = ServiceOutcome::kFailed;
    record.lastStatusText = "\nATTENTION! \nFIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED\n";
    return record;
}

// Must match FailedDownload byte for byte. The single byte B5 becomes the UTF-8 pair C2 B5, blank
// lines and the blank after ATTENTION! are gone, further lines are indented to the column of the
// first, and the empty backup path shows as a dash.
const std::string kFailedDownloadBlock =
    "2025-03-14 10:22:05 +0000  download\n"
    "  port:     COM5, 115200 bit/s\n"
    "  sensor:   VANTREL \xC2\xB5-SENSOR\n"
    "            SN 0042\n"
    "  project:  /home/service/IniFile.ini\n"
    "  backup:   -\n"
    "  srecord:  /home/service/fw/sensor.s19\n"
    "  signature: not required\n"
    "  outcome:  failed\n"
    "  status:   ATTENTION!\n"
    "            FIRMWARE UPDATE FAILED!\n"
    "            NO ANSWER RECEIVED\n"
    "\n";

// Tests that write a log or print a time use this fixture; the text conversion and path tests do
// without it.
class ServiceLogTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        // The block's first line prints the time with its UTC offset, so the zone must be fixed
        // for the expected +0000 to hold on any machine.
        environment.Set("TZ", "UTC0");
        // A ServiceLog made without a path takes its place from this variable; without the setting
        // the tests would write into the user's own log.
        environment.Set("XDG_STATE_HOME", dir_.c_str());
    }
    std::string LogPath() const { return dir_ + "/vantrel/service.log"; }

    EnvironmentGuard environment;
};

// Each record starts as a copy of FailedDownload, so fields that do not belong to the operation
// stay filled. The connect and restore blocks must leave out the S-record and signature lines
// although both fields still hold text.
TEST_F(ServiceLogTest, OneBlockPerOperation) {
    EXPECT_EQ(FormatServiceRecord(FailedDownload()), kFailedDownloadBlock);

    ServiceRecord connect = FailedDownload();
    connect.operation = ServiceOperation::kConnect;
    connect.port = "COM1";
    connect.baudRate = 9600;
    // A control byte must not reach the log raw: 07 is written as the four characters \x07.
    connect.sensorIdentification = "ID\x07";
    connect.projectFile.clear();
    connect.backupFile = "/home/service/EEPROM_Backup.dat";
    connect.outcome = ServiceOutcome::kSucceeded;
    connect.lastStatusText = "";
    EXPECT_EQ(FormatServiceRecord(connect),
              "2025-03-14 10:22:05 +0000  connect\n"
              "  port:     COM1, 9600 bit/s\n"
              "  sensor:   ID\\x07\n"
              "  project:  -\n"
              "  backup:   /home/service/EEPROM_Backup.dat\n"
              "  outcome:  succeeded\n"
              "  status:   -\n"
              "\n");

    // A port given as a device path is logged as given; only a download names its file.
    ServiceRecord restore = FailedDownload();
    restore.operation = ServiceOperation::kRestore;
    restore.port = "/dev/pts/4";
    restore.outcome = ServiceOutcome::kInterrupted;
    restore.lastStatusText = "INTERRUPTED.";
    EXPECT_EQ(FormatServiceRecord(restore),
              "2025-03-14 10:22:05 +0000  restore\n"
              "  port:     /dev/pts/4, 115200 bit/s\n"
              "  sensor:   VANTREL \xC2\xB5-SENSOR\n"
              "            SN 0042\n"
              "  project:  /home/service/IniFile.ini\n"
              "  backup:   -\n"
              "  outcome:  interrupted\n"
              "  status:   INTERRUPTED.\n"
              "\n");

    // An update tells the signature of each file it checked, one a line.
    ServiceRecord update = FailedDownload();
    update.operation = ServiceOperation::kUpdate;
    // Further lines are indented by 13 columns here, not 12, because the signature label is one
    // character wider than the others.
    update.signature =
        "/fw/program.s19: verified, key 11C418B4C7217898, \"program 1.0\"\n"
        "/fw/sensor.s19: refused, NO SIGNATURE FILE: /fw/sensor.s19.minisig\n";
    const std::string block = FormatServiceRecord(update);
    EXPECT_NE(block.find("  backup:   -\n"
                         "  signature: /fw/program.s19: verified, key 11C418B4C7217898, "
                         "\"program 1.0\"\n"
                         "             /fw/sensor.s19: refused, NO SIGNATURE FILE: "
                         "/fw/sensor.s19.minisig\n"
                         "  outcome:  failed\n"),
              std::string::npos)
        << block;
    // The record still carries the S-record path from FailedDownload; an update must not print it.
    EXPECT_EQ(block.find("srecord:"), std::string::npos);
}

TEST_F(ServiceLogTest, EveryOperationHasItsName) {
    const struct {
        ServiceOperation operation;
        const char* name;
    } cases[] = {{ServiceOperation::kConnect, "connect"},
                 {ServiceOperation::kBackup, "backup"},
                 {ServiceOperation::kRestore, "restore"},
                 {ServiceOperation::kDownload, "download"},
                 {ServiceOperation::kUpdate, "update"}};
    for (const auto& c : cases) {
        ServiceRecord record = FailedDownload();
        record.operation = c.operation;
        const auto block = FormatServiceRecord(record);
        // Only the first line is compared, since the lines below it vary with the operation.
        EXPECT_EQ(block.substr(0, block.find('\n')),
                  std::string("2025-03-14 10:22:05 +0000  ") + c.name)
            << c.name;
    }
}

// A text is kept only if all of it is valid UTF-8; otherwise each byte is converted by itself. In
// C3 A4 FF the first two bytes would be a valid character, but FF spoils the text, so the result
// is C3 83, C2 A4, C3 BF. The surrogate case ends in E2 82 AC because its last byte, 80, is the
// euro sign in Windows-1252.
TEST(LogTextTest, ValidUtf8StaysOtherBytesAreWindows1252) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ASCII", "SENSOR 12", "SENSOR 12"},
        {"UTF-8", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x94\xA7",
         "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x94\xA7"},
        {"micro sign", "\xB5m", "\xC2\xB5m"},
        {"euro and quotes", "\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
        {"byte Windows-1252 leaves open", "\x81", "\xC2\x81"},
        {"one bad byte makes the whole text Windows-1252", "\xC3\xA4\xFF",
         "\xC3\x83\xC2\xA4\xC3\xBF"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"cut sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogTextFromBytes(c.bytes), c.text) << c.name;
}

TEST_F(ServiceLogTest, BlocksAreAppendedToTheFileInTheStateDirectory) {
    ServiceLog log;
    EXPECT_EQ(log.Path(), LogPath());
    ASSERT_TRUE(log.Append(FailedDownload()));
    // A second object appends to the same file, so the first block must survive a fresh opening of
    // the log.
    ASSERT_TRUE(ServiceLog().Append(FailedDownload()));
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock + kFailedDownloadBlock);
}

TEST_F(ServiceLogTest, AFullLogIsMovedToDotOne) {
    const auto block = kFailedDownloadBlock.size();
    // What counts is the size the file would have with the new block. Two blocks equal the limit
    // and stay; a third would exceed it, so the file is moved first and the new block starts an
    // empty log.
    const ServiceLog log(LogPath(), 2 * block);  // two blocks fill it exactly
    const std::string two = kFailedDownloadBlock + kFailedDownloadBlock;

    ASSERT_TRUE(log.Append(FailedDownload()));
    ASSERT_TRUE(log.Append(FailedDownload()));
    EXPECT_EQ(ReadBytes(LogPath()), two);
    EXPECT_FALSE(fs::exists(LogPath() + ".1"));

    ASSERT_TRUE(log.Append(FailedDownload()));  // would make it 3 blocks: too big
    EXPECT_EQ(ReadBytes(LogPath() + ".1"), two);
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock);

    ASSERT_TRUE(log.Append(FailedDownload()));
    ASSERT_TRUE(log.Append(FailedDownload()));  // the older .1 gives way
    EXPECT_EQ(ReadBytes(LogPath() + ".1"), two);
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock);
    // After two rotations there are still just these two names: no .2 and no helper file is left
    // behind.
    EXPECT_EQ(EntriesOf(dir_ + "/vantrel"),
              (std::set<std::string>{"service.log", "service.log.1"}));
}

// The block exceeds the limit of 10 bytes by itself, so rotating could never make it fit. With no
// earlier log there is also nothing to move, and no .1 may appear.
TEST_F(ServiceLogTest, ABlockLargerThanTheLimitIsStillWritten) {
    const ServiceLog log(LogPath(), 10);
    ASSERT_TRUE(log.Append(FailedDownload()));
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock);
    EXPECT_FALSE(fs::exists(LogPath() + ".1"));
}

TEST_F(ServiceLogTest, ALogThatCannotBeWrittenSaysWhy) {
    // A plain file where a directory is needed, and below it a directory where the log file
    // belongs, make the first two cases fail whatever the user's rights are.
    WriteBytes(PathIn("plain-file"), "x");
    fs::create_directories(PathIn("state/vantrel/service.log"));
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"directory under a file", PathIn("plain-file/vantrel/service.log"), "Not a directory"},
        {"a directory in the log's place", PathIn("state/vantrel/service.log"),
         "not a regular file"},
        {"no path: neither XDG_STATE_HOME nor HOME gave one", "",
         "neither XDG_STATE_HOME nor HOME names a directory"},
    };
    for (const auto& c : cases) {
        const auto appended = ServiceLog(c.path).Append(FailedDownload());
        EXPECT_FALSE(appended) << c.name;
        EXPECT_EQ(appended.Reason(), c.reason) << c.name;
    }
    // The default path must fail in the same way when the state directory cannot be made.
    environment.Set("XDG_STATE_HOME", PathIn("plain-file").c_str());
    EXPECT_FALSE(ServiceLog().Append(FailedDownload()));

    // The reason is put in capitals while the path keeps its case. Without a path the reason
    // follows the colon directly, with no brackets.
    EXPECT_EQ(
        ServiceLogFailureText("/x/service.log", "Permission denied"),
        "\nATTENTION! \nSERVICE LOG CAN NOT BE WRITTEN: /x/service.log (PERMISSION DENIED)\n");
    EXPECT_EQ(ServiceLogFailureText("", "neither XDG_STATE_HOME nor HOME names a directory"),
              "\nATTENTION! \nSERVICE LOG CAN NOT BE WRITTEN: "
              "NEITHER XDG_STATE_HOME NOR HOME NAMES A DIRECTORY\n");
}

// A FIFO in the log's place used to take the block (with a reader) or block the open for
// good (without one), and with it every operation; a device is not ours to write to.
TEST_F(ServiceLogTest, OnlyARegularFileIsOpenedForWriting) {
    const std::string withReader = PathIn("fifo-read/service.log");
    const std::string withoutReader = PathIn("fifo/service.log");
    const std::string device = PathIn("device/service.log");
    for (const auto& path : {withReader, withoutReader, device}) {
        fs::create_directories(fs::path(path).parent_path());
    }
    ASSERT_EQ(::mkfifo(withReader.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(withoutReader.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    // Without O_NONBLOCK this open would itself wait for a writer. Held open, the reader makes the
    // FIFO ready to take data, which is the case where a block could vanish unnoticed.
    const int reader = ::open(withReader.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    for (const auto& path : {withReader, withoutReader, device}) {
        const auto appended = ServiceLog(path).Append(FailedDownload());
        EXPECT_FALSE(appended) << path;
        EXPECT_EQ(appended.Reason(), "not a regular file") << path;
    }
    char byte = 0;
    // Read gives 0 when no writer has the FIFO open and -1 when there is one but no data; a
    // positive count would mean that a byte of the block arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the block went into the FIFO";
    ::close(reader);
    // The link must still be there, neither replaced by a new log nor moved away to .1.
    EXPECT_TRUE(fs::is_symlink(device));
}

// Writers in several processes at once, as parallel command lines are: the one rotation
// moves the old history whole, and every block lands in the new log exactly once.
TEST_F(ServiceLogTest, WritersInSeveralProcessesLoseNothingAcrossARotation) {
    constexpr int kWriters = 8;
    constexpr int kBlocksEach = 5;
    // The race without the lock is narrow: it shows within a few dozen rounds.
    constexpr int kRounds = 100;
    // Gives each block a text of its own for the search below. Writers 0 to 7 and blocks 0 to 4
    // have one digit each, so all blocks are equally long; a two-digit number would break the size
    // sums.
    const auto marker = [](int writer, int block) {
        return "WRITER " + std::to_string(writer) + " BLOCK " + std::to_string(block);
    };
    ServiceRecord record = FailedDownload();
    record.lastStatusText = marker(0, 0);
    const std::size_t blockSize = FormatServiceRecord(record).size();
    // Room for every block after the rotation, so that exactly one rotation is due.
    const std::size_t limit = 2 * kWriters * kBlocksEach * blockSize;
    // The history ends half a block below the limit, so whichever block comes first forces the
    // rotation. The limit is 80 blocks and the writers add 40, so the new log stays half empty and
    // no second rotation can follow.
    const std::string history = std::string(limit - blockSize / 2 - 1, 'h') + "\n";

    for (int round = 0; round < kRounds; ++round) {
        const std::string path = PathIn("round" + std::to_string(round) + "/service.log");
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, history);
        // The pipe is a starting gate that lets the writers begin nearly together. Nothing is
        // written to it: read returns at end of file, which comes only when every copy of the
        // write end is closed. That is why each child closes its own copy before it reads.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> writers;
        for (int writer = 0; writer < kWriters; ++writer) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                char go = 0;
                (void)::read(start[0], &go, 1);  // returns when the parent closes its end
                const ServiceLog log(path, limit);
                // The child reports through its exit status, since a failed expectation in its
                // copy of the test would not reach the parent. It leaves by _exit so that it does
                // not run the rest of the test or the parent's exit handlers.
                bool written = true;
                for (int block = 0; block < kBlocksEach; ++block) {
                    ServiceRecord mine = record;
                    mine.lastStatusText = marker(writer, block);
                    // Append stands first so that it still runs after an earlier failure; the
                    // other way round, one failed block would skip the rest.
                    written = log.Append(mine) && written;
                }
                ::_exit(written ? 0 : 1);
            }
            writers.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        // All writers must have ended before the files are read, or blocks still on their way
        // would look lost.
        for (const pid_t pid : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }

        // A second rotation would have replaced the history with new blocks, so equality also
        // shows that only one took place.
        EXPECT_EQ(ReadBytes(path + ".1"), history) << "round " << round;
        const std::string log = ReadBytes(path);
        // The total size catches torn or extra text that the search for single status lines would
        // miss.
        EXPECT_EQ(log.size(), std::size_t{kWriters * kBlocksEach} * blockSize) << "round " << round;
        for (int writer = 0; writer < kWriters; ++writer) {
            for (int block = 0; block < kBlocksEach; ++block) {
                const std::string line = "  status:   " + marker(writer, block) + "\n";
                const auto at = log.find(line);
                EXPECT_NE(at, std::string::npos) << "round " << round << ": " << line;
                EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
            }
        }
        // One failing round is proof enough; going on would only repeat the messages.
        if (HasFailure()) break;
    }
}

// An unset, an empty and a relative XDG_STATE_HOME all lead to .local/state below HOME; only an
// absolute path is taken as it stands.
TEST(ServiceLogPathTest, StateHomeElseHome) {
    const struct {
        const char* name;
        const char* stateHome;
        const char* home;
        std::string path;
    } cases[] = {
        {"state home", "/srv/state", "/home/tech", "/srv/state/vantrel/service.log"},
        {"no state home", nullptr, "/home/tech", "/home/tech/.local/state/vantrel/service.log"},
        {"empty state home", "", "/home/tech", "/home/tech/.local/state/vantrel/service.log"},
        {"relative state home is ignored", "state", "/home/tech",
         "/home/tech/.local/state/vantrel/service.log"},
    };
    for (const auto& c : cases) {
        EnvironmentGuard environment;
        environment.Set("XDG_STATE_HOME", c.stateHome);
        environment.Set("HOME", c.home);
        EXPECT_EQ(ServiceLogPath(), c.path) << c.name;
    }
}

}  // namespace
}  // namespace vantrel::testing
