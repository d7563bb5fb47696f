// The firmware download against a scripted boot loader on an injected clock: every outcome
// with its text, outcome, file and port, and the edge cases of the two phases.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_texts.h"
#include "support/fakes.h"
#include "support/minisign_keys.h"
#include "support/scripted_port.h"
#include "transfers/download.h"
#include "transfers/download_fixtures.h"
#include "transfers/download_texts.h"
#include "transfers/srecord_check.h"

namespace vantrel::testing {
namespace {

namespace texts = download_texts;
using Piece = ScriptedPort::Piece;

constexpr int kPort = 3;
constexpr double kCharacterSeconds = 10.0 / 115200.0;
// How long the line must be quiet after the first data record's answer, which goes alone.
constexpr double kAnswerEndSeconds = 0.02;

// ScriptedPort that also notes when the port was opened and when each write went out.
class TimedPort : public ScriptedPort {
public:
    struct Opening {
        long rate;
        double time;
    };
    explicit TimedPort(ManualClock& clock) : ScriptedPort(clock), clock_(clock) {}

    using ScriptedPort::Open;
    int Open(int port, long rate, int parity, int dataBits, int stopBits, int inputQueueSize,
             int outputQueueSize) override {
        opens.push_back({rate, clock_.now});
        return ScriptedPort::Open(port, rate, parity, dataBits, stopBits, inputQueueSize,
                                  outputQueueSize);
    }
    int Write(int port, const std::uint8_t* bytes, int count) override {
        writeTimes.push_back(clock_.now);
        return ScriptedPort::Write(port, bytes, count);
    }
    // Only the download's passes ask for the input queue; the settle pause does not.
    int InputWaiting(int port) override {
        lastPollTime = clock_.now;
        if (clock_.now >= vanishesAt) return kUnknownIoError;  // hang-up, adapter pulled
        return ScriptedPort::InputWaiting(port);
    }
    // A vanishing device ends a wait, as the hang-up does on a real port.
    void WaitForInput(int port, double maxSeconds) override {
        if (clock_.now < vanishesAt) maxSeconds = std::min(maxSeconds, vanishesAt - clock_.now);
        ScriptedPort::WaitForInput(port, maxSeconds);
    }
    bool DiscardOutput(int port) override {
        flushes.push_back({writes.size(), status != nullptr ? status->size() : 0});
        return ScriptedPort::DiscardOutput(port);
    }

    struct Flush {
        std::size_t writesBefore;  // the restart request included
        std::size_t statusBefore;  // the status text's length then
    };
    std::vector<Opening> opens;
    std::vector<double> writeTimes;
    std::vector<Flush> flushes;
    const std::string* status = nullptr;
    double lastPollTime = 0.0;
    double vanishesAt = std::numeric_limits<double>::infinity();

private:
    ManualClock& clock_;
};

bool IsRestartRequest(const Bytes& written) {
    return written.size() == 8 && written[0] == 0x55 && written[1] == CMD_RESTART;
}

// The control unit's answer to the restart request, then a boot loader that prompts and
// answers each line 2 ms after it has crossed the line at 115,200 bit/s, unless told
// otherwise (scripted answers count from then too).
struct ScriptedBootLoader {
    void OnWrite(ScriptedPort& port, const Bytes& written, double now) {
        if (IsRestartRequest(written)) {
            if (acknowledgeRestart) port.ArriveAfter(0.0, SensorReply(1, 0));
            for (const auto& piece : prompt) port.ArriveAfter(piece.delay, piece.bytes);
            return;
        }
        lines.emplace_back(written.begin(), written.end());
        lineFreeAt =
            std::max(now, lineFreeAt) + kCharacterSeconds * static_cast<double>(written.size());
        const int number = static_cast<int>(lines.size());
        if (onLine) onLine(number);
        if (const auto answer = answers.find(number); answer != answers.end()) {
            for (const auto& piece : answer->second) {
                port.ArriveAt(lineFreeAt + piece.delay, piece.bytes);
            }
            return;
        }
        port.ArriveAt(lineFreeAt + 0.002, DefaultAnswer(lines.back()));
    }

    static Bytes DefaultAnswer(const std::string& line) {
        if (line.rfind("S9", 0) == 0 || line.rfind("S8", 0) == 0 || line.rfind("S7", 0) == 0) {
            return BytesOf("\r\nApplication started from address 0x0000\r\n");
        }
        return BytesOf("\r\n" + line.substr(0, 2) + " OK");
    }

    bool acknowledgeRestart = true;
    std::vector<Piece> prompt{{0.05, BytesOf(texts::kPrompt)}};
    std::map<int, std::vector<Piece>> answers;  // by line number, from 1
    std::function<void(int number)> onLine;
    std::vector<std::string> lines;
    double lineFreeAt = 0.0;
};

const std::vector<std::string> kRecords{
    "S00600004844521B",
    "S1130000285F245F2212226A000424290008237C2A",
    "S11300100002000800082629001853812341001813",
    "S9030000FC",
};

// One download's world: port, clock, status window, events, link, project and files.
struct Rig {
    Rig() {
        link.Select(vantrel::testing::TestComPort(kPort), 0);
        link.OpenPort();
        port.opens.clear();
        port.calls.clear();
        port.status = &status.text;
        project.programMemorySrecPath = scratch.File("program.s19");
        project.firmwareSrecPath = scratch.File("firmware.s19");
        WriteFileBytes(project.firmwareSrecPath, JoinLines(kRecords, "\n"));
        port.peer = [this](ScriptedPort& p, const Bytes& written) {
            loader.OnWrite(p, written, clock.now);
        };
    }

