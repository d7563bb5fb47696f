// BackupEeprom and RestoreEeprom against an in-memory sensor on an injected clock: every
// message, the requests in their order, the restart pause, progress, and refused files.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eeprom_test_support.h"
#include "files_test_support.h"
#include "link/link.h"
#include "support/scripted_port.h"
#include "transfers/eeprom.h"

namespace vantrel::testing {
namespace {

// Must match the port number that SetUp selects through TestComPort(1), since the failing restores
// ask the scripted port by this number whether it is still open.
constexpr int kPort = 1;
// The texts from here to kPageTail are written out in full, so the tests pin the exact wording,
// blanks and line ends the user sees. This one is expected wherever the sensor keeps silent, the
// next one wherever it refuses a request.
const std::string kHeaderTimeout =
    "TIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!\n\n";
const std::string kRefusedComm =
    "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!\n\n";
// Expected when a reply arrives as a valid frame but carries fewer data bytes than a page needs.
const std::string kDataIncorrect = "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!\n\n";
// Follows directly after the page number in the message of a restore that fails at a prepare or a
// write. A refused restart ends with a different text.
const std::string kPageTail =
    "  FAILURE! \nERROR OCCURED WHILE CREATING EEPROM BACKUP! \n"
    "PLEASE VERIFY SENSOR POWER SUPPLY, CONNECTION CABLES AND COMPORT SETTINGS! \n"
    "TRY TO ESTABLISH CONNECTION AGAIN! \nSEE MANUAL!!!\n\n\n";

// One request as the sensor saw it. The defaulted comparison lets a test compare whole request
// lists at once, so a missing, additional or reordered request fails as well as a wrong one. For
// the page commands the parameter is the page's address, for the restart it is 0x00BB.
struct SeenRequest {
    std::uint8_t command;
    std::uint16_t parameter;
    bool operator==(const SeenRequest&) const = default;
};

// The control unit: pages by address, answers every request unless told to refuse, keep
// silent or send half a page at a request number (counted from 1).
class FakeSensor {
public:
    // Pages lie 0x100 addresses apart, so with base 0x1000 page 5 is at 0x1500. The seed 11 makes
    // the sensor's first content differ at every position from the images the tests restore (seeds
    // 0, 5 and 6), so an untouched page can be told from a written one.
    explicit FakeSensor(std::uint16_t base, std::size_t pages) : base_(base) {
        for (std::size_t p = 0; p < pages; ++p) {
            std::vector<std::uint16_t> words(256);
            for (std::size_t k = 0; k < 256; ++k) words[k] = PatternWord(p, k, 11);
            pages_[static_cast<std::uint16_t>(base + 0x100 * p)] = words;
        }
    }

