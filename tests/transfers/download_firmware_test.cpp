// The firmware download against a scripted boot loader on an injected clock: every outcome
// with its text, SequenceOk, file and port, and the edge cases of the two phases.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_texts.h"
#include "support/fakes.h"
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

// ScriptedPort that also notes when the port was opened and when each write went out.
class TimedPort : public ScriptedPort {
public:
    struct Open {
        long rate;
        double time;
    };
    explicit TimedPort(ManualClock& clock) : ScriptedPort(clock), clock_(clock) {}

    int OpenComConfig(int port, const std::string& device, long rate, int parity, int dataBits,
                      int stopBits, int inputQueueSize, int outputQueueSize) override {
        opens.push_back({rate, clock_.now});
        return ScriptedPort::OpenComConfig(port, device, rate, parity, dataBits, stopBits,
                                           inputQueueSize, outputQueueSize);
    }
    int ComWrt(int port, const std::uint8_t* bytes, int count) override {
        writeTimes.push_back(clock_.now);
        return ScriptedPort::ComWrt(port, bytes, count);
    }
    // Only the download's passes ask for the input queue; the settle pause does not.
    int GetInQLen(int port) override {
        lastPollTime = clock_.now;
        return ScriptedPort::GetInQLen(port);
    }

    std::vector<Open> opens;
    std::vector<double> writeTimes;
    double lastPollTime = 0.0;

private:
    ManualClock& clock_;
};

bool IsRestartRequest(const Bytes& written) {
    return written.size() == 8 && written[0] == 0x55 && written[1] == CMD_RESTART;
}

// The control unit's answer to the restart request, then a boot loader that prompts and
// answers each line at once unless told otherwise.
struct ScriptedBootLoader {
    void OnWrite(ScriptedPort& port, const Bytes& written) {
        if (IsRestartRequest(written)) {
            if (acknowledgeRestart) port.ArriveAfter(0.0, SensorReply(1, 0));
            for (const auto& piece : prompt) port.ArriveAfter(piece.delay, piece.bytes);
            return;
        }
        lines.emplace_back(written.begin(), written.end());
        const int number = static_cast<int>(lines.size());
        if (onLine) onLine(number);
        if (const auto answer = answers.find(number); answer != answers.end()) {
            for (const auto& piece : answer->second) port.ArriveAfter(piece.delay, piece.bytes);
            return;
        }
        port.ArriveAfter(0.002, DefaultAnswer(lines.back()));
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
        port.OpenComConfig(kPort, "", 9600, 0, 8, 1, 4096, 4096);
        port.opens.clear();
        port.calls.clear();
        link.LinkSettings = {kPort, 0};
        project.programMemorySrecPath = scratch.File("program.s19");
        project.firmwareSrecPath = scratch.File("firmware.s19");
        WriteFileBytes(project.firmwareSrecPath, JoinLines(kRecords, "\n"));
        port.peer = [this](ScriptedPort& p, const Bytes& written) { loader.OnWrite(p, written); };
    }