    void Download(int selector = kNewFirmwareFile) {
        start = clock.now;
        succeeded = download.DownloadFirmware(project, selector).succeeded;
    }
    double DownloadOpenTime() const {
        for (const auto& open : port.opens) {
            if (open.rate == 115200) return open.time;
        }
        return -1.0;
    }
    // The time of the n-th line sent (from 1); the restart request is write 0.
    double LineTime(std::size_t number) const { return port.writeTimes.at(number); }
    int Occurrences(std::string_view text) const {
        int count = 0;
        for (auto at = status.text.find(text); at != std::string::npos;
             at = status.text.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    TempDirectory scratch;
    ManualClock clock;
    TimedPort port{clock};
    RecordingStatusWindow status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    ProjectSettingsRecord project;
    RecordingProgress progress;
    // Empty unless a test installs a key.
    FirmwareDownload download{link, progress, {scratch.File("trusted-keys")}};
    ScriptedBootLoader loader;
    double start = 0.0;
    bool succeeded = false;  // what the last download gave
};

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

std::string LastAnswered(int answered, int total) {
    return "LAST RECORD ANSWERED: " + std::to_string(answered) + " OF " + std::to_string(total) +
           "\n";
}

TEST(FirmwareDownloadOutcomes, EachEndHasItsTextFlagFileAndPort) {
    struct Row {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string text;
        int sequenceOk;
        bool reopened;
        std::size_t linesSent;
    };
    const std::string noAnswer(texts::kNoAnswer);
    const Row rows[] = {
        {"start marker found", [](Rig&) {}, std::string(texts::kSuccessful), 1, true, 4},
        // Found in the answer to line 2, before line 3 goes out.
        {"Error found",
         [](Rig& rig) {
             rig.loader.answers[2] = {{0.002, BytesOf("\r\nChecksum Error\r\n")}};
         },
         std::string(texts::kFailed), 0, true, 2},
        // No line goes out after the press; the pass still reads the answer to line 2.
        {"disarmed while streaming",
         [](Rig& rig) {
             rig.events.onEvents = [&rig] {
                 if (rig.loader.lines.size() == 2) rig.download.armed = false;
             };
         },
         std::string(texts::kAbortedStreaming), 0, true, 2},
        {"disarmed while waiting for the prompt",
         [](Rig& rig) {
             rig.loader.prompt.clear();
             rig.events.onEvents = [&rig] {
                 if (rig.port.baudRate == 115200) rig.download.armed = false;
             };
         },
         "\nFIRMWARE UPDATE ABORTED!\n", 0, false, 0},
        // The boot loader's XOFF holds line 2 in the queue: nothing of it reaches the boot
        // loader, and nothing answers it.
        {"output queue not empty 3 s after a write",
         [](Rig& rig) {
             rig.port.outQueueLength = [&rig] { return rig.loader.lines.size() >= 2 ? 12 : 0; };
             rig.loader.answers[2] = {};
         },
         std::string(texts::kCouldNotWrite), 0, false, 2},
        // A Ctrl-C wakes the drain's wait: the disarm acts at once, not when the drain
        // gives up.
        {"disarmed while XOFF holds a record in the output queue",
         [](Rig& rig) {
             rig.port.outQueueLength = [&rig] {
                 if (rig.loader.lines.size() < 2) return 0;
                 rig.download.armed = false;
                 return 12;
             };
         },
         std::string(texts::kAbortedStreaming), 0, true, 2},
        // Line 2, the first data record, goes alone; its answer never comes.
        {"no answer within 3 s",
         [](Rig& rig) { rig.loader.answers[2] = rig.loader.answers[3] = {}; },
         noAnswer + LastAnswered(1, 4), 0, false, 2},
        {"sensor vanished after line 3 (the port reports an error)",
         [](Rig& rig) {
             rig.loader.onLine = [&rig](int number) {
                 if (number == 3) rig.port.inQueueError = kUnknownIoError;
             };
         },
         noAnswer + LastAnswered(2, 4), 0, false, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.arrange(rig);
        FileWatch watch(rig.project.firmwareSrecPath);
        rig.Download();

        EXPECT_TRUE(EndsWith(rig.status.text, row.text)) << rig.status.text;
        EXPECT_EQ(rig.Occurrences("FIRMWARE UPDATE"), 1) << rig.status.text;
        EXPECT_EQ(rig.succeeded ? 1 : 0, row.sequenceOk);
        EXPECT_EQ(rig.loader.lines.size(), row.linesSent);
        // Read once, by the check: the streaming sends that copy.
        EXPECT_EQ(watch.Opens(), 1);
        EXPECT_EQ(watch.Closes(), 1) << "file left open";

        // Every early end empties the output queues before it reports, after the last line.
        const std::size_t reportedAt = rig.status.text.size() - row.text.size();
        const bool flushedFirst = std::any_of(
            rig.port.flushes.begin(), rig.port.flushes.end(), [&](const TimedPort::Flush& f) {
                return f.statusBefore == reportedAt && f.writesBefore == row.linesSent + 1;
            });
        EXPECT_EQ(flushedFirst, row.sequenceOk == 0);

        ASSERT_GE(rig.port.opens.size(), 1U);
        EXPECT_EQ(rig.port.opens[0].rate, 115200);
        EXPECT_EQ(rig.port.xMode, row.reopened ? 0 : 1);
        if (row.reopened) {
            ASSERT_EQ(rig.port.opens.size(), 2U);
            EXPECT_EQ(rig.port.opens[1].rate, 9600);
            // The settle pause: at least 3.0 s after the last pass of the streaming.
            const double pause = rig.port.opens[1].time - rig.port.lastPollTime;
            EXPECT_GE(pause, 3.0);
            EXPECT_LT(pause, 3.01);
        } else {
            EXPECT_EQ(rig.port.opens.size(), 1U) << "port reopened after an early exit";
        }
    }
}

TEST(FirmwareDownload, RestartsSwitchesStreamsAndReportsProgress) {
    Rig rig;
    rig.Download();

    const Bytes restart{0x55, 0xBB, 0xBB, 0x00, 0x00, 0x00, 0xAA, 0x00};
    Bytes expected = restart;
    expected[7] = ReferenceCrc(restart, 0, 7);
    EXPECT_EQ(rig.port.writes.at(0), expected);
    EXPECT_EQ(rig.loader.lines, kRecords);
    EXPECT_EQ(rig.status.text,
              "\r\n\r\n Waiting for application S-Record.\r\nS0 OK\r\nS1 OK"
              "\r\nS1 OK\r\nApplication started from address 0x0000\r\n" +
                  std::string(texts::kSuccessful));
    EXPECT_TRUE(rig.download.armed);
    EXPECT_EQ(rig.progress.step, "Firmware");
    EXPECT_EQ(rig.progress.unit, "records");
    EXPECT_EQ(rig.progress.total, 4);
    EXPECT_EQ(rig.progress.advanced, 4);
    EXPECT_EQ(rig.progress.finishes, 1);

    // Download configuration first, the normal one after the settle pause.
    const auto modes = rig.port.CallsStartingWith("SetSoftwareFlowControl");
    ASSERT_EQ(modes.size(), 2U);
    EXPECT_EQ(modes[0], "SetSoftwareFlowControl 3 1");
    EXPECT_EQ(modes[1], "SetSoftwareFlowControl 3 0");
    EXPECT_EQ(rig.port.CallsStartingWith("SetTimeout"),
              (std::vector<std::string>{"SetTimeout 3 60", "SetTimeout 3 2"}));
}

TEST(FirmwareDownload, SelectorChoosesTheProgramMemoryOrTheFirmwareFile) {
    for (const int selector : {kProgramMemoryFile, kNewFirmwareFile}) {
        Rig rig;
        const std::vector<std::string> program{"S1060000AABBCCC8", "S9030000FC"};
        WriteFileBytes(rig.project.programMemorySrecPath, JoinLines(program, "\n"));
        rig.Download(selector);
        EXPECT_EQ(rig.loader.lines, selector == kProgramMemoryFile ? program : kRecords);
    }
}

TEST(FirmwareDownload, SendsEachLineWithoutItsEndAndCountsEveryLineItReads) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> sent;
        int total;
    };
    const Case cases[] = {
        {"LF", JoinLines(kRecords, "\n"), kRecords, 4},
        {"CR LF", JoinLines(kRecords, "\r\n"), kRecords, 4},
        {"last line without end",
         [] {
             std::string text = JoinLines(kRecords, "\r\n");
             text.resize(text.size() - 2);
             return text;
         }(),
         kRecords, 4},
        // Lines after the termination record are allowed; the start marker ends the stream
        // before they matter and fills the bar.
        {"empty lines and a note after the termination record",
         JoinLines(kRecords, "\r\n") + "\r\n\n; built by hand\n", kRecords, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        WriteFileBytes(rig.project.firmwareSrecPath, c.file);
        rig.Download();
        EXPECT_EQ(rig.loader.lines, c.sent);
        EXPECT_EQ(rig.progress.total, c.total);
        EXPECT_EQ(rig.progress.advanced, c.total);
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
    }
}

// A file the check refuses never reaches the sensor: no restart request, no other port
// configuration, no progress; only the refusal, and a failed outcome.
TEST(FirmwareDownload, DamagedFileSendsNothingAndLeavesThePortAsItIs) {
    TempDirectory made;
    const std::string image = ImageBytes(300);
    WriteFileBytes(made.File("image.bin"), image);
    const std::vector<std::string> good =
        LinesOf(MakeSrecords(made.File("image.bin"), made.File("good.s19"), {32, false, 0}));
    ASSERT_GT(good.size(), 4U) << "objcopy made no S-record file";
    const auto with = [&good](const std::function<void(std::vector<std::string>&)>& damage) {
        std::vector<std::string> lines = good;
        damage(lines);
        return JoinLines(lines, "\r\n");
    };
    struct Row {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file at all
        std::string_view fault;
    };
    const Row rows[] = {
        {"wrong checksum",
         with([](auto& lines) { lines[3].back() = lines[3].back() == '0' ? '1' : '0'; }),
         "LINE 4: WRONG CHECKSUM"},
        {"5000-character line", with([](auto& lines) { lines[2] = "S3" + std::string(4998, '7'); }),
         "LINE 3: LINE LONGER THAN 1000 CHARACTERS"},
        {"empty file", std::string(), "NO DATA RECORD (S1, S2 OR S3)"},
        {"missing file", std::nullopt, "FIRMWARE FILE CAN NOT BE OPENED OR READ"},
        {"cut off before its end", with([](auto& lines) { lines.resize(lines.size() - 1); }),
         "NO TERMINATION RECORD (S7, S8 OR S9)"},
        {"record after the end", with([](auto& lines) { lines.push_back(lines[1]); }),
         "RECORD AFTER THE TERMINATION RECORD"},
        {"unknown record type", with([](auto& lines) { lines[1][1] = '4'; }),
         "LINE 2: UNKNOWN RECORD TYPE"},
        {"not hexadecimal", with([](auto& lines) { lines[2][8] = 'G'; }),
         "LINE 3: CHARACTERS THAT ARE NOT HEXADECIMAL"},
        {"a digit lost", with([](auto& lines) { lines[2].erase(10, 1); }),
         "LINE 3: ODD NUMBER OF HEXADECIMAL DIGITS"},
        {"a byte lost", with([](auto& lines) { lines[2].erase(10, 2); }),
         "LINE 3: BYTE COUNT DOES NOT MATCH THE LINE"},
        // The boot loader would stop halfway at either.
        {"empty line before the end",
         with([](auto& lines) { lines.insert(lines.begin() + 3, ""); }),
         "LINE 4: EMPTY LINE BEFORE THE TERMINATION RECORD"},
        {"a note before the end",
         with([](auto& lines) { lines.insert(lines.begin() + 1, "; built by hand"); }),
         "LINE 2: NOT AN S-RECORD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.file) {
            WriteFileBytes(rig.project.firmwareSrecPath, *row.file);
        } else {
            std::filesystem::remove(rig.project.firmwareSrecPath);
        }
        rig.Download();

        EXPECT_EQ(rig.status.text, CheckSrecordFile(rig.project.firmwareSrecPath).statusText);
        EXPECT_EQ(rig.status.text.rfind("\nATTENTION! \n", 0), 0U) << rig.status.text;
        EXPECT_NE(rig.status.text.find(rig.project.firmwareSrecPath), std::string::npos);
        EXPECT_NE(rig.status.text.find(row.fault), std::string::npos) << rig.status.text;
        EXPECT_FALSE(rig.succeeded);
        EXPECT_TRUE(rig.port.writes.empty()) << "sent to the sensor";
        EXPECT_TRUE(rig.port.opens.empty()) << "port reconfigured";
        EXPECT_EQ(rig.port.baudRate, 9600);
        EXPECT_EQ(rig.port.xMode, 0);
        EXPECT_EQ(rig.progress.starts, 0);
    }
}

// The file is read once, before the restart; what happens to it while the sensor restarts
// and the boot loader prompts changes nothing that goes out.
TEST(FirmwareDownload, StreamsTheCopyItCheckedWhateverHappensToTheFileMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> replace;
    };
    const Case cases[] = {
        {"replaced by other records",
         [](const std::string& path) {
             WriteFileBytes(path, JoinLines({kRecords[0], "S1060000AABBCCC8", kRecords[3]}, "\n"));
         }},
        {"replaced by a damaged file",
         [](const std::string& path) { WriteFileBytes(path, "S1130000FFFF\n; half written"); }},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        bool replaced = false;
        rig.events.onEvents = [&] {
            if (replaced || rig.port.baudRate != 115200) return;  // waiting for the prompt
            c.replace(rig.project.firmwareSrecPath);
            replaced = true;
        };
        rig.Download();
        EXPECT_TRUE(replaced);
        EXPECT_EQ(rig.loader.lines, kRecords);
        EXPECT_EQ(rig.progress.total, 4);
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
    }
}

TEST(FirmwareDownloadPrompt, IsRecognisedOnceWholeWhenSplitOverPolls) {
    Rig rig;
    const std::string prompt(texts::kPrompt);
    rig.loader.prompt = {{0.05, BytesOf(prompt.substr(0, 9))},
                         {0.60, BytesOf(prompt.substr(9, 12))},
                         {1.20, BytesOf(prompt.substr(21))}};
    rig.Download();
    // The first record goes out once the prompt is whole.
    const double whole = rig.port.writeTimes.at(0) + 1.20;
    EXPECT_GE(rig.LineTime(1), whole);
    EXPECT_LT(rig.LineTime(1), whole + 0.01);
    EXPECT_EQ(rig.status.text.find(prompt), 0U);
    EXPECT_TRUE(rig.succeeded);
}

TEST(FirmwareDownloadPrompt, PhaseOneEndsJustOver30SecondsWithoutIt) {
    Rig rig;
    rig.loader.prompt.clear();
    rig.Download();
    const double waited = rig.LineTime(1) - rig.DownloadOpenTime();
    EXPECT_GT(waited, 30.0);
    EXPECT_LT(waited, 30.01);
    EXPECT_EQ(rig.loader.lines, kRecords) << "streaming starts all the same";
}

TEST(FirmwareDownloadPrompt, DisarmBeforeTheWaitIsOverwritten) {
    Rig rig;
    rig.events.onEvents = [&rig] {
        if (rig.port.baudRate == 9600) rig.download.armed = false;  // during the restart
    };
    rig.Download();
    EXPECT_GT(rig.events.calls, 0);
    EXPECT_TRUE(rig.download.armed);
    EXPECT_TRUE(rig.succeeded);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
}

TEST(FirmwareDownloadPrompt, UnacknowledgedRestartWaitsForAResetByHand) {
    Rig rig;
    rig.loader.acknowledgeRestart = false;
    rig.loader.prompt = {{8.0, BytesOf(texts::kPrompt)}};
    rig.Download();
    const std::string expectedStart = std::string(frame_texts::kNoHeaderData) + "\n\n" +
                                      std::string(texts::kRestartNotAcknowledged) +
                                      std::string(texts::kPrompt);
    EXPECT_EQ(rig.status.text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(rig.succeeded);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
}

// A boot loader that still ran when the restart request came answers it with an error of
// its own; a reset by hand follows. Only an error in the burst that brings the prompt, or
// any error after an acknowledged restart, belongs to the start that streams.
TEST(FirmwareDownloadPrompt, AnErrorBeforeAResetByHandDoesNotFailTheDownload) {
    const std::string stale = "\r\nFormat Error\r\n";
    struct Case {
        const char* name;
        bool acknowledged;
        std::vector<std::pair<double, std::string>> prompt;
        bool succeeds;
    } cases[] = {
        // At 6 s the restart request's own wait for an answer is over.
        {"error, quiet, then the prompt",
         false,
         {{6.0, stale}, {12.0, std::string(texts::kPrompt)}},
         true},
        {"error in the prompt's burst",
         false,
         {{12.0, stale + std::string(texts::kPrompt)}},
         false},
        {"error after an acknowledged restart",
         true,
         {{6.0, stale}, {12.0, std::string(texts::kPrompt)}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loader.acknowledgeRestart = c.acknowledged;
        rig.loader.prompt.clear();
        for (const auto& [at, text] : c.prompt) rig.loader.prompt.push_back({at, BytesOf(text)});
        rig.Download();
        EXPECT_EQ(rig.succeeded, c.succeeds) << rig.status.text;
        EXPECT_NE(rig.status.text.find(stale), std::string::npos) << rig.status.text;
    }
}

TEST(FirmwareDownloadPrompt, BacklogIsReadInChunksInArrivalOrder) {
    Rig rig;
    std::string noise;
    for (int i = 0; noise.size() < 6000; ++i) noise += "line " + std::to_string(i) + " Ok\r\n";
    rig.loader.prompt = {{0.05, BytesOf(noise + std::string(texts::kPrompt))}};
    rig.Download();

    EXPECT_EQ(rig.status.text.substr(0, noise.size() + texts::kPrompt.size()),
              noise + std::string(texts::kPrompt));
    int chunks = 0;
    for (const auto& call : rig.port.CallsStartingWith("ReadUntil")) {
        EXPECT_LE(std::stoi(call.substr(call.rfind(' ') + 1)), 499) << call;
        ++chunks;
    }
    EXPECT_GE(chunks, 13);
    // The prompt is found although the answer text could not hold everything before it.
    EXPECT_LT(rig.LineTime(1) - rig.port.writeTimes.at(0), 0.06);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
}

TEST(FirmwareDownloadPrompt, ErrorBeforeThePromptFailsTheFirstPassThatReadsAnAnswer) {
    Rig rig;
    rig.loader.prompt = {{0.05, BytesOf("\r\nFlash Error\r\n" + std::string(texts::kPrompt))}};
    rig.loader.answers[1] = {{0.03, BytesOf("\r\nS0 OK")}};
    rig.Download();
    EXPECT_EQ(rig.loader.lines.size(), 1U);
    EXPECT_TRUE(EndsWith(rig.status.text, "\r\nS0 OK" + std::string(texts::kFailed)));
    EXPECT_FALSE(rig.succeeded);
    EXPECT_EQ(rig.port.opens.size(), 2U);
}

// A sensor reset while the file streams starts its boot loader again: its prompt is no
// record's answer, and the records before it may not all be in the flash.
TEST(FirmwareDownloadStreaming, APromptWhileStreamingFailsTheDownload) {
    Rig rig;
    rig.loader.answers[2] = {{0.002, BytesOf(texts::kPrompt)}};
    rig.Download();
    EXPECT_FALSE(rig.succeeded);
    EXPECT_EQ(rig.loader.lines.size(), 2U) << "nothing goes out after the prompt";
    EXPECT_TRUE(EndsWith(rig.status.text, std::string(texts::kBootLoaderRestarted) +
                                              "LAST RECORD ANSWERED: 1 OF 4\n"))
        << rig.status.text;
}

// The header and the first data record go alone: each waits for the answer before it, the
// header's as long as it comes within 0.05 s, the first data record's however late within
// the answer wait. Then the next record goes while one record is unanswered.
TEST(FirmwareDownloadStreaming, TheFirstRecordsGoAloneThenOneRecordAhead) {
    Rig rig;
    rig.loader.answers[1] = {{0.04, BytesOf("\r\nS0 OK")}};
    rig.loader.answers[2] = {{2.9, BytesOf("\r\nS1 OK")}};
    rig.Download();
    EXPECT_GE(rig.LineTime(2), rig.LineTime(1) + 0.04 + kAnswerEndSeconds);
    EXPECT_GE(rig.LineTime(3), rig.LineTime(2) + 2.9 + kAnswerEndSeconds);
    // Line 4 goes while line 3 waits for its answer.
    EXPECT_LT(rig.LineTime(4), rig.LineTime(3) + 0.001);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
    EXPECT_EQ(rig.progress.advanced, 4);
}

// A boot loader may take the header silently: it is settled once 0.05 s have passed without
// text. A first line that is a data record has no such grace: without its answer the image
// would be short, and the download fails.
TEST(FirmwareDownloadStreaming, AHeaderMayGoUnansweredTheFirstDataRecordMayNot) {
    {
        SCOPED_TRACE("S0 header without an answer");
        Rig rig;
        rig.loader.answers[1] = {};
        rig.Download();
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
        EXPECT_EQ(rig.loader.lines, kRecords);
        EXPECT_EQ(rig.progress.advanced, 4);
        EXPECT_GE(rig.LineTime(2), rig.LineTime(1) + 0.05);
        EXPECT_LT(rig.LineTime(2), rig.LineTime(1) + 0.06);
    }
    {
        SCOPED_TRACE("a data record as the first line, without an answer");
        Rig rig;
        const std::vector<std::string> noHeader(kRecords.begin() + 1, kRecords.end());
        WriteFileBytes(rig.project.firmwareSrecPath, JoinLines(noHeader, "\n"));
        rig.loader.answers[1] = {};
        rig.Download();
        EXPECT_TRUE(EndsWith(rig.status.text, std::string(texts::kNoAnswer) + LastAnswered(0, 3)))
            << rig.status.text;
        EXPECT_EQ(rig.loader.lines.size(), 1U);
        EXPECT_FALSE(rig.succeeded);
    }
}

TEST(FirmwareDownloadStreaming, EndOfFileBeforeTheMarkerWaitsThenFails) {
    struct Case {
        const char* name;
        std::vector<std::string> file;
    };
    const Case cases[] = {
        {"end of file", kRecords},
        {"an empty line after the termination record",
         {kRecords[0], kRecords[1], kRecords[2], kRecords[3], ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        WriteFileBytes(rig.project.firmwareSrecPath, JoinLines(c.file, "\n"));
        // The loader takes the termination record without starting the application.
        rig.loader.answers[4] = {{0.005, BytesOf("\r\nS9 OK")}};
        rig.Download();
        EXPECT_EQ(rig.loader.lines, kRecords);
        EXPECT_TRUE(EndsWith(rig.status.text, std::string(texts::kNoAnswer) +
                                                  LastAnswered(4, static_cast<int>(c.file.size()))))
            << rig.status.text;
        const double waited = rig.clock.now - rig.port.writeTimes.back();
        EXPECT_GT(waited, 3.0);
        EXPECT_LT(waited, 3.01);
        EXPECT_EQ(rig.port.opens.size(), 1U);
    }
}

TEST(FirmwareDownloadStreaming, BothMarkersInOnePassReportBothAndFail) {
    Rig rig;
    rig.loader.answers[4] = {
        {0.002, BytesOf("\r\nFlash Error\r\nApplication started from address 0x0000\r\n")}};
    rig.Download();
    EXPECT_TRUE(
        EndsWith(rig.status.text, std::string(texts::kSuccessful) + std::string(texts::kFailed)));
    EXPECT_FALSE(rig.succeeded);
    EXPECT_EQ(rig.port.opens.size(), 2U);
}

// The termination record is on its way when the operator disarms: the pass after the
// press writes nothing, finds the start marker in the answer, and says both.
TEST(FirmwareDownloadStreaming, DisarmInThePassThatFindsTheStartMarker) {
    Rig rig;
    rig.events.onEvents = [&rig] {
        if (rig.loader.lines.size() == 4) rig.download.armed = false;
    };
    rig.Download();
    EXPECT_EQ(rig.loader.lines.size(), 4U);
    EXPECT_TRUE(EndsWith(rig.status.text,
                         std::string(texts::kSuccessful) + std::string(texts::kAbortedStreaming)));
    EXPECT_FALSE(rig.succeeded);
}

TEST(FirmwareDownloadStreaming, LateAnswersNeverStopTheMarkerSearch) {
    // More than the answer text holds arrives after the prompt; the start marker after it is
    // still found.
    Rig rig;
    std::string chatter;
    while (chatter.size() < 5000) chatter += "\r\nS1 OK";
    rig.loader.answers[3] = {{0.002, BytesOf(chatter)}};
    rig.Download();
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
    EXPECT_TRUE(rig.succeeded);
}

// A boot loader behind a line at 115,200 bit/s, as the simulator's --pace has it: the lines
// cross one after the other, 10 bits a character, and each answer comes back a character
// at a time once its line is in. Nothing written can be called back: OutputWaiting stays 0,
// as on a pseudo-terminal. Unpaced, it is the simulator without --pace: each record is in
// as soon as it is written, and its answer follows at once, whole.
struct PacedBootLoader {
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    static constexpr double kUnpacedTurnaround = 0.0003;

    void OnWrite(ScriptedPort& port, const Bytes& written, double now) {
        wireFreeAt =
            std::max(now, wireFreeAt) + kCharacterSeconds * static_cast<double>(written.size());
        arrivals.push_back(unpaced ? now : wireFreeAt);
        const int number = static_cast<int>(arrivals.size());
        if (number >= silentFrom) return;
        if (silentAt == number) {
            started.push_back(kNever);
            answered.push_back(kNever);
            return;
        }
        const std::string line(written.begin(), written.end());
        const std::string answer = line.rfind("S9", 0) == 0
                                       ? "\r\nApplication started from address 0x0000\r\n"
                                   : echo ? "\r\n" + line
                                          : "\r\n" + line.substr(0, 2) + " OK";
        if (unpaced) {
            port.ArriveAt(now + kUnpacedTurnaround, BytesOf(answer));
            started.push_back(now);
            answered.push_back(now + kUnpacedTurnaround);
            return;
        }
        double at = std::max(wireFreeAt, answerFreeAt);
        started.push_back(at);
        for (std::size_t i = 0; i < answer.size(); ++i) {
            if (i == 4) at += pauseMidway;
            at += kCharacterSeconds;
            port.ArriveAt(at, Bytes{static_cast<std::uint8_t>(answer[i])});
        }
        answerFreeAt = at;
        answered.push_back(at);
    }
    int ArrivedAfter(double time) const {
        return static_cast<int>(std::count_if(arrivals.begin(), arrivals.end(),
                                              [time](double at) { return at > time; }));
    }
    // Answers begun by then: a record counts as answered from its answer's first character.
    int AnsweredBy(double time) const {
        return static_cast<int>(
            std::count_if(started.begin(), started.end(), [time](double at) { return at < time; }));
    }

    double pauseMidway = 0.0;  // a pause after the fourth character of every answer
    bool unpaced = false;
    bool echo = false;             // each answer the record itself after a line end
    std::vector<double> arrivals;  // when each line was wholly in
    std::vector<double> started;   // when its answer began (kNever: no answer)
    std::vector<double> answered;  // when the last character of its answer was out
    int silentFrom = std::numeric_limits<int>::max();  // the line from which nothing answers
    int silentAt = 0;  // the one line that gets no answer, as the simulator's record-silence
    double wireFreeAt = 0.0;
    double answerFreeAt = 0.0;
};

// An S-record with the right count and checksum.
std::string Srecord(char type, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line{'S', type};
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        line += kDigits[(byte >> 4) & 0xF];
        line += kDigits[byte & 0xF];
        sum += byte;
    };
    put(static_cast<unsigned>(bytes.size() + 1));
    for (const auto byte : bytes) put(byte);
    put(~sum & 0xFF);
    return line;
}

// 514 records, as in the field report: a header, 512 data records and the termination.
std::vector<std::string> FieldFile() {
    std::vector<std::string> lines{kRecords.front()};
    for (unsigned record = 0; record < 512; ++record) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(record >> 4),
                                        static_cast<std::uint8_t>(record << 4)};
        for (unsigned i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>(record + i));
        lines.push_back(Srecord('1', bytes));
    }
    lines.push_back(kRecords.back());
    return lines;
}

struct PacedRig : Rig {
    PacedRig() {
        WriteFileBytes(project.firmwareSrecPath, JoinLines(FieldFile(), "\r\n"));
        port.peer = [this](ScriptedPort& p, const Bytes& written) {
            if (IsRestartRequest(written)) {
                loader.OnWrite(p, written, clock.now);
            } else {
                paced.OnWrite(p, written, clock.now);
            }
        };
        // At every event point: the bar never shows more than the boot loader answered.
        events.onEvents = [this] {
            overrun = std::max(overrun, progress.advanced - paced.AnsweredBy(clock.now));
            if (press) press();
        };
    }

    PacedBootLoader paced;
    std::function<void()> press;
    int overrun = 0;
};

// Once the header and the first data record have gone alone, each record goes out while the
// one before it waits for its answer: it is written once the answer to the record two before
// is whole, and before the record before it has crossed the line, which so never idles.
TEST(FirmwareDownloadPace, OneRecordAheadOfTheAnswersKeepsTheLineBusy) {
    for (const double pause : {0.0, 0.002}) {
        SCOPED_TRACE(pause > 0.0 ? "answers that pause midway" : "answers in one piece");
        PacedRig rig;
        rig.paced.pauseMidway = pause;
        rig.Download();
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
        EXPECT_EQ(rig.paced.arrivals.size(), 514U);
        EXPECT_EQ(rig.overrun, 0) << "the bar ran ahead of the boot loader";
        EXPECT_EQ(rig.progress.advanced, 514);
        for (std::size_t line = 4; line < rig.port.writeTimes.size(); ++line) {
            ASSERT_GE(rig.port.writeTimes[line], rig.paced.answered.at(line - 3) - 1e-9)
                << "line " << line;
            ASSERT_LT(rig.port.writeTimes[line], rig.paced.arrivals.at(line - 2))
                << "line " << line;
        }
    }
}

// A data record that the boot loader does not answer fails the download, wherever it is and
// whatever the line's pace; the boot loader answers the records after it, as the simulator's
// record-silence does. The first data record goes alone, so that nothing goes out after it.
// Answers that hold their record (an echo) show the record without its answer at once, one
// record ahead; answers all alike show one missing when the start marker comes.
TEST(FirmwareDownloadPace, ADataRecordWithoutItsAnswerFailsTheDownload) {
    struct Line {
        const char* name;
        bool unpaced;
        double pauseMidway;
    };
    const Line kinds[] = {
        {"paced", false, 0.0},
        {"paced, answers pausing midway", false, 0.002},
        {"unpaced", true, 0.0},
    };
    struct Silent {
        int record;
        bool echo;
        int answered;      // LAST RECORD ANSWERED
        std::size_t sent;  // records that reached the boot loader
    };
    const Silent silences[] = {
        {2, false, 1, 2},     {100, false, 512, 514}, {513, false, 512, 514},
        {100, true, 99, 101}, {513, true, 512, 514},
    };
    for (const auto& silent : silences) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + ", record " + std::to_string(silent.record) +
                         (silent.echo ? ", echoed answers" : ""));
            PacedRig rig;
            rig.paced.unpaced = kind.unpaced;
            rig.paced.pauseMidway = kind.pauseMidway;
            rig.paced.silentAt = silent.record;
            rig.paced.echo = silent.echo;
            rig.Download();
            EXPECT_TRUE(EndsWith(rig.status.text, std::string(texts::kNoAnswer) +
                                                      LastAnswered(silent.answered, 514)))
                << rig.status.text.substr(rig.status.text.size() - 120);
            EXPECT_EQ(rig.paced.arrivals.size(), silent.sent);
            EXPECT_EQ(rig.progress.advanced, silent.answered);
            EXPECT_FALSE(rig.succeeded);
            EXPECT_EQ(rig.port.opens.size(), 1U) << "port reopened after no answer";
        }
    }
}

// The header without an answer is no failure, paced or not.
TEST(FirmwareDownloadPace, AHeaderWithoutItsAnswerIsNoFailure) {
    for (const bool unpaced : {false, true}) {
        PacedRig rig;
        rig.paced.unpaced = unpaced;
        rig.paced.silentAt = 1;
        rig.Download();
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
        EXPECT_EQ(rig.paced.arrivals.size(), 514U);
        EXPECT_EQ(rig.progress.advanced, 514);
    }
}

// Without pacing every answer comes at once, whole; each is still counted once, for its own
// record, and the record after next waits for it.
TEST(FirmwareDownloadPace, AnUnpacedLineIsCountedRecordByRecord) {
    for (const bool echo : {false, true}) {
        PacedRig rig;
        rig.paced.unpaced = true;
        rig.paced.echo = echo;
        rig.Download();
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful)) << rig.status.text;
        EXPECT_EQ(rig.progress.advanced, 514);
        EXPECT_EQ(rig.overrun, 0);
        for (std::size_t line = 4; line < rig.port.writeTimes.size(); ++line) {
            ASSERT_GE(rig.port.writeTimes[line], rig.paced.answered.at(line - 3))
                << "line " << line;
        }
    }
}