    // Plays the sensor's side of one exchange, called by the port with the bytes of each write.
    // The command is byte 1 and the parameter bytes 2 and 3, low byte first: 00 15 gives 0x1500.
    // Faults are checked before the command is carried out, so a refused or unanswered write
    // leaves the page as it was.
    void Answer(ScriptedPort& port, const Bytes& written) {
        const SeenRequest request{written[1],
                                  static_cast<std::uint16_t>(written[2] | written[3] << 8)};
        // Recorded before any fault applies, so a request that gets no answer still counts. The
        // length after the push is the request's number, which is why the first one is 1.
        seen.push_back(request);
        const auto number = seen.size();
        if (silentFrom != 0 && number >= silentFrom) return;
        if (refuseAt == number) return port.ArriveAfter(0.001, SensorReply(0, 2));
        if (request.command == CMD_EEPROM_PAGE_READ) {
            // A read of an address that holds no page throws here instead of inventing data, so a
            // wrong base or page step cannot pass unnoticed.
            Bytes data = WordBytes(pages_.at(request.parameter));
            // Cut before the reply is built, so that the frame is made for the 256 bytes left of
            // 512 and the shortage shows only against the size of a page.
            if (halfPageAt == number) data.resize(data.size() / 2);
            port.ArriveAfter(0.001, SensorReply(1, 0, data));
        } else if (request.command == CMD_EEPROM_PAGE_WRITE) {
            std::vector<std::uint16_t> words(256);
            for (std::size_t k = 0; k < 256; ++k) {
                // The page's words start at byte 8 of the frame, two bytes each with the low byte
                // first: word 0 is bytes 8 and 9, word 255 is bytes 518 and 519.
                words[k] = static_cast<std::uint16_t>(written[8 + 2 * k] | written[9 + 2 * k] << 8);
            }
            // The acknowledgement below goes out either way, so the writer cannot tell a dropped
            // page from a kept one.
            if (dropWriteAt != number) pages_[request.parameter] = words;
            port.ArriveAfter(0.001, SensorReply(1, 0));
        } else {
            // Notes how long the port's call log is at the restart, so a test can look only at the
            // calls made after it. A value other than 0 also tells that the restart was requested.
            // Prepare requests come through this branch too and are just acknowledged.
            if (request.command == CMD_RESTART) restartedAt = port.CallsStartingWith("").size();
            port.ArriveAfter(0.001, SensorReply(1, 0));
        }
    }
    const std::vector<std::uint16_t>& Page(std::uint16_t address) const {
        return pages_.at(address);
    }

    // Both the log the tests compare and the counter behind the fault numbers below. Clearing it
    // starts the numbering again at 1, which a test has to do before each case that sets a fault
    // on the same sensor.
    std::vector<SeenRequest> seen;
    // In this and the other fault fields 0 means no fault, as no request has that number.
    // silentFrom holds for its request and all later ones, the others for a single request.
    std::size_t refuseAt = 0;
    std::size_t silentFrom = 0;
    std::size_t halfPageAt = 0;
    // A page write acknowledged but not kept: the one fault only a read back can see.
    std::size_t dropWriteAt = 0;
    std::size_t restartedAt = 0;

private:
    std::uint16_t base_;
    std::map<std::uint16_t, std::vector<std::uint16_t>> pages_;
};

// Wires a real Link and EepromTransfers to a scripted port on a manual clock. A transfer writes
// frames to the port, the port hands them to the sensor through its peer, and the sensor queues a
// reply a millisecond later on that clock. Tests then look at what each side recorded: status
// text, requests, port calls, progress and files. The members are built in the order they are
// declared, so the objects passed to port, link and transfers have to stay above them.
class EepromTransfersTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        link.Select(TestComPort(1), 0);
        link.OpenPort();
        // The lambda reaches the sensor through the fixture, so a test may assign a new FakeSensor
        // to the member and the port talks to the new one without being wired again.
        port.peer = [this](ScriptedPort& p, const Bytes& written) { sensor.Answer(p, written); };
        project.pageCount = 16;
        project.eepromBaseAddress = 0x1000;
        // Backup page i goes to sensor page i. Tests change single entries to redirect a page, or
        // to leave it out with -1 or a number not below the page count.
        for (std::size_t i = 0; i < project.pageMap.size(); ++i) {
            project.pageMap[i] = static_cast<std::int32_t>(i);
        }
        paths.SetEepromBackupFile(PathIn("EEPROM_Backup.dat"));
    }
    // The requests for the first pages in ascending order. Zero pages give an empty list, which
    // the read back test uses when no reads are expected.
    std::vector<SeenRequest> PageRequests(std::uint8_t command, std::size_t pages,
                                          std::uint16_t base = 0x1000) const {
        std::vector<SeenRequest> requests;
        for (std::size_t p = 0; p < pages; ++p) {
            requests.push_back({command, static_cast<std::uint16_t>(base + 0x100 * p)});
        }
        return requests;
    }

