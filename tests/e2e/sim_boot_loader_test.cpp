// The simulator's boot loader for the firmware download: records cut by their own length,
// the image it keeps, its faults and its pacing, on its own and over a pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "control_unit.h"
#include "download_capture.h"
#include "faults.h"
#include "raw_line.h"
#include "sim_process.h"
#include "transfers/download_fixtures.h"
#include "wire.h"

namespace vantrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

constexpr double kReplyWait = 2.0;

Bytes Of(std::string_view text) { return {text.begin(), text.end()}; }
std::string Text(std::string_view text) { return std::string(text); }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SimBootLoaderRecords, EndWhenTheirCountIsComplete) {
    sim::RecordAssembler records;
    records.Feed(Of("S1060000010203F3S9031"));
    EXPECT_EQ(records.Next(), "S1060000010203F3");
    EXPECT_FALSE(records.Next());
    records.Feed(Of("000EC"));
    EXPECT_EQ(records.Next(), "S9031000EC") << "no wait for the next record or the gap";
    EXPECT_FALSE(records.HasPending());
}

TEST(SimBootLoaderRecords, ParseAddressAndDataOfEachType) {
    struct Case {
        const char* record;
        char type;
        std::uint32_t address;
        Bytes data;
        bool isData;
    };
    const Case cases[] = {
        {"S1060010010203E3", '1', 0x0010, {1, 2, 3}, true},
        {"S2070100200A0B0CB6", '2', 0x010020, {0x0A, 0x0B, 0x0C}, true},
        {"S30800010030FFEE01D8", '3', 0x00010030, {0xFF, 0xEE, 0x01}, true},
        {"S00600004844521B", '0', 0, {0x48, 0x44, 0x52}, false},
        {"S9031000EC", '9', 0x1000, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const auto parsed = sim::ParseRecord(c.record);
        ASSERT_EQ(parsed.status, sim::ParsedRecord::Status::kOk);
        EXPECT_EQ(parsed.type, c.type);
        EXPECT_EQ(parsed.address, c.address);
        EXPECT_EQ(parsed.data, c.data);
        EXPECT_EQ(sim::IsDataRecord(parsed), c.isData);
    }
    EXPECT_FALSE(sim::IsDataRecord(sim::ParseRecord("S1060010010203E4")));
}

TEST(SimBootLoaderRecords, CaptureKeepsTheInputAndBuildsTheImage) {
    TempDirectory scratch;
    sim::DownloadCapture capture(scratch.File("input"), scratch.File("image"));
    capture.Begin();
    capture.Received(Of("S1050002AABB"));
    capture.Received(Of("92\r\n"));
    capture.Accepted(sim::ParseRecord("S1050002AABB93"));
    capture.Accepted(sim::ParseRecord("S1040000CC2F"));
    capture.Accepted(sim::ParseRecord("S1040005DD19"));
    capture.WriteImage();
    EXPECT_EQ(ReadFileBytes(scratch.File("input")), "S1050002AABB92\r\n");
    EXPECT_EQ(ReadFileBytes(scratch.File("image")), "\xCC\xFF\xAA\xBB\xFF\xDD");

    capture.Begin();
    EXPECT_EQ(ReadFileBytes(scratch.File("input")), "") << "a new download starts afresh";
}

TEST(SimBootLoaderRecords, FaultsOfTheDownloadParse) {
    std::string error;
    const auto late = sim::ParseFault("late-prompt=1500", error);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, sim::FaultKind::kLatePrompt);
    EXPECT_EQ(late->valueMs, 1500U);
    EXPECT_FALSE(sim::ParseFault("late-prompt", error));
    EXPECT_NE(error.find("late-prompt needs =MS"), std::string::npos);
    for (const char* name : {"error-before-prompt", "late-answer@3", "record-hangup@2"}) {
        const auto fault = sim::ParseFault(name, error);
        ASSERT_TRUE(fault) << name;
        EXPECT_TRUE(sim::IsBootLoaderFault(fault->kind)) << name;
    }
}