// Disarm runs at an event point; Ctrl-C comes at any moment and disarms at the next one.
// Either way at most what is already on the wire reaches the boot loader afterwards.
TEST(FirmwareDownloadPace, AnAbortStopsTheBootLoaderWithinTheLinesOnTheWire) {
    struct Case {
        std::string name;
        // The moment of the press once it has come, asked at every event point.
        std::function<std::optional<double>(PacedRig&)> press;
        int mostAfter;
        double pauseMidway = 0.0;
    };
    std::vector<Case> cases{
        {"Disarm at record 310",
         [](PacedRig& rig) -> std::optional<double> {
             if (rig.progress.advanced < 310) return std::nullopt;
             return rig.clock.now;
         },
         2},
    };
    // Ctrl-C at moments spread over one record's time after the 100th answer, with answers
    // in one piece and with answers that pause midway.
    for (const double pause : {0.0, 0.002}) {
        for (int step = 0; step < 10; ++step) {
            const double offset = step * 0.0008;
            cases.push_back({"Ctrl-C " + std::to_string(step * 0.8) + " ms after answer 100" +
                                 (pause > 0.0 ? ", answers pausing midway" : ""),
                             [offset](PacedRig& rig) -> std::optional<double> {
                                 if (rig.paced.answered.size() < 100) return std::nullopt;
                                 const double at = rig.paced.answered[99] + offset;
                                 if (rig.clock.now < at) return std::nullopt;
                                 return at;
                             },
                             2, pause});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacedRig rig;
        rig.paced.pauseMidway = c.pauseMidway;
        double pressedAt = -1.0;
        rig.press = [&] {
            if (pressedAt >= 0.0) return;
            if (const auto at = c.press(rig)) {
                pressedAt = *at;
                rig.download.armed = false;
            }
        };
        rig.Download();
        ASSERT_GE(pressedAt, 0.0);
        EXPECT_LE(rig.paced.ArrivedAfter(pressedAt), c.mostAfter);
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kAbortedStreaming)) << rig.status.text;
        EXPECT_FALSE(rig.succeeded);
        // The bar shows what was answered by the press, and no more than was answered.
        EXPECT_EQ(rig.overrun, 0);
        EXPECT_LE(rig.progress.advanced, rig.paced.AnsweredBy(rig.clock.now));
        EXPECT_GE(rig.progress.advanced,
                  std::count_if(rig.paced.answered.begin(), rig.paced.answered.end(),
                                [&](double at) { return at <= pressedAt; }));
    }
}

