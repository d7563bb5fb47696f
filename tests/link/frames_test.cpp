#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "link/link.h"
#include "support/fakes.h"
#include "support/scripted_port.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::BytesOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::HeaderFrame;
using testing::ReferenceCrc;
using testing::SensorReply;
using Piece = testing::ScriptedPort::Piece;

const std::string kNoHeaderData =
    "TIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";
const std::string kHeaderIncorrect = "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!";
const std::string kInvalidOrder = "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!";
const std::string kControlUnitError =
    "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!";
const std::string kNoData =
    "TIMEOUT! \nNO DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";
const std::string kDataIncorrect = "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!";

constexpr int kPort = 1;

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.LinkSettings = {kPort, 4};
        link.OpenPort();
        port.calls.clear();
    }

    // Sends the identify request; the reply arrives as scripted.
    int Identify() {
        link.BuildRequest(CMD_IDENTIFY, 0, 0, 0);
        return link.ExchangeFrames(8);
    }

    Bytes ReplyData(std::size_t count) const {
        return Bytes(link.ReplyFrame.begin() + 8,
                     link.ReplyFrame.begin() + 8 + static_cast<std::ptrdiff_t>(count));
    }

    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{port, vantrel::testing::kNoComLinks, clock, status, events};
};

// ---- requests ----

TEST_F(FramesTest, RequestsWithoutDataOrWithWordCount) {
    struct Case {
        const char* name;
        std::uint8_t command;
        std::uint16_t wordCount;
        std::uint16_t parameter;
        std::uint16_t dataLength;
        Bytes expected;
    };
    const Bytes restartHeader = {0x55, 0xBB, 0xBB, 0x00, 0x00, 0x00, 0xAA};
    Bytes restart = restartHeader;
    restart.push_back(ReferenceCrc(restartHeader, 0, 7));
    const Case cases[] = {
        {"identify", CMD_IDENTIFY, 0, 0, 0, {0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52}},
        {"page read, page 0 at 0x1000",
         CMD_EEPROM_PAGE_READ,
         256,
         0x1000,
         2,
         {0x55, 0xB8, 0x00, 0x10, 0x02, 0x00, 0x57, 0x8F, 0x00, 0x01}},
        {"restart", CMD_RESTART, 0, 0x00BB, 0, restart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.BuildRequest(c.command, c.wordCount, c.parameter, c.dataLength);
        const Bytes sent(
            link.RequestFrame.begin(),
            link.RequestFrame.begin() + static_cast<std::ptrdiff_t>(c.expected.size()));
        EXPECT_EQ(sent, c.expected);
    }
}

TEST_F(FramesTest, PageWriteSends520BytesWithDataCrc) {
    std::vector<std::uint16_t> words(256);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>(0x1234 + 0x0101 * i);
        link.PayloadWords[i] = words[i];
    }
    port.QueueReply(SensorReply(1, 0));

    link.BuildRequest(CMD_EEPROM_PAGE_WRITE, 256, 0x1300, 512);
    ASSERT_EQ(link.ExchangeFrames(520), 1);

    ASSERT_EQ(port.writes.size(), 1u);
    const Bytes& sent = port.writes[0];
    ASSERT_EQ(sent.size(), 520u);
    const Bytes data(sent.begin() + 8, sent.end());
    EXPECT_EQ(data, testing::WordBytes(words));
    EXPECT_THAT(Bytes(sent.begin(), sent.begin() + 6),
                ElementsAre(0x55, 0xB6, 0x00, 0x13, 0x00, 0x02));
    EXPECT_EQ(sent[6], ReferenceCrc(data, 0, data.size()));
    EXPECT_EQ(sent[7], ReferenceCrc(sent, 0, 7));
}

// Word counts and send counts beyond the frame buffer stay inside it.
TEST_F(FramesTest, OversizedRequestStaysInsideRequestFrame) {
    link.ReplyFrame.fill(0xEE);
    link.BuildRequest(CMD_EEPROM_PAGE_WRITE, 1024, 0, 2048);
    EXPECT_THAT(link.ReplyFrame, ::testing::Each(0xEE));

    link.ExchangeFrames(5000);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].size(), kFrameBufferSize);
}

// ---- failures ----

