// EEPROM backup and restore with the tool's own serial layer, a real project file and the
// real file system, against the simulated sensor over a pseudo-terminal, on the real clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eeprom.h"
#include "eeprom_test_support.h"
#include "files_test_support.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "sim_process.h"
#include "support/fakes.h"
#include "transfers/eeprom.h"

namespace vantrel::testing {
namespace {

// Must agree with the name COM1 in Com(), because StartSensor gives the simulator Com() for its
// link and opens the tool's side through ComPortAddress with this number.
constexpr std::uint16_t kPort = 1;
constexpr std::uint16_t kBaudIndex115200 = 4;

struct Request {
    std::string command;
    unsigned parameter;
    bool operator==(const Request&) const = default;
};
// GoogleTest prints mismatched requests through this operator, as B6@1300 for example. The stream
// is set back to decimal afterwards so that later numbers in the same message are not printed in
// hex.
std::ostream& operator<<(std::ostream& out, const Request& r) {
    return out << r.command << "@" << std::hex << r.parameter << std::dec;
}

// The requests in the simulator's log, in order.
std::vector<Request> LoggedRequests(const std::string& log) {
    std::vector<Request> requests;
    for (const auto& line : ReadLines(log)) {
        const auto cmd = line.find("cmd=0x");
        const auto param = line.find("param=0x");
        // Other log lines are passed over, so an expected list has to name the frames with a
        // command and nothing else.
        if (line.rfind("frame ", 0) != 0 || cmd == std::string::npos) continue;
        // The offsets 6 and 8 are the lengths of "cmd=0x" and "param=0x". A line with cmd=0xB6 and
        // param=0x1300 gives {"B6", 0x1300}: the command stays text, the parameter is parsed as
        // hex.
        requests.push_back({line.substr(cmd + 6, 2), static_cast<unsigned>(std::stoul(
                                                         line.substr(param + 8, 4), nullptr, 16))});
    }
    return requests;
}

std::vector<Request> PageRequests(const std::string& command, std::vector<unsigned> pages,
                                  unsigned base) {
    std::vector<Request> requests;
    // The high byte of the parameter selects the page: with base 0x1000, page 3 is asked for as
    // 0x1300.
    for (const unsigned page : pages) requests.push_back({command, base + 0x100 * page});
    return requests;
}

// The simulator's EEPROM as words, low byte first, read straight from its file.
EepromImageWords SensorWords(const std::string& file, unsigned pages) {
    sim::Eeprom eeprom(pages, file);
    std::string error;
    EXPECT_TRUE(eeprom.Load(error)) << error;
    // Words beyond the given pages stay zero, so two images can be compared whole as long as both
    // were read with the same page count.
    EepromImageWords words{};
    for (unsigned p = 0; p < pages; ++p) {
        const auto bytes = eeprom.Page(p);
        for (std::size_t k = 0; k < 256; ++k) {
            // The shift binds tighter than the or: the bytes 0x34, 0x12 become 0x1234.
            words[p * 256 + k] = static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        }
    }
    return words;
}

// Inverse of SensorWords: 512 bytes per page, so 16 pages make a file of 8192 bytes. Call it
// before StartSensor, which hands the file to the simulator.
void WriteSensorWords(const std::string& file, const EepromImageWords& words, unsigned pages) {
    std::string bytes;
    for (std::size_t i = 0; i < pages * 256U; ++i) {
        bytes += static_cast<char>(words[i] & 0xFF);
        bytes += static_cast<char>(words[i] >> 8);
    }
    WriteBytes(file, bytes);
}

// The same seed gives the same image again, so a test can call this a second time for its expected
// words instead of keeping the first result.
EepromImageWords RandomWords(unsigned seed) {
    std::mt19937 random(seed);
    EepromImageWords words{};
    for (auto& word : words) word = static_cast<std::uint16_t>(random());
    return words;
}

// The values of a backup file, split here without the tool's reader.
std::vector<std::vector<unsigned>> FileValues(const std::string& path) {
    std::vector<std::vector<unsigned>> lines;
    std::istringstream in(ReadBytes(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        // The row is added before its values are read, so an empty line still counts and gives an
        // empty row.
        lines.emplace_back();
        for (unsigned value = 0; values >> value;) lines.back().push_back(value);
    }
    return lines;
}

class EepromE2e : public ::testing::Test {
protected:
    // Runs before any member is destroyed, so the port is closed while the objects the link was
    // built from still exist.
    ~EepromE2e() override { link.ClosePort(); }

    std::string Com() const { return scratch.File("COM1"); }
    std::string Log() const { return scratch.File("sim.log"); }
    std::string SensorFile() const { return scratch.File("sensor.eeprom"); }
    std::string BackupFile() const { return scratch.File("EEPROM_Backup.dat"); }

    std::unique_ptr<SimProcess> StartSensor(unsigned pages, std::vector<std::string> more = {}) {
        // With the old log gone, LoggedRequests sees the requests of this run alone, which matters
        // to tests that start the sensor more than once.
        std::filesystem::remove(Log());
        std::vector<std::string> args{"--link",   Com(),       "--log",
                                      Log(),      "--pages",   std::to_string(pages),
                                      "--eeprom", SensorFile()};
        // Extra arguments, such as a fault to inject, go after the fixed ones.
        args.insert(args.end(), more.begin(), more.end());
        auto sim = std::make_unique<SimProcess>(args);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(sim->Ready());
        link.Select(ComPortAddress(scratch.Path(), kPort), kBaudIndex115200);
        link.OpenPort();
        EXPECT_EQ(link.OpenError(), 0);
        // Drops whatever opening the port has reported, so that a test can compare the status text
        // with the messages of its transfer alone.
        status.text.clear();
        return sim;
    }

    // Saves a project file for the microcontroller and page map, and loads it.
    void LoadProject(std::int32_t microcontroller, const std::array<std::int32_t, 64>& pages) {
        ProjectSettingsRecord written;
        written.microcontrollerNumber = microcontroller;
        written.programMemoryFileName = "progmem.s19";
        written.firmwareFileName = "firmware.s19";
        written.pageMap = pages;
        const std::string path = scratch.File("IniFile.ini");
        // A fatal failure here leaves only LoadProject; the calling test goes on, although it is
        // marked as failed.
        ASSERT_TRUE(SaveProjectFile(path, written));
        ASSERT_TRUE(LoadProjectFile(path, project));
        ASSERT_EQ(project.microcontrollerNumber, microcontroller);
    }
    // The identity map: backup page i goes to sensor page i. All 64 entries are filled even for a
    // 16-page sensor, so such projects also carry the entries 16 to 63.
    static std::array<std::int32_t, 64> AllPages() {
        std::array<std::int32_t, 64> pages{};
        for (std::size_t i = 0; i < 64; ++i) pages[i] = static_cast<std::int32_t>(i);
        return pages;
    }

    // The order of the members matters: scratch comes first and is destroyed last, link needs the
    // four objects above it, and transfers needs link, paths, display and progress.
    ScratchDirectory scratch;
    PosixSerialPorts port;
    SteadyClock clock;
    RecordingStatusWindow status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    bool succeeded = false;  // what the last transfer gave
    CurrentPaths paths;
    ProjectSettingsRecord project;
    RecordingFileDisplay display;
    RecordingProgress progress;
    EepromTransfers transfers{link, paths, display, progress};
};

TEST_F(EepromE2e, BackupGivesAFileThatEqualsTheSensorsEeprom) {
    struct Case {
        std::int32_t microcontroller;
        unsigned pages;
        unsigned base;
    };
    for (const Case c : {Case{8322, 16, 0x1000}, Case{8366, 64, 0x4000}}) {
        // The page count serves as the seed, so the two cases have different contents and a file
        // left over from the first could not pass for the second.
        const EepromImageWords sensorWords = RandomWords(c.pages);
        WriteSensorWords(SensorFile(), sensorWords, c.pages);
        auto sim = StartSensor(c.pages);
        LoadProject(c.microcontroller, AllPages());
        paths.SetEepromBackupFile(BackupFile());

        succeeded = transfers.BackupEeprom(project).has_value();
        // Five dots per page are expected, so 80 for 16 pages and 320 for 64. The whole text is
        // compared, so an additional message would fail the test too.
        EXPECT_EQ(status.text, "\nEEPROM DATA WILL BE READ FROM SENSOR.\n" +
                                   std::string(5 * c.pages, '.') +
                                   " \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n");
        std::vector<unsigned> all(c.pages);
        std::iota(all.begin(), all.end(), 0U);
        // One B8 per page in rising order and nothing else: 0x1000 to 0x1F00 for 16 pages, 0x4000
        // to 0x7F00 for 64.
        EXPECT_EQ(LoggedRequests(Log()), PageRequests("B8", all, c.base));

        // The file is the image turned on its side: 256 lines with one column per page. Index 2 in
        // column 5 is word 5 * 256 + 2 = 1282 of the image.
        const auto lines = FileValues(BackupFile());
        ASSERT_EQ(lines.size(), 256U);
        for (std::size_t k = 0; k < 256; ++k) {
            ASSERT_EQ(lines[k].size(), c.pages) << "line " << k + 1;
            for (std::size_t p = 0; p < c.pages; ++p) {
                ASSERT_EQ(lines[k][p], sensorWords[p * 256 + k])
                    << "word " << k << " of page " << p;
            }
        }
        // The split values say nothing about separators and line ends; the comparison byte for
        // byte covers these as well.
        EXPECT_EQ(ReadBytes(BackupFile()), BackupText(sensorWords, c.pages));
        EXPECT_TRUE(succeeded);
    }
}

TEST_F(EepromE2e, BackingUpTwiceLeavesTheSecondOnly) {
    LoadProject(8365, AllPages());
    paths.SetEepromBackupFile(BackupFile());
    WriteSensorWords(SensorFile(), RandomWords(1), 64);
    {
        auto sim = StartSensor(64);
        succeeded = transfers.BackupEeprom(project).has_value();
    }
    std::filesystem::remove(SensorFile());
    // The second sensor has 16 pages after one with 64, so its backup is shorter. Anything left of
    // the longer first file would show in the comparison at the end.
    WriteSensorWords(SensorFile(), RandomWords(2), 16);
    LoadProject(8323, AllPages());
    auto sim = StartSensor(16);
    succeeded = transfers.BackupEeprom(project).has_value();
    EXPECT_EQ(ReadBytes(BackupFile()), BackupText(RandomWords(2), 16));
}

TEST_F(EepromE2e, AFailedBackupLeavesTheEarlierFileByteForByte) {
    struct Case {
        const char* fault;
        int page;
    };
    const std::string earlier = "earlier backup, kept as it is\r\n";
    LoadProject(8322, AllPages());
    paths.SetEepromBackupFile(BackupFile());
    // half-data: the third page's data frame holds 256 of its 512 bytes, announced and
    // checked as such.
    for (const Case c :
         {Case{"refuse-comm@1", 0}, Case{"silence@6+", 5}, Case{"half-data@3", 2}}) {
        // Written anew for each fault, so every case starts from an intact earlier file. Its text
        // is no table of numbers, so a new backup could not happen to equal it.
        WriteBytes(BackupFile(), earlier);
        auto sim = StartSensor(16, {"--fault", c.fault});
        succeeded = transfers.BackupEeprom(project).has_value();
        // The page named is the one whose frame failed. Frames count from 1 and pages from 0, so
        // silence from frame 6 on is reported as page 5.
        const std::string pageMessage =
            "\nATTENTION! \nPAGE: " + std::to_string(c.page) +
            " COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!\n\n\n";
        // Without this check the subtraction below would wrap around for a text shorter than the
        // message, and substr would throw.
        ASSERT_GE(status.text.size(), pageMessage.size());
        EXPECT_EQ(status.text.substr(status.text.size() - pageMessage.size()), pageMessage)
            << c.fault;
        EXPECT_EQ(ReadBytes(BackupFile()), earlier) << c.fault;
        EXPECT_FALSE(succeeded) << c.fault;
    }
}

// Which requests reach the sensor, in which order, and what its EEPROM holds afterwards.
TEST_F(EepromE2e, RestoreWritesThroughThePageMap) {
    struct Case {
        const char* name;
        std::int32_t microcontroller;
        unsigned sensorPages;
        unsigned filePages;
        std::vector<std::pair<std::size_t, std::int32_t>> map;  // entries changed from "all"
        bool none;                                              // start from "select none"
        std::vector<std::pair<unsigned, unsigned>> writes;      // backup page -> sensor page
    };
    std::vector<std::pair<unsigned, unsigned>> all16;
    for (unsigned i = 0; i < 16; ++i) all16.push_back({i, i});
    std::vector<std::pair<unsigned, unsigned>> twoOnFive = all16;
    // Backup page 2 now goes to sensor page 5, and so does backup page 5 after it. Page 5
    // therefore ends with its own backup words, and sensor page 2 keeps what it had.
    twoOnFive[2].second = 5;
    const Case cases[] = {
        {"select all", 8322, 16, 16, {}, false, all16},
        {"select none", 8322, 16, 16, {}, true, {}},
        {"entry 2 holds 5", 8322, 16, 16, {{2, 5}}, false, twoOnFive},
        {"two entries on one target", 8322, 16, 16, {{3, 9}, {7, 9}}, true, {{3, 9}, {7, 9}}},
        {"entries out of range", 8322, 16, 16, {{0, -1}, {1, 16}, {2, 20}, {3, 63}}, true, {}},
        {"entries 16 to 63 ignored",
         8322,
         16,
         16,
         {{1, 1}, {16, 0}, {40, 2}, {63, 3}},
         true,
         {{1, 1}}},
        {"64-page sensor, selected pages",
         8366,
         64,
         64,
         {{0, 63}, {63, 0}, {40, 41}},
         true,
         {{0, 63}, {40, 41}, {63, 0}}},
        {"64 columns, 16-page project", 8322, 16, 64, {}, false, {}},
        {"16 columns, 64-page project", 8365, 64, 16, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a case from starting with the words that the previous one restored, or with a file
        // for the other page count.
        std::filesystem::remove(SensorFile());
        auto pages = AllPages();
        // -1 stands for an entry that is not selected; the changes listed in the case are applied
        // on top of it.
        if (c.none) pages.fill(-1);
        for (const auto& [i, target] : c.map) pages[i] = target;
        LoadProject(c.microcontroller, pages);
        const EepromImageWords backup = PatternImage(static_cast<std::uint16_t>(c.filePages));
        WriteBytes(BackupFile(), BackupText(backup, c.filePages));
        paths.SetEepromBackupFile(BackupFile());
        auto sim = StartSensor(c.sensorPages);
        // Read once the simulator is ready and before the restore, as the reference for the pages
        // that must stay untouched.
        const EepromImageWords before = SensorWords(SensorFile(), c.sensorPages);

        succeeded = transfers.RestoreEeprom(project);

        const unsigned base = c.sensorPages == 64 ? 0x4000 : 0x1000;
        std::vector<Request> expected;
        EepromImageWords after = before;
        // The pairs stand in the order of the backup pages, not of the map's listing: {63, 0} is
        // listed before {40, 41} but written after it.
        for (const auto& [from, to] : c.writes) {
            // Each page takes two requests to the same address, B4 to prepare and B6 to write;
            // sensor page 9 of 16 gives both with 0x1900.
            expected.push_back({"B4", base + 0x100 * to});
            expected.push_back({"B6", base + 0x100 * to});
            // Copying in the order of the writes lets the later one win when two entries share a
            // target, as with backup pages 3 and 7 on sensor page 9.
            std::copy_n(backup.begin() + from * 256, 256, after.begin() + to * 256);
        }
        // A file whose column count differs from the project's page count must cause no request at
        // all. A readable one ends with a single BB, even when no page is selected.
        const bool readable = c.filePages == c.sensorPages;
        if (readable) expected.push_back({"BB", 0x00BB});
        EXPECT_EQ(LoggedRequests(Log()), expected);
        EXPECT_EQ(SensorWords(SensorFile(), c.sensorPages), after);
        const std::string success = " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n";
        EXPECT_EQ(status.text.ends_with(success), readable) << status.text;
        EXPECT_EQ(succeeded, readable);
    }
}

TEST_F(EepromE2e, ASensorThatStopsInTheMiddleOfARestoreGetsNoRestart) {
    LoadProject(8322, AllPages());
    WriteBytes(BackupFile(), BackupText(PatternImage(), 16));
    paths.SetEepromBackupFile(BackupFile());
    // Frames: prepare 0, write 0, prepare 1, write 1, ... the sensor is silent from write 3 on.
    auto sim = StartSensor(16, {"--fault", "silence@8+"});
    succeeded = transfers.RestoreEeprom(project);
    EXPECT_TRUE(status.text.ends_with(
        "TRY TO CONNECT AGAIN!\n\nATTENTION! nPAGE: 3  FAILURE! \nERROR OCCURED WHILE CREATING "
        "EEPROM BACKUP! \nPLEASE VERIFY SENSOR POWER SUPPLY, CONNECTION CABLES AND COMPORT "
        "SETTINGS! \nTRY TO ESTABLISH CONNECTION AGAIN! \nSEE MANUAL!!!\n\n\n"))
        << status.text;
    const auto requests = LoggedRequests(Log());
    // Four pages with two frames each: the log also holds the write that got no answer. Eight in
    // all means that it was not repeated and that no BB followed.
    ASSERT_EQ(requests.size(), 8U);
    EXPECT_EQ(requests.back(), (Request{"B6", 0x1300}));
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(link.IsOpen()) << "the port stays open";
}

TEST_F(EepromE2e, ARoundTripGivesTheBackupBack) {
    const EepromImageWords backedUp = RandomWords(64);
    WriteSensorWords(SensorFile(), backedUp, 64);
    LoadProject(8365, AllPages());
    paths.SetEepromBackupFile(BackupFile());
    {
        auto sim = StartSensor(64);
        succeeded = transfers.BackupEeprom(project).has_value();
        ASSERT_TRUE(succeeded) << status.text;
    }
    // Different words on the sensor make sure that the final comparison can pass only if the
    // restore has really written them back.
    WriteSensorWords(SensorFile(), RandomWords(99), 64);
    auto sim = StartSensor(64);
    transfers.EepromImage = RandomWords(7);  // the restore must not rely on what is in memory
    succeeded = transfers.RestoreEeprom(project);
    EXPECT_TRUE(succeeded) << status.text;
    EXPECT_EQ(SensorWords(SensorFile(), 64), backedUp);
}

}  // namespace
}  // namespace vantrel::testing