TEST(FirmwareDownloadPace, AVanishedSensorIsNamedWithTheLastRecordItAnswered) {
    PacedRig rig;
    rig.paced.silentFrom = 308;
    rig.loader.onLine = nullptr;
    rig.port.peer = [&rig](ScriptedPort& p, const Bytes& written) {
        if (IsRestartRequest(written)) {
            rig.loader.OnWrite(p, written, rig.clock.now);
            return;
        }
        rig.paced.OnWrite(p, written, rig.clock.now);
        if (rig.paced.arrivals.size() == 308) rig.port.vanishesAt = rig.paced.arrivals.back();
    };
    rig.Download();
    EXPECT_TRUE(EndsWith(rig.status.text,
                         std::string(texts::kNoAnswer) + "LAST RECORD ANSWERED: 307 OF 514\n"))
        << rig.status.text.substr(rig.status.text.size() - 200);
    EXPECT_EQ(rig.progress.advanced, 307);
    // Said within the answer wait of the line after, not after 30 s of a full bar.
    EXPECT_LT(rig.clock.now - rig.port.vanishesAt, 0.1);
    EXPECT_FALSE(rig.succeeded);
}

// With a trusted key installed, a release signed by it goes in after the signer's words; a
// file that is not, or that changed since it was signed, sends nothing at all.
constexpr std::string_view kRelease = "sensor 4711 firmware 2.06 released 2026-12-01";