    ManualClock clock;
    ScriptedPort port{clock};
    RecordingStatusWindow status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    bool succeeded = false;  // what the last transfer gave
    ProjectSettingsRecord project;
    CurrentPaths paths;
    RecordingFileDisplay display;
    RecordingProgress progress;
    EepromTransfers transfers{link, paths, display, progress};
    FakeSensor sensor{0x1000, 16};
};

TEST_F(EepromTransfersTest, BackupReadsEveryPageIntoTheFile) {
    project.pageMap.fill(-1);  // the selection does not matter to a backup
    succeeded = transfers.BackupEeprom(project).has_value();

    EXPECT_EQ(display.shown, std::vector<std::string>{PathIn("EEPROM_Backup.dat")});
    // Five dots for each page read, so 16 pages give 80.
    EXPECT_EQ(status.text, "\nEEPROM DATA WILL BE READ FROM SENSOR.\n" + std::string(80, '.') +
                               " \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n");
    EXPECT_EQ(sensor.seen, PageRequests(CMD_EEPROM_PAGE_READ, 16));
    for (const auto& written : port.writes) {
        ASSERT_EQ(written.size(), 10U);
        // Bytes 8 and 9 are a value with its low byte first, 0x0100 or 256, the number of words in
        // one page.
        EXPECT_EQ(written[8], 0x00);
        EXPECT_EQ(written[9], 0x01);
    }
    // Starts as zeros and only the first 16 pages are filled, so the comparison also requires the
    // image to be zero behind word 4096.
    EepromImageWords expected{};
    for (std::size_t p = 0; p < 16; ++p) {
        const auto& page = sensor.Page(static_cast<std::uint16_t>(0x1000 + 0x100 * p));
        std::copy(page.begin(), page.end(), expected.begin() + static_cast<long>(p * 256));
    }
    EXPECT_EQ(transfers.EepromImage, expected);
    EXPECT_EQ(ReadBytes(PathIn("EEPROM_Backup.dat")), BackupText(expected, 16));
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"start Backup pages 16", "finish after 16"}));
    EXPECT_TRUE(succeeded);
}

TEST_F(EepromTransfersTest, ABackupThatFailsAtAPageWritesNoFile) {
    struct Case {
        const char* name;
        std::size_t refuseAt;
        std::size_t silentFrom;
        std::size_t halfPageAt;
        std::string cause;
        int page;
    };
    const Case cases[] = {
        {"refused at the first page", 1, 0, 0, kRefusedComm, 0},
        {"silent from the sixth page on", 0, 6, 0, kHeaderTimeout, 5},
        // A whole frame, announced and checked as such, but of 256 bytes.
        {"half of the fourth page", 0, 0, 4, kDataIncorrect, 3},
    };
    // Content no backup would produce, so finding it unchanged after a failure shows that the file
    // was not opened for writing before all pages had been read.
    const std::string earlier = "an earlier backup\r\n";
    for (const auto& c : cases) {
        WriteBytes(PathIn("EEPROM_Backup.dat"), earlier);
        status.text.clear();
        // The recorder adds up its advances across transfers and does not reset them at a start,
        // so without a new one the second case would report the pages of the first as well.
        progress = RecordingProgress{};
        sensor.seen.clear();
        sensor.refuseAt = c.refuseAt;
        sensor.silentFrom = c.silentFrom;
        sensor.halfPageAt = c.halfPageAt;

        succeeded = transfers.BackupEeprom(project).has_value();
        // A backup sends one request per page, so request n reads page n - 1. Silence from request
        // 6 fails at page 5, after five pages with 25 dots.
        EXPECT_EQ(status.text, "\nEEPROM DATA WILL BE READ FROM SENSOR.\n" +
                                   std::string(5 * static_cast<std::size_t>(c.page), '.') +
                                   c.cause + "\nATTENTION! \nPAGE: " + std::to_string(c.page) +
                                   " COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!\n\n\n")
            << c.name;
        // Page numbers start at 0, hence the one added: the failing request is the last one,
        // neither repeated nor followed by the next page.
        EXPECT_EQ(sensor.seen.size(), static_cast<std::size_t>(c.page) + 1) << c.name;
        EXPECT_EQ(ReadBytes(PathIn("EEPROM_Backup.dat")), earlier) << c.name;
        EXPECT_FALSE(succeeded) << c.name;
        EXPECT_EQ(progress.events.back(), "finish after " + std::to_string(c.page)) << c.name;
    }
}

