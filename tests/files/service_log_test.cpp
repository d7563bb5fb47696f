// The service log: the block's exact text, appending, rotation at an injected size, a log
// that cannot be written, and where the environment puts it.

#include "files/service_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "files_test_support.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
        if (std::string(name) == "TZ") ::tzset();
    }
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        ::tzset();
    }

private:
    void Remember(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

ServiceRecord FailedDownload() {
    ServiceRecord record;
    // 2025-03-14 10:22:05 UTC
    record.time = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{10} +
                  std::chrono::minutes{22} + std::chrono::seconds{5};
    record.operation = ServiceOperation::kDownload;
    record.comPort = 5;
    record.baudRate = 115200;
    record.sensorIdentification = "VANTREL \xB5-SENSOR\r\nSN 0042\r\n";
    record.projectFile = "/home/service/IniFile.ini";
    record.succeeded = false;
    record.lastStatusText = "\nATTENTION! \nFIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED\n";
    return record;
}

const std::string kFailedDownloadBlock =
    "2025-03-14 10:22:05 +0000  download\n"
    "  port:     COM5, 115200 bit/s\n"
    "  sensor:   VANTREL \xC2\xB5-SENSOR\n"
    "            SN 0042\n"
    "  project:  /home/service/IniFile.ini\n"
    "  backup:   -\n"
    "  outcome:  failed\n"
    "  status:   ATTENTION!\n"
    "            FIRMWARE UPDATE FAILED!\n"
    "            NO ANSWER RECEIVED\n"
    "\n";

class ServiceLogTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        environment.Set("TZ", "UTC0");
        environment.Set("XDG_STATE_HOME", dir_.c_str());
    }
    std::string LogPath() const { return dir_ + "/vantrel/service.log"; }

    EnvironmentGuard environment;
};

TEST_F(ServiceLogTest, OneBlockPerOperation) {
    EXPECT_EQ(FormatServiceRecord(FailedDownload()), kFailedDownloadBlock);

    ServiceRecord connect = FailedDownload();
    connect.operation = ServiceOperation::kConnect;
    connect.comPort = 1;
    connect.baudRate = 9600;
    connect.sensorIdentification = "ID\x07";
    connect.projectFile.clear();
    connect.backupFile = "/home/service/EEPROM_Backup.dat";
    connect.succeeded = true;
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
        EXPECT_EQ(block.substr(0, block.find('\n')),
                  std::string("2025-03-14 10:22:05 +0000  ") + c.name)
            << c.name;
    }
}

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
    ASSERT_TRUE(ServiceLog().Append(FailedDownload()));
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock + kFailedDownloadBlock);
}

TEST_F(ServiceLogTest, AFullLogIsMovedToDotOne) {
    const auto block = kFailedDownloadBlock.size();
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
    EXPECT_EQ(EntriesOf(dir_ + "/vantrel"),
              (std::set<std::string>{"service.log", "service.log.1"}));
}

TEST_F(ServiceLogTest, ABlockLargerThanTheLimitIsStillWritten) {
    const ServiceLog log(LogPath(), 10);
    ASSERT_TRUE(log.Append(FailedDownload()));
    EXPECT_EQ(ReadBytes(LogPath()), kFailedDownloadBlock);
    EXPECT_FALSE(fs::exists(LogPath() + ".1"));
}

TEST_F(ServiceLogTest, ALogThatCannotBeWrittenGivesFalse) {
    WriteBytes(PathIn("plain-file"), "x");
    fs::create_directories(PathIn("state/vantrel/service.log"));
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"directory under a file", PathIn("plain-file/vantrel/service.log")},
        {"a directory in the log's place", PathIn("state/vantrel/service.log")},
        {"no path", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ServiceLog(c.path).Append(FailedDownload())) << c.name;
    }
    environment.Set("XDG_STATE_HOME", PathIn("plain-file").c_str());
    EXPECT_FALSE(ServiceLog().Append(FailedDownload()));
    EXPECT_EQ(ServiceLogFailureText("/x/service.log"),
              "\nATTENTION! \nSERVICE LOG CAN NOT BE WRITTEN: /x/service.log\n");
}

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