struct FailureCase {
    const char* name;
    std::vector<Piece> reply;
    std::deque<int> comStats;  // what GetComStat gives in the header and data stages
    std::string message;
    bool keepsReplyHeader;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

const Bytes kTenBytes = BytesOf("0123456789");
const Bytes kGoodReply = SensorReply(1, 0, kTenBytes);

std::vector<FailureCase> FailureCases() {
    Bytes wrongStart = {0x54, 0x01, 0, 0, 0, 0, 0xAA, 0};
    wrongStart[7] = ReferenceCrc(wrongStart, 0, 7);
    Bytes lateData = Prefix(kGoodReply, 8);
    return {
        {"no answer", {}, {}, kNoHeaderData, true},
        {"seven header bytes", {{0.1, Prefix(kGoodReply, 7)}}, {}, kNoHeaderData, true},
        {"header after 3.5 s", {{3.5, kGoodReply}}, {}, kNoHeaderData, true},
        {"error condition in header stage", {{0.1, kGoodReply}}, {1}, kNoHeaderData, true},
        {"header CRC wrong",
         {{0.1, WithByte(kGoodReply, 7, static_cast<std::uint8_t>(kGoodReply[7] ^ 0x01))}},
         {},
         kHeaderIncorrect,
         true},
        {"start byte not 0x55", {{0.1, wrongStart}}, {}, kHeaderIncorrect, true},
        {"header announces 1017 bytes",
         {{0.1, HeaderFrame(1, 0, 1017, 0xAA)}},
         {},
         kHeaderIncorrect,
         true},
        {"refused, error code 1", {{0.1, SensorReply(0, 1)}}, {}, kInvalidOrder, false},
        {"refused, error code 2",
         {{0.1, SensorReply(0, 2, kTenBytes)}},
         {},
         kControlUnitError,
         false},
        {"nine of ten data bytes", {{0.1, Prefix(kGoodReply, 17)}}, {}, kNoData, false},
        {"data 3.5 s after header",
         {{0.1, Prefix(kGoodReply, 8)}, {3.6, kTenBytes}},
         {},
         kNoData,
         false},
        {"error condition in data stage", {{0.1, kGoodReply}}, {0, 1}, kNoData, false},
        {"data byte altered", {{0.1, WithByte(kGoodReply, 12, 'X')}}, {}, kDataIncorrect, false},
        {"header data CRC differs",
         {{0.1, HeaderFrame(1, 0, 10, static_cast<std::uint8_t>(kGoodReply[6] ^ 0x80))},
          {0.2, kTenBytes}},
         {},
         kDataIncorrect,
         false},
    };
}

class ExchangeFailureTest : public FramesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailureTest, ReportsMessageAndBlankLine) {
    const FailureCase& c = GetParam();
    const ReplyHeaderRecord earlier{7, 0x0304, 0x0506, 0x08};
    link.ReplyHeader = earlier;
    port.QueueReply(c.reply);
    port.comStatSequence = c.comStats;

    EXPECT_EQ(Identify(), -1);

    EXPECT_EQ(status.text, c.message + "\n\n");
    EXPECT_EQ(link.MessageBuffer, c.message);
    const ReplyHeaderRecord& now = link.ReplyHeader;
    const bool unchanged = now.replyCode == earlier.replyCode &&
                           now.errorCode == earlier.errorCode &&
                           now.dataLength == earlier.dataLength && now.dataCrc == earlier.dataCrc;
    EXPECT_EQ(unchanged, c.keepsReplyHeader);
}

std::string CaseName(const ::testing::TestParamInfo<FailureCase>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, ExchangeFailureTest, ::testing::ValuesIn(FailureCases()),
                         CaseName);

TEST_F(FramesTest, SilenceTakesTheWaitPlusTheReadTimeOut) {
    const double start = clock.now;
    EXPECT_EQ(Identify(), -1);
    const double elapsed = clock.now - start;
    EXPECT_GT(elapsed, 5.0);
    EXPECT_LT(elapsed, 5.01);
}

TEST_F(FramesTest, OversizedHeaderIsRefusedBeforeReadingData) {
    Bytes reply = HeaderFrame(1, 0, 0xFFFF, 0xAA);
    reply.resize(1100, 0x41);
    port.QueueReply(reply, 0.1);

    EXPECT_EQ(Identify(), -1);
    EXPECT_EQ(port.CallsStartingWith("ComRd"), std::vector<std::string>{"ComRd 1 8"});
    EXPECT_THAT(ReplyData(kMaxDataLength), ::testing::Each(0));
}

// ---- accepted replies ----

TEST_F(FramesTest, ExchangeFlushesSendsAndReadsBothStages) {
    port.QueueReply(kGoodReply, 0.1);

    ASSERT_EQ(Identify(), 1);

    EXPECT_THAT(port.calls, ElementsAre("FlushInQ 1", "FlushOutQ 1", "ComWrt 1 8", "GetComStat 1",
                                        "ComRd 1 8", "GetComStat 1", "ComRd 1 10"));
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(link.ReplyHeader.replyCode, 1);
    EXPECT_EQ(link.ReplyHeader.dataLength, 10);
    EXPECT_EQ(link.ReplyHeader.dataCrc, kGoodReply[6]);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, RefusalWithOtherErrorCodeGoesOnToData) {
    port.QueueReply(SensorReply(0, 3, kTenBytes), 0.1);

    EXPECT_EQ(Identify(), 1);
    EXPECT_EQ(link.ReplyHeader.errorCode, 3);
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, HeaderInPiecesWithinTheWait) {
    port.QueueReply({{0.5, Prefix(kGoodReply, 3)},
                     {1.5, Bytes(kGoodReply.begin() + 3, kGoodReply.begin() + 6)},
                     {2.9, Bytes(kGoodReply.begin() + 6, kGoodReply.end())}});

    EXPECT_EQ(Identify(), 1);
    EXPECT_EQ(ReplyData(10), kTenBytes);
}