TEST_F(EepromTransfersTest, ABackupFileThatCannotBeWrittenIsReportedAndStopsTheSequence) {
    // The directory does not exist, so the file cannot be created. The pages are read first all
    // the same, which is why the 80 dots come before the message.
    paths.SetEepromBackupFile(PathIn("missing/EEPROM_Backup.dat"));
    succeeded = transfers.BackupEeprom(project).has_value();
    EXPECT_EQ(status.text,
              "\nEEPROM DATA WILL BE READ FROM SENSOR.\n" + std::string(80, '.') +
                  "\nATTENTION! \nBACKUP FILE COULD NOT BE WRITTEN: " +
                  PathIn("missing/EEPROM_Backup.dat") +
                  " (NO SUCH FILE OR DIRECTORY)\nNO BACKUP FILE HAS BEEN CREATED!\n\n\n");
    EXPECT_FALSE(succeeded);
}

TEST_F(EepromTransfersTest, RestoreWritesTheSelectedPagesRestartsPausesAndReopens) {
    const EepromImageWords backup = PatternImage(5);
    WriteBytes(PathIn("EEPROM_Backup.dat"), BackupText(backup, 16));
    // Three kinds of entry at once: backup page 2 is redirected to sensor page 5, page 3 is
    // deselected, and page 4 names page 16, which a 16-page project does not have. Pages 3 and 4
    // are left out, so 14 of 16 are written.
    project.pageMap[2] = 5;
    project.pageMap[3] = -1;
    project.pageMap[4] = 16;
    int eventsInPause = 0;
    double restartReplyAt = 0;
    // The first event run after the sensor has seen the restart fixes the time from which the
    // pause is measured. That run and all later ones are counted.
    events.onEvents = [&] {
        if (sensor.restartedAt != 0 && restartReplyAt == 0) restartReplyAt = clock.now;
        if (restartReplyAt != 0) ++eventsInPause;
    };

    succeeded = transfers.RestoreEeprom(project);

    std::vector<SeenRequest> expected;
    // Pages go out in the order of the backup, not of their targets, each as a prepare and a write
    // to the same address. Sensor page 5 therefore appears twice, once for backup page 2 and once
    // for page 5.
    for (std::uint16_t i = 0; i < 16; ++i) {
        if (i == 3 || i == 4) continue;
        const std::uint16_t target = i == 2 ? 5 : i;
        expected.push_back(
            {CMD_EEPROM_PAGE_PREPARE, static_cast<std::uint16_t>(0x1000 + 0x100 * target)});
        expected.push_back(
            {CMD_EEPROM_PAGE_WRITE, static_cast<std::uint16_t>(0x1000 + 0x100 * target)});
    }
    expected.push_back({CMD_RESTART, 0x00BB});
    EXPECT_EQ(sensor.seen, expected);
    // Skipped pages draw no dots: 14 pages at five each give 70.
    EXPECT_EQ(status.text, "\nEEPROM DATA WILL BE SEND TO SENSOR.\n" + std::string(70, '.') +
                               " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n");
    // Backup pages 2 and 5 both went to sensor page 5, the later one last; sensor pages 2
    // to 4 kept theirs.
    const auto backupPage = [&backup](std::size_t p) {
        return std::vector<std::uint16_t>(backup.begin() + static_cast<long>(p * 256),
                                          backup.begin() + static_cast<long>(p * 256 + 256));
    };
    EXPECT_EQ(sensor.Page(0x1500), backupPage(5));
    EXPECT_EQ(sensor.Page(0x1100), backupPage(1));
    for (const std::size_t page : {2U, 3U, 4U}) {
        EXPECT_EQ(sensor.Page(static_cast<std::uint16_t>(0x1000 + 0x100 * page))[7],
                  PatternWord(page, 7, 11));
    }
    // Only the 16 pages in the file are compared. The pattern image goes on behind them, but
    // BackupText wrote no more than 16 columns.
    EXPECT_EQ(std::vector<std::uint16_t>(transfers.EepromImage.begin(),
                                         transfers.EepromImage.begin() + 4096),
              std::vector<std::uint16_t>(backup.begin(), backup.begin() + 4096));
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"start Restore pages 14", "finish after 14"}));

    // At least 3.0 s with events running, then the port reopened in the normal configuration.
    const auto opened = std::find(port.calls.begin() + static_cast<long>(sensor.restartedAt),
                                  port.calls.end(), "Open 1 9600 0 8 1 4096 4096");
    EXPECT_NE(opened, port.calls.end());
    EXPECT_GE(clock.now - restartReplyAt, 3.0);
    EXPECT_LT(clock.now - restartReplyAt, 3.1);
    // Also guards the two time checks above: had no event run, restartReplyAt would still be 0 and
    // the difference would be the whole test's time instead of the pause.
    EXPECT_GT(eventsInPause, 0);
    EXPECT_EQ(link.OpenError(), 0);
    EXPECT_TRUE(succeeded);
}