struct SignedRig : Rig {
    SignedRig() {
        std::filesystem::create_directory(scratch.File("trusted-keys"));
        std::filesystem::create_directory(scratch.File("keys"));
        maker = MakeMinisignKeyPair(scratch.File("keys"), "maker");
        EXPECT_FALSE(maker.keyId.empty()) << "minisign made no key pair (is it installed?)";
        std::filesystem::copy_file(maker.publicKey, scratch.File("trusted-keys/maker.pub"));
        EXPECT_TRUE(SignWithMinisign(maker, project.firmwareSrecPath, std::string(kRelease),
                                     SignatureForm::kPrehashed));
    }
    std::string SignerWords() const {
        return "\nSIGNED FIRMWARE FILE: " + project.firmwareSrecPath +
               "\nTRUSTED COMMENT: " + std::string(kRelease) + "\nSIGNED BY KEY " + maker.keyId +
               ": " + maker.comment + "\n";
    }

    MinisignKeyPair maker;
};

TEST(SignedDownload, ASignedReleaseGoesInAfterTheSignersWords) {
    SignedRig rig;
    rig.Download();
    EXPECT_TRUE(rig.succeeded);
    EXPECT_EQ(rig.loader.lines, kRecords);
    EXPECT_EQ(rig.status.text.rfind(rig.SignerWords() + "\r\n\r\n Waiting for application", 0), 0U)
        << rig.status.text;
    ASSERT_EQ(rig.download.signatures.Checked().size(), 1U);
    EXPECT_TRUE(rig.download.signatures.Checked()[0].verified);
}