// Over the line: the restart request, then the download configuration.
class SimBootLine : public ::testing::Test {
protected:
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args{"--link", scratch.File("COM1"), "--boot-input",
                                      scratch.File("input")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static std::size_t RestartReplyBytes(RawLine& line) {
        line.Write(sim::EncodeRequest(sim::kRestart, 0x00BB, {}));
        return line.Read(sim::kHeaderBytes, kReplyWait).size();
    }

    TempDirectory scratch;
};

TEST_F(SimBootLine, LatePromptFollowsAnUnansweredRestart) {
    SimProcess sim(Args({"--fault", "late-prompt=600", "--boot-wait", "100"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), 0U) << "the restart was answered";
    // Long after the boot wait: a sensor reset by hand waits as long as it takes.
    line.Configure(B115200, true);
    const auto start = SteadyClock::now();
    EXPECT_NE(line.ReadUntil(Text(sim::kBootPrompt), 3.0).find(Text(sim::kBootPrompt)),
              std::string::npos);
    EXPECT_GE(std::chrono::duration<double>(SteadyClock::now() - start).count(), 0.55);
}

TEST_F(SimBootLine, ErrorTextComesBeforeThePrompt) {
    SimProcess sim(Args({"--fault", "error-before-prompt"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    const std::string text = line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    const auto error = text.find("Error");
    ASSERT_NE(error, std::string::npos);
    EXPECT_LT(error, text.find(Text(sim::kBootPrompt)));
}

TEST_F(SimBootLine, LateAnswerComesAfterTheNextRecord) {
    SimProcess sim(Args({"--fault", "late-answer@1"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    line.Write(Of("S00600004844521B"));
    EXPECT_TRUE(line.Read(1, 0.3).empty()) << "answered at once";
    line.Write(Of("S1060000010203F3"));
    EXPECT_EQ(line.ReadUntil("S1 OK", kReplyWait), "\r\nS0 OK\r\nS1 OK");
}

TEST_F(SimBootLine, HangsUpAfterTheNumberedRecord) {
    SimProcess sim(Args({"--fault", "record-hangup@2"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    line.Write(Of("S00600004844521B"));
    EXPECT_NE(line.ReadUntil("S0 OK", kReplyWait).find("S0 OK"), std::string::npos);
    line.Write(Of("S1060000010203F3"));
    EXPECT_TRUE(line.HangsUpWithin(kReplyWait));
    EXPECT_TRUE(sim.ExitsWithin(kReplyWait));
}

TEST_F(SimBootLine, PacesWhatItTakesInAndKeepsItRaw) {
    SimProcess sim(Args({"--pace"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    // 1,130 bytes of records take 0.098 s at 11,520 bytes per second.
    std::string records;
    for (int i = 0; i < 70; ++i) records += "S1060000010203F3";
    records += "S9031000EC";
    const auto start = SteadyClock::now();
    line.Write(Of(records));
    EXPECT_NE(line.ReadUntil("Application started", kReplyWait).find("Application started"),
              std::string::npos);
    const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_GT(took, 0.09);
    EXPECT_EQ(ReadFileBytes(scratch.File("input")), records);
}

// Records that reach the pseudo-terminal in one write still cross the line one after the
// other: the first is answered once it is in, not when the last one is.
TEST_F(SimBootLine, AnswersEachRecordOfOneWriteOnceItHasCrossed) {
    SimProcess sim(Args({"--pace"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    // The longest S3 record: 514 characters, 0.0446 s on the line.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string record = "S3FF00000000";
    unsigned sum = 0xFF;
    const auto put = [&record](unsigned byte) {
        record += kDigits[byte >> 4];
        record += kDigits[byte & 0xF];
    };
    for (unsigned i = 0; i < 250; ++i) {
        put((i * 37) & 0xFF);
        sum += (i * 37) & 0xFF;
    }
    put(~sum & 0xFF);
    ASSERT_EQ(record.size(), 514U);
    ASSERT_TRUE(sim::ParseRecord(record).status == sim::ParsedRecord::Status::kOk);

    const auto start = SteadyClock::now();
    line.Write(Of(record + record + record));
    EXPECT_EQ(line.ReadUntil("S3 OK", kReplyWait), "\r\nS3 OK");
    const double first = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_GT(first, 0.044);
    EXPECT_LT(first, 0.1) << "answered only when all three were in (0.134 s)";
    EXPECT_EQ(line.ReadUntil("S3 OK\r\nS3 OK", kReplyWait), "\r\nS3 OK\r\nS3 OK");
}

// The boot loaders and adapters of the field: a silent header, an answer of the user's, an
// answer in two pieces, and an adapter that hands on what it received only at its ticks.
TEST_F(SimBootLine, PlaysTheBootLoadersAndAdaptersOfTheField) {
    SimProcess sim(Args({"--quiet-header", "--answer", "<%r>\\r\\n", "--answer-pause", "200"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    line.Write(Of("S00600004844521B"));
    EXPECT_TRUE(line.Read(1, 0.3).empty()) << "the header was answered";
    line.Write(Of("S1060000010203F3"));
    // The first half at once, the rest after the pause.
    const auto start = SteadyClock::now();
    EXPECT_EQ(Text(line.Read(10, kReplyWait)), "<S10600000");
    EXPECT_TRUE(line.Read(1, 0.1).empty()) << "no pause within the answer";
    EXPECT_EQ(line.ReadUntil("\r\n", kReplyWait), "10203F3>\r\n");
    EXPECT_GT(std::chrono::duration<double>(SteadyClock::now() - start).count(), 0.19);
    // The termination record still starts the application.
    line.Write(Of("S9030000FC"));
    EXPECT_NE(line.ReadUntil("Application started", kReplyWait).find("Application started"),
              std::string::npos);
}

TEST_F(SimBootLine, AnAdapterHandsOnWhatItReceivedAtItsTicks) {
    SimProcess sim(Args({"--pace", "--answer", ".", "--adapter-latency", "100"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    EXPECT_EQ(RestartReplyBytes(line), sim::kHeaderBytes);
    line.Configure(B115200, true);
    line.ReadUntil(Text(sim::kBootPrompt), kReplyWait);
    // Two records, each answered as it is in, 1.4 ms apart: both answers come at one tick.
    line.Write(Of("S1060000010203F3S1060000010203F3"));
    EXPECT_EQ(Text(line.Read(2, kReplyWait)), "..");
    // A tick falls on a whole multiple of the latency on the steady clock, which both
    // processes share: an answer is never read before the first tick after its record was
    // written. Only a lower bound is asserted, since a loaded machine reads it later.
    const auto seconds = [] {
        return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
    };
    for (int i = 0; i < 3; ++i) {
        const double written = seconds();
        line.Write(Of("S1060000010203F3"));
        EXPECT_EQ(Text(line.Read(1, kReplyWait)), ".");
        const double firstTick = std::ceil(written / 0.1) * 0.1;
        EXPECT_GE(seconds(), firstTick - 0.002) << "handed on before its tick";
    }
}

}  // namespace
}  // namespace vantrel::testing