// Reading back is asked for: every restored page is read after the writes and before the
// restart, and a page the sensor acknowledged but did not keep fails the restore by name.
// Without it the restore's exchanges are the writes alone, and the dropped page goes unseen.
TEST_F(EepromTransfersTest, ReadingBackCatchesAPageTheSensorDidNotKeep) {
    const struct {
        const char* name;
        bool verify;
        std::size_t dropWriteAt;  // request number: prepare and write of page p are 2p+1, 2p+2
        bool succeeds;
        std::string_view textEnd;
    } cases[] = {
        {"unverified, dropped", false, 8, true,
         " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n"},
        {"verified, whole", true, 0, true,
         "\nEVERY RESTORED PAGE READS BACK AS WRITTEN.\n \nSUCCESS! \nBACKUP FILE HAS BEEN "
         "SAVED TO EEPROM!\n"},
        {"verified, dropped", true, 8, false,
         "\nATTENTION! \nBACKUP PAGE 3 WRITTEN INTO SENSOR PAGE 3 READS BACK DIFFERENT!\n"
         "THE EEPROM DOES NOT HOLD THE BACKUP.\n"},
    };
    WriteBytes(PathIn("EEPROM_Backup.dat"), BackupText(PatternImage(5), 16));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sensor for every case, because the previous one already holds the restored pages.
        // A dropped write would then leave the right content in place and the read back would find
        // nothing.
        sensor = FakeSensor{0x1000, 16};
        sensor.dropWriteAt = c.dropWriteAt;
        status.text.clear();
        transfers.verifyRestoredPages = c.verify;

        // Request 8 is the write of page 3, as 2 * 3 + 2 = 8. Without reading back, the restore
        // still reports success although that page kept its old words.
        EXPECT_EQ(transfers.RestoreEeprom(project), c.succeeds);

        ASSERT_GE(status.text.size(), c.textEnd.size());
        EXPECT_EQ(status.text.substr(status.text.size() - c.textEnd.size()), c.textEnd);
        std::vector<SeenRequest> expected;
        for (std::uint16_t page = 0; page < 16; ++page) {
            const auto address = static_cast<std::uint16_t>(0x1000 + 0x100 * page);
            expected.push_back({CMD_EEPROM_PAGE_PREPARE, address});
            expected.push_back({CMD_EEPROM_PAGE_WRITE, address});
        }
        // Reading stops at the first page that differs. With page 3 dropped, pages 0 to 3 are
        // read, which makes four requests, and no restart follows.
        const std::size_t readBack = !c.verify ? 0 : c.succeeds ? 16 : 4;
        const auto reads = PageRequests(CMD_EEPROM_PAGE_READ, readBack);
        expected.insert(expected.end(), reads.begin(), reads.end());
        if (c.succeeds) expected.push_back({CMD_RESTART, 0x00BB});
        EXPECT_EQ(sensor.seen, expected);
    }
}