    void Download(int selector = kNewFirmwareFile) {
        start = clock.now;
        download.DownloadFirmware(project, selector);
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
    FirmwareDownload download{link, progress};
    ScriptedBootLoader loader;
    double start = 0.0;
};

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

TEST(FirmwareDownloadOutcomes, EachEndHasItsTextFlagFileAndPort) {
    struct Row {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string_view text;
        int sequenceOk;
        bool fileOpened;
        bool reopened;
        std::size_t linesSent;
    };
    const Row rows[] = {
        {"start marker found", [](Rig&) {}, texts::kSuccessful, 1, true, true, 4},
        {"Error found",
         [](Rig& rig) {
             rig.loader.answers[2] = {{0.002, BytesOf("\r\nChecksum Error\r\n")}};
         },
         texts::kFailed, 0, true, true, 2},
        {"disarmed while streaming",
         [](Rig& rig) {
             rig.events.onEvents = [&rig] {
                 if (rig.loader.lines.size() == 2) rig.download.DownloadArmed = 0;
             };
         },
         texts::kAbortedStreaming, 0, true, true, 3},
        {"inactive for more than 30 s while streaming (port failed after line 2)",
         [](Rig& rig) {
             rig.loader.onLine = [&rig](int number) {
                 if (number == 2) rig.port.inQueueError = kUnknownIoError;
             };
         },
         texts::kAbortedStreaming, 0, true, true, 4},
        {"disarmed while waiting for the prompt",
         [](Rig& rig) {
             rig.loader.prompt.clear();
             rig.events.onEvents = [&rig] {
                 if (rig.port.baudRate == 115200) rig.download.DownloadArmed = 0;
             };
         },
         texts::kAbortedWaiting, 0, false, false, 0},
        {"output queue not empty 3 s after a write",
         [](Rig& rig) {
             rig.port.outQueueLength = [&rig] { return rig.loader.lines.size() >= 2 ? 12 : 0; };
         },
         texts::kCouldNotWrite, 0, true, false, 2},
        {"no answer within 3 s (the wait after line 2 still finds the answer to line 1)",
         [](Rig& rig) { rig.loader.answers[2] = rig.loader.answers[3] = {}; }, texts::kNoAnswer, 0,
         true, false, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.arrange(rig);
        FileWatch watch(rig.project.firmwareSrecPath);
        rig.Download();

        EXPECT_TRUE(EndsWith(rig.status.text, row.text)) << rig.status.text;
        EXPECT_EQ(rig.Occurrences("FIRMWARE UPDATE"), 1) << rig.status.text;
        EXPECT_EQ(rig.link.SequenceOk, row.sequenceOk);
        EXPECT_EQ(rig.loader.lines.size(), row.linesSent);
        // The check reads the file first; the streaming opens it once more.
        EXPECT_EQ(watch.Opens(), row.fileOpened ? 2 : 1);
        EXPECT_EQ(watch.Closes(), watch.Opens()) << "file left open";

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
    EXPECT_EQ(rig.download.DownloadArmed, 1);
    EXPECT_EQ(rig.progress.step, "Firmware");
    EXPECT_EQ(rig.progress.unit, "records");
    EXPECT_EQ(rig.progress.total, 4);
    EXPECT_EQ(rig.progress.advanced, 4);
    EXPECT_EQ(rig.progress.finishes, 1);

    // Download configuration first, the normal one after the settle pause.
    const auto modes = rig.port.CallsStartingWith("SetXMode");
    ASSERT_EQ(modes.size(), 2U);
    EXPECT_EQ(modes[0], "SetXMode 3 1");
    EXPECT_EQ(modes[1], "SetXMode 3 0");
    EXPECT_EQ(rig.port.CallsStartingWith("SetComTime"),
              (std::vector<std::string>{"SetComTime 3 60", "SetComTime 3 2"}));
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
    const std::string longest = std::string(1000, '#');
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
        // A line that is no record goes as it stands, up to the line buffer's 1000 characters.
        {"a 1000-character line that is no record",
         "S00600004844521B\n" + longest + "\r\n" + JoinLines({kRecords[1], kRecords[3]}, "\n"),
         {kRecords[0], longest, kRecords[1], kRecords[3]},
         4},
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
// configuration, no progress; only the refusal, and SequenceOk cleared.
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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.file) {
            WriteFileBytes(rig.project.firmwareSrecPath, *row.file);
        } else {
            std::filesystem::remove(rig.project.firmwareSrecPath);
        }
        rig.link.SequenceOk = 1;
        rig.Download();

        EXPECT_EQ(rig.status.text, CheckSrecordFile(rig.project.firmwareSrecPath).statusText);
        EXPECT_EQ(rig.status.text.rfind("\nATTENTION! \n", 0), 0U) << rig.status.text;
        EXPECT_NE(rig.status.text.find(rig.project.firmwareSrecPath), std::string::npos);
        EXPECT_NE(rig.status.text.find(row.fault), std::string::npos) << rig.status.text;
        EXPECT_EQ(rig.link.SequenceOk, 0);
        EXPECT_TRUE(rig.port.writes.empty()) << "sent to the sensor";
        EXPECT_TRUE(rig.port.opens.empty()) << "port reconfigured";
        EXPECT_EQ(rig.port.baudRate, 9600);
        EXPECT_EQ(rig.port.xMode, 0);
        EXPECT_EQ(rig.progress.starts, 0);
    }
}

TEST(FirmwareDownloadPrompt, IsRecognisedOnceWholeWhenSplitOverPolls) {
    Rig rig;
    const std::string prompt(texts::kPrompt);
    rig.loader.prompt = {{0.05, BytesOf(prompt.substr(0, 9))},
                         {0.60, BytesOf(prompt.substr(9, 12))},
                         {1.20, BytesOf(prompt.substr(21))}};
    rig.Download();
    const double whole = rig.port.writeTimes.at(0) + 1.20;
    EXPECT_GE(rig.LineTime(1), whole);
    EXPECT_LT(rig.LineTime(1), whole + 0.01);
    EXPECT_EQ(rig.status.text.find(prompt), 0U);
    EXPECT_EQ(rig.link.SequenceOk, 1);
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
        if (rig.port.baudRate == 9600) rig.download.DownloadArmed = 0;  // during the restart
    };
    rig.Download();
    EXPECT_GT(rig.events.calls, 0);
    EXPECT_EQ(rig.download.DownloadArmed, 1);
    EXPECT_EQ(rig.link.SequenceOk, 1);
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
    EXPECT_EQ(rig.link.SequenceOk, 1);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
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
    for (const auto& call : rig.port.CallsStartingWith("ComRdTerm")) {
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
    rig.loader.answers[1] = {{0.5, BytesOf("\r\nS0 OK")}};
    rig.Download();
    EXPECT_EQ(rig.loader.lines.size(), 2U);
    EXPECT_TRUE(EndsWith(rig.status.text, "\r\nS1 OK" + std::string(texts::kFailed)));
    EXPECT_EQ(rig.link.SequenceOk, 0);
    EXPECT_EQ(rig.port.opens.size(), 2U);
}

TEST(FirmwareDownloadStreaming, FirstLineGetsNoAnswerWait) {
    Rig rig;
    rig.loader.answers[1] = {{0.001, BytesOf("\r\nS0 OK")}};
    rig.loader.answers[2] = {{0.2, BytesOf("\r\nS1 OK")}};
    rig.Download();
    EXPECT_EQ(rig.LineTime(2), rig.LineTime(1));
    // The late answer to line 1 is what the wait after line 2 finds.
    EXPECT_NEAR(rig.LineTime(3) - rig.LineTime(2), 0.001, 1e-9);
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
}

TEST(FirmwareDownloadStreaming, EmptyLineOrEndOfFileBeforeTheMarkerWaitsThenFails) {
    struct Case {
        const char* name;
        std::vector<std::string> file;
        std::size_t linesSent;
    };
    const Case cases[] = {
        {"empty line", {kRecords[0], kRecords[1], "", kRecords[2], kRecords[3]}, 2},
        {"end of file", kRecords, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        WriteFileBytes(rig.project.firmwareSrecPath, JoinLines(c.file, "\n"));
        // The loader takes the termination record without starting the application.
        rig.loader.answers[static_cast<int>(c.file.size())] = {{0.002, BytesOf("\r\nS9 OK")}};
        rig.Download();
        EXPECT_EQ(rig.loader.lines.size(), c.linesSent);
        EXPECT_TRUE(EndsWith(rig.status.text, texts::kNoAnswer)) << rig.status.text;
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
    EXPECT_EQ(rig.link.SequenceOk, 0);
    EXPECT_EQ(rig.port.opens.size(), 2U);
}

TEST(FirmwareDownloadStreaming, DisarmInThePassThatFindsTheStartMarker) {
    Rig rig;
    rig.events.onEvents = [&rig] {
        if (rig.loader.lines.size() == 3) rig.download.DownloadArmed = 0;
    };
    rig.Download();
    EXPECT_EQ(rig.loader.lines.size(), 4U);
    EXPECT_TRUE(EndsWith(rig.status.text,
                         std::string(texts::kSuccessful) + std::string(texts::kAbortedStreaming)));
    EXPECT_EQ(rig.link.SequenceOk, 0);
}

TEST(FirmwareDownloadStreaming, LateAnswersNeverStopTheMarkerSearch) {
    // More than the answer text holds arrives after the prompt; the start marker after it is
    // still found.
    Rig rig;
    std::string chatter;
    while (chatter.size() < 5000) chatter += "\r\nS1 OK";
    rig.loader.answers[2] = {{0.002, BytesOf(chatter)}};
    rig.Download();
    EXPECT_TRUE(EndsWith(rig.status.text, texts::kSuccessful));
    EXPECT_EQ(rig.link.SequenceOk, 1);
}

}  // namespace
}  // namespace vantrel::testing