TEST(SignedDownload, AFileNotSignedAsReleasedSendsNothing) {
    const struct {
        const char* name;
        std::function<void(SignedRig&)> arrange;
        std::string reason;
    } cases[] = {
        {"unsigned",
         [](SignedRig& rig) { std::filesystem::remove(rig.project.firmwareSrecPath + ".minisig"); },
         "NO SIGNATURE FILE: "},
        {"one byte flipped",
         [](SignedRig& rig) {
             std::string text = ReadFileBytes(rig.project.firmwareSrecPath);
             text[30] = text[30] == '0' ? '1' : '0';
             WriteFileBytes(rig.project.firmwareSrecPath, text);
         },
         "SIGNATURE DOES NOT MATCH THE FILE"},
        {"signed, but not by the project's key",
         [](SignedRig& rig) { rig.project.signingKeyId = "0123456789ABCDEF"; },
         "THE PROJECT REQUIRES KEY 0123456789ABCDEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignedRig rig;
        c.arrange(rig);
        rig.Download();
        EXPECT_FALSE(rig.succeeded);
        EXPECT_NE(rig.status.text.find(c.reason), std::string::npos) << rig.status.text;
        EXPECT_EQ(rig.status.text.rfind("\nATTENTION! \nFIRMWARE FILE SIGNATURE NOT ACCEPTED: " +
                                            rig.project.firmwareSrecPath + "\n",
                                        0),
                  0U)
            << rig.status.text;
        EXPECT_TRUE(rig.port.writes.empty()) << "sent to the sensor";
        EXPECT_TRUE(rig.port.opens.empty()) << "port reconfigured";
        EXPECT_EQ(rig.progress.starts, 0);
    }
}

// The file and its signature replaced together while the sensor restarts: what goes out is
// the copy whose signature was checked.
TEST(SignedDownload, StreamsTheCopyWhoseSignatureWasChecked) {
    SignedRig rig;
    const std::vector<std::string> other{kRecords[0], "S1060000AABBCCC8", kRecords[3]};
    bool replaced = false;
    rig.events.onEvents = [&] {
        if (replaced || rig.port.baudRate != 115200) return;
        WriteFileBytes(rig.project.firmwareSrecPath, JoinLines(other, "\n"));
        replaced = SignWithMinisign(rig.maker, rig.project.firmwareSrecPath, "another build",
                                    SignatureForm::kLegacy);
    };
    rig.Download();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(rig.loader.lines, kRecords);
    EXPECT_NE(rig.status.text.find(kRelease), std::string::npos);
    EXPECT_EQ(rig.status.text.find("another build"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