// A second update given the same backup name has replaced the file: the update writes back
// what it read itself, and names the file that changed.
TEST_F(EepromTransfersTest, RestoreOfOwnBackupIgnoresAFileChangedMeanwhile) {
    const EepromImageWords own = PatternImage(5);
    const std::string ownText = BackupText(own, 16);
    // The unchanged file comes first, so the sensor already holds the right pages when the changed
    // one is tried. If the file's words were used then, they would overwrite those pages and the
    // comparison would fail.
    for (const bool changed : {false, true}) {
        status.text.clear();
        sensor.seen.clear();
        WriteBytes(PathIn("EEPROM_Backup.dat"),
                   changed ? BackupText(PatternImage(6), 16) : ownText);
        succeeded = transfers.RestoreEeprom(project, &ownText);
        EXPECT_TRUE(succeeded);
        for (std::size_t p = 0; p < 16; ++p) {
            const auto& page = sensor.Page(static_cast<std::uint16_t>(0x1000 + 0x100 * p));
            EXPECT_TRUE(
                std::equal(page.begin(), page.end(), own.begin() + static_cast<long>(p * 256)))
                << "page " << p << (changed ? " after the file changed" : "");
        }
        // Checked in both directions: the message has to appear when the file differs from the
        // text handed in, and must be absent when it is the same.
        const bool named = status.text.find("CHANGED BY ANOTHER PROGRAM DURING THE UPDATE: " +
                                            PathIn("EEPROM_Backup.dat")) != std::string::npos;
        EXPECT_EQ(named, changed) << status.text;
    }
}

TEST_F(EepromTransfersTest, ARestoreThatFailsStopsWithItsMessage) {
    struct Case {
        const char* name;
        std::size_t refuseAt;
        std::size_t silentFrom;
        std::string shown;
    };
    // The dots of one finished page. They come after its write, so a failure at page 1's write
    // shows only those of page 0.
    const std::string dots = ".....";
    // With all 16 pages selected, page p is prepared by request 2p + 1 and written by 2p + 2, and
    // the restart is request 33. The message names the backup page, so the first case says page 2
    // although the request went to sensor page 5.
    const Case cases[] = {
        {"prepare of backup page 2 (to sensor page 5) refused", 5, 0,
         dots + dots + kRefusedComm + "ATTENTION! PAGE: 2" + kPageTail},
        {"write of backup page 1 refused", 4, 0,
         dots + kRefusedComm + "ATTENTION! nPAGE: 1" + kPageTail},
        {"sensor silent from the write of page 0", 0, 2,
         kHeaderTimeout + "ATTENTION! nPAGE: 0" + kPageTail},
        {"restart refused", 33, 0,
         std::string(80, '.') + kRefusedComm +
             " \nFAILURE! \nBACKUP FILE HAS NOT BEEN SAVED TO EEPROM\n"},
    };
    WriteBytes(PathIn("EEPROM_Backup.dat"), BackupText(PatternImage(), 16));
    project.pageMap[2] = 5;
    for (const auto& c : cases) {
        status.text.clear();
        sensor.seen.clear();
        sensor.refuseAt = c.refuseAt;
        sensor.silentFrom = c.silentFrom;
        // Drops the calls of SetUp and of earlier cases, so that a Close found below can only come
        // from this restore.
        port.calls.clear();
        succeeded = transfers.RestoreEeprom(project);
        EXPECT_EQ(status.text, "\nEEPROM DATA WILL BE SEND TO SENSOR.\n" + c.shown) << c.name;
        EXPECT_FALSE(succeeded) << c.name;
        const std::size_t sent = c.silentFrom != 0 ? c.silentFrom : c.refuseAt;
        // The request that failed is the last one seen. For the page failures this also means that
        // the sensor is not restarted with a half restored EEPROM.
        EXPECT_EQ(sensor.seen.size(), sent) << c.name << ": nothing sent after the failure";
        EXPECT_TRUE(port.CallsStartingWith("Close").empty()) << c.name << ": the port stays open";
        EXPECT_TRUE(port.IsOpen(kPort)) << c.name;
    }
}