// A reply carried byte by byte at the line rate is waited for in a few passes, not one a
// byte; one that stops midway is still taken in when the rest comes.
TEST_F(FramesTest, AFlowingReplyIsAwaitedInAFewPasses) {
    constexpr double kCharacterSeconds = 10.0 / 115200.0;
    struct Case {
        const char* name;
        double stallAfterFour;
    };
    for (const Case& row : {Case{"flowing", 0.0}, Case{"stalled midway", 1.0}}) {
        SCOPED_TRACE(row.name);
        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < kGoodReply.size(); ++i) {
            const double stall = i >= 4 ? row.stallAfterFour : 0.0;
            pieces.push_back({0.01 + stall + kCharacterSeconds * static_cast<double>(i + 1),
                              {kGoodReply[i]}});
        }
        port.QueueReply(pieces);
        events.clock = &clock;
        events.waits = 0;

        ASSERT_EQ(Identify(), 1);
        EXPECT_EQ(ReplyData(10), kTenBytes);
        EXPECT_LE(events.waits, 7) << "of " << kGoodReply.size() << " bytes";
    }
}

TEST_F(FramesTest, DataWaitCountsAfreshFromItsOwnStart) {
    port.QueueReply({{2.5, Prefix(kGoodReply, 8)}, {5.4, kTenBytes}});

    EXPECT_EQ(Identify(), 1);
}

TEST_F(FramesTest, BytesArrivingInThePassWhenTimeRunsOutCount) {
    const double start = clock.now;
    bool sent = false;
    events.onEvents = [&] {
        if (!sent && clock.now - start > 3.0) {
            port.ArriveAt(clock.now, kGoodReply);
            sent = true;
        }
    };

    EXPECT_EQ(Identify(), 1);
    EXPECT_TRUE(sent);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, SurplusBytesAreDiscardedByTheNextExchange) {
    Bytes withSurplus = kGoodReply;
    withSurplus.insert(withSurplus.end(), {0x55, 0x01, 0x02, 0x03, 0x04});
    port.QueueReply(withSurplus, 0.1);
    ASSERT_EQ(Identify(), 1);
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(port.QueuedInput(), 5u);

    const Bytes other = BytesOf("abc");
    port.QueueReply(SensorReply(1, 0, other), 0.1);
    ASSERT_EQ(Identify(), 1);
    EXPECT_EQ(ReplyData(4), (Bytes{'a', 'b', 'c', 0}));
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, DataLengthZeroEndsAfterHeaderWithZeroedData) {
    port.QueueReply(kGoodReply, 0.1);
    ASSERT_EQ(Identify(), 1);

    port.QueueReply(SensorReply(1, 0), 0.1);
    port.calls.clear();
    ASSERT_EQ(Identify(), 1);

    EXPECT_EQ(link.ReplyHeader.dataLength, 0);
    EXPECT_EQ(port.CallsStartingWith("ComRd"), std::vector<std::string>{"ComRd 1 8"});
    EXPECT_THAT(ReplyData(kMaxDataLength), ::testing::Each(0));
}

TEST_F(FramesTest, FullDataArea) {
    Bytes data(kMaxDataLength);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    port.QueueReply(SensorReply(1, 0, data), 0.1);

    EXPECT_EQ(Identify(), 1);
    EXPECT_EQ(ReplyData(kMaxDataLength), data);
}

// ---- helpers of the exchange ----

TEST_F(FramesTest, TakeReceivedWordsIsLittleEndianAndStaysInsideReplyFrame) {
    std::vector<std::uint16_t> words(256);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>(0xA000 + i);
    }
    port.QueueReply(SensorReply(1, 0, testing::WordBytes(words)), 0.1);
    ASSERT_EQ(Identify(), 1);

    link.TakeReceivedWords(256);
    EXPECT_THAT(
        std::vector<std::uint16_t>(link.PayloadWords.begin(), link.PayloadWords.begin() + 256),
        ElementsAreArray(words));

    link.PayloadWords.fill(0xBEEF);
    link.TakeReceivedWords(1024);
    EXPECT_EQ(link.PayloadWords[507], 0);
    EXPECT_EQ(link.PayloadWords[508], 0xBEEF);
}

TEST_F(FramesTest, PutMessageKeeps255Characters) {
    link.PutMessage(std::string(300, 'M'));
    EXPECT_EQ(link.MessageBuffer, std::string(255, 'M'));
    link.PutMessage("SHORT");
    EXPECT_EQ(link.MessageBuffer, "SHORT");
}

}  // namespace
}  // namespace vantrel