TEST_F(EepromTransfersTest, ARefusedBackupFileSendsNothing) {
    const EepromImageWords earlierImage = PatternImage(9);
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        std::string problem;
    };
    // The pattern's first value is 0x8001 or 32769, five digits long, so cutting five characters
    // and putting 65536 in front replaces just that value. It is the smallest number that no
    // longer fits a 16-bit word.
    const Case cases[] = {
        {"missing", "", "THE FILE DOES NOT EXIST"},
        {"64 columns for a 16-page project", BackupText(PatternImage(), 64),
         "LINE 1 HOLDS 64 VALUES, THE PROJECT HAS 16 PAGES"},
        {"a value of 65536", "65536" + BackupText(PatternImage(), 16).substr(5),
         "LINE 1, VALUE 1 IS NOT A NUMBER FROM 0 TO 65535"},
    };
    for (const auto& c : cases) {
        // Removes what the previous case wrote, since a case with empty content relies on there
        // being no file.
        std::filesystem::remove(PathIn("EEPROM_Backup.dat"));
        if (!c.content.empty()) WriteBytes(PathIn("EEPROM_Backup.dat"), c.content);
        status.text.clear();
        port.writes.clear();
        port.calls.clear();
        // Set to a pattern that is in none of the files, so the check at the end shows that a
        // refused file leaves the image in memory alone, even when only one value in it is bad.
        transfers.EepromImage = earlierImage;
        succeeded = transfers.RestoreEeprom(project);
        EXPECT_EQ(status.text,
                  "\nATTENTION! \nBACKUP FILE COULD NOT BE READ: " + PathIn("EEPROM_Backup.dat") +
                      "\n" + c.problem + "!\nNOTHING HAS BEEN SENT TO THE SENSOR!\n\n\n")
            << c.name;
        EXPECT_TRUE(port.writes.empty()) << c.name;
        EXPECT_TRUE(port.CallsStartingWith("Flush").empty()) << c.name;
        EXPECT_FALSE(succeeded) << c.name;
        EXPECT_EQ(transfers.EepromImage, earlierImage) << c.name;
        EXPECT_TRUE(progress.events.empty()) << c.name;
    }
}

TEST_F(EepromTransfersTest, RestoreOfA64PageProjectSkipsNothingSelected) {
    FakeSensor big(0x4000, 64);
    port.peer = [&big](ScriptedPort& p, const Bytes& written) { big.Answer(p, written); };
    project.pageCount = 64;
    project.eepromBaseAddress = 0x4000;
    // No page is selected, so neither a prepare nor a write is sent. The restart still goes out
    // and the restore reports success, with no dots and a progress total of 0.
    project.pageMap.fill(-1);
    // The same 64 columns that a 16-page project refuses are accepted here, and lines ending in a
    // bare LF are read as well as those with CR LF.
    WriteBytes(PathIn("EEPROM_Backup.dat"), BackupText(PatternImage(), 64, {.lineEnd = "\n"}));
    succeeded = transfers.RestoreEeprom(project);
    EXPECT_EQ(big.seen, (std::vector<SeenRequest>{{CMD_RESTART, 0x00BB}}));
    EXPECT_EQ(status.text,
              "\nEEPROM DATA WILL BE SEND TO SENSOR.\n"
              " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n");
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"start Restore pages 0", "finish after 0"}));
}

}  // namespace
}  // namespace vantrel::testing
