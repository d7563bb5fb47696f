/*
 * Drives the link's request and reply exchange through a scripted port and a fake clock, down to
 * exact bytes, port calls and message texts. An exchange discards old input, writes one request,
 * waits for an eight-byte header and, when that announces data, waits again for the data. Tests
 * queue a reply as bytes with arrival times, call the link, then look at the port's writes and
 * calls, the status text and the words read. A failed read has to report its message and leave the
 * caller's words as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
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

// These are compared byte for byte, blanks before the line ends included. The two line ends that
// close a report are added by the link and so are not part of the constants.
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
        // Select has to come before OpenPort, which is given no port of its own. The calls made
        // while opening are cleared so that the tests' call lists hold the exchange alone, and the
        // words are filled with a marker that a failed read has to leave in place.
        link.Select(vantrel::testing::TestComPort(kPort), 4);
        link.OpenPort();
        port.calls.clear();
        words.assign(kReplyWords, kUntouched);
    }

    // Reads a page of as many words as the scripted good reply carries into words.
    bool Read() { return link.ReadPage(0x1000, words); }

    // The first count bytes of the data the last read took.
    Bytes ReplyData(std::size_t count) const {
        // Turns words back into bytes, low byte first: 0x3130 gives 30 31, the characters 0 and 1.
        // A count beyond twice the number of words would be padded with zeros, not refused.
        Bytes data;
        for (const std::uint16_t word : words) {
            data.push_back(static_cast<std::uint8_t>(word & 0xFF));
            data.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        data.resize(count);
        return data;
    }

    static constexpr std::uint16_t kUntouched = 0xBEEF;
    static constexpr std::size_t kReplyWords = 5;  // the ten data bytes of kGoodReply
    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{port, clock, status, events};
    std::vector<std::uint16_t> words;
};

// ---- requests ----

// Unanswered, so that each request is all that goes out.
TEST_F(FramesTest, RequestsWithoutDataOrWithWordCount) {
    struct Case {
        const char* name;
        std::function<bool()> send;
        Bytes expected;
    };
    const Bytes restartHeader = {0x55, 0xBB, 0xBB, 0x00, 0x00, 0x00, 0xAA};
    Bytes restart = restartHeader;
    restart.push_back(ReferenceCrc(restartHeader, 0, 7));
    std::vector<std::uint16_t> page(256);
    const Case cases[] = {
        {"identify",
         [&] { return link.Identify().has_value(); },
         {0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52}},
        {"page read, page 0 at 0x1000",
         [&] { return link.ReadPage(0x1000, page); },
         {0x55, 0xB8, 0x00, 0x10, 0x02, 0x00, 0x57, 0x8F, 0x00, 0x01}},
        {"restart", [&] { return link.Restart(); }, restart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        // No reply is queued, so the call fails by time out; the request it sent is what counts.
        EXPECT_FALSE(c.send());
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], c.expected);
    }
}

TEST_F(FramesTest, PageWritePreparesThenSends520BytesWithDataCrc) {
    std::vector<std::uint16_t> page(256);
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Neighbouring words differ in both bytes, 0x1234 then 0x1335, so swapped bytes or shifted
        // words show. The last sum, 0x11233, is cut to 0x1233 by the cast.
        page[i] = static_cast<std::uint16_t>(0x1234 + 0x0101 * i);
    }
    // One acceptance for the prepare request and one for the page data: if the first is refused,
    // WritePage sends no second request.
    port.QueueReply(SensorReply(1, 0));
    port.QueueReply(SensorReply(1, 0));

    ASSERT_TRUE(link.WritePage(0x1300, page));

    ASSERT_EQ(port.writes.size(), 2u);
    const Bytes prepareHeader = {0x55, 0xB4, 0x00, 0x13, 0x00, 0x00, 0xAA};
    Bytes prepare = prepareHeader;
    prepare.push_back(ReferenceCrc(prepareHeader, 0, 7));
    EXPECT_EQ(port.writes[0], prepare);
    const Bytes& sent = port.writes[1];
    ASSERT_EQ(sent.size(), 520u);
    const Bytes data(sent.begin() + 8, sent.end());
    EXPECT_EQ(data, testing::WordBytes(page));
    EXPECT_THAT(Bytes(sent.begin(), sent.begin() + 6),
                ElementsAre(0x55, 0xB6, 0x00, 0x13, 0x00, 0x02));
    EXPECT_EQ(sent[6], ReferenceCrc(data, 0, data.size()));
    EXPECT_EQ(sent[7], ReferenceCrc(sent, 0, 7));
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, PageWriteTellsWhichRequestWasRefused) {
    const std::vector<std::uint16_t> page(256, 0x0102);
    struct Case {
        const char* name;
        std::vector<Bytes> replies;
        std::size_t writes;
        PageWriteStep failedStep;
    };
    const Case cases[] = {
        {"prepare refused", {SensorReply(0, 1)}, 1, PageWriteStep::kPrepare},
        {"write refused", {SensorReply(1, 0), SensorReply(0, 1)}, 2, PageWriteStep::kWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        status.text.clear();
        for (const Bytes& reply : c.replies) port.QueueReply(reply);
        // Starts as the wrong answer, so the check below fails if WritePage does not set it.
        PageWriteStep failedStep = c.failedStep == PageWriteStep::kPrepare
                                       ? PageWriteStep::kWrite
                                       : PageWriteStep::kPrepare;

        EXPECT_FALSE(link.WritePage(0x1300, page, &failedStep));

        EXPECT_EQ(failedStep, c.failedStep);
        EXPECT_EQ(port.writes.size(), c.writes);
        EXPECT_EQ(status.text, kInvalidOrder + "\n\n");
    }
}

// Word counts and send counts beyond the frame buffer stay inside it.
TEST_F(FramesTest, OversizedRequestStaysInsideRequestFrame) {
    const std::vector<std::uint16_t> oversized(1024, 0x4242);
    // Answers the prepare request alone. The write then goes unanswered, but its bytes are already
    // out, cut from 8 + 2048 to the size of the frame buffer.
    port.QueueReply(SensorReply(1, 0));
    link.WritePage(0, oversized);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].size(), kFrameBufferSize);
}

// ---- failures ----

struct FailureCase {
    const char* name;
    std::vector<Piece> reply;
    std::deque<int> comStats;  // what LineStatus gives in the header and data stages
    std::string message;
};

// googletest finds this through the argument's type, so it has to stay in FailureCase's namespace.
// Without it a failing case is not shown by its name.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

const Bytes kTenBytes = BytesOf("0123456789");
// Eighteen bytes: the header at 0 to 7, with its own CRC at 7, and the data at 8 to 17. It is
// built from kTenBytes during static initialisation and so has to be defined after it.
const Bytes kGoodReply = SensorReply(1, 0, kTenBytes);

std::vector<FailureCase> FailureCases() {
    Bytes wrongStart = {0x54, 0x01, 0, 0, 0, 0, 0xAA, 0};
    wrongStart[7] = ReferenceCrc(wrongStart, 0, 7);
    Bytes lateData = Prefix(kGoodReply, 8);
    // Piece times are in seconds from the request, and each stage waits about three: a header at
    // 3.5 is too late, and so is data at 3.6 after a header at 0.1. A prefix of 17 leaves nine
    // data bytes, and index 12 is the data character 4. The status list {1} is an error in the
    // header stage, {0, 1} one in the data stage.
    return {
        {"no answer", {}, {}, kNoHeaderData},
        {"seven header bytes", {{0.1, Prefix(kGoodReply, 7)}}, {}, kNoHeaderData},
        {"header after 3.5 s", {{3.5, kGoodReply}}, {}, kNoHeaderData},
        {"error condition in header stage", {{0.1, kGoodReply}}, {1}, kNoHeaderData},
        {"header CRC wrong",
         {{0.1, WithByte(kGoodReply, 7, static_cast<std::uint8_t>(kGoodReply[7] ^ 0x01))}},
         {},
         kHeaderIncorrect},
        {"start byte not 0x55", {{0.1, wrongStart}}, {}, kHeaderIncorrect},
        {"header announces 1017 bytes",
         {{0.1, HeaderFrame(1, 0, 1017, 0xAA)}},
         {},
         kHeaderIncorrect},
        {"refused, error code 1", {{0.1, SensorReply(0, 1)}}, {}, kInvalidOrder},
        {"refused, error code 2", {{0.1, SensorReply(0, 2, kTenBytes)}}, {}, kControlUnitError},
        {"nine of ten data bytes", {{0.1, Prefix(kGoodReply, 17)}}, {}, kNoData},
        {"data 3.5 s after header", {{0.1, Prefix(kGoodReply, 8)}, {3.6, kTenBytes}}, {}, kNoData},
        {"error condition in data stage", {{0.1, kGoodReply}}, {0, 1}, kNoData},
        {"data byte altered", {{0.1, WithByte(kGoodReply, 12, 'X')}}, {}, kDataIncorrect},
        {"header data CRC differs",
         {{0.1, HeaderFrame(1, 0, 10, static_cast<std::uint8_t>(kGoodReply[6] ^ 0x80))},
          {0.2, kTenBytes}},
         {},
         kDataIncorrect},
    };
}

class ExchangeFailureTest : public FramesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailureTest, ReportsMessageAndBlankLine) {
    const FailureCase& c = GetParam();
    port.QueueReply(c.reply);
    port.comStatSequence = c.comStats;

    EXPECT_FALSE(Read());

    EXPECT_EQ(status.text, c.message + "\n\n");
    // No part of a failed reply may reach the caller's words, not even data that came in full but
    // with a wrong CRC.
    EXPECT_THAT(words, ::testing::Each(kUntouched));
}

// googletest wants case names of letters, digits and underscores, each of them unique, so the row
// "header after 3.5 s" becomes header_after_3_5_s. Two rows that differ in punctuation alone would
// collide.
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
    EXPECT_FALSE(Read());
    const double elapsed = clock.now - start;
    EXPECT_GT(elapsed, 5.0);
    EXPECT_LT(elapsed, 5.01);
}

TEST_F(FramesTest, OversizedHeaderIsRefusedBeforeReadingData) {
    // The header is well formed apart from its length, which would overrun the frame buffer if it
    // were believed. There are 1092 filler bytes waiting behind it, so the single eight-byte read
    // shows that the link stopped at the header.
    Bytes reply = HeaderFrame(1, 0, 0xFFFF, 0xAA);
    reply.resize(1100, 0x41);
    port.QueueReply(reply, 0.1);

    EXPECT_FALSE(Read());
    EXPECT_EQ(port.CallsStartingWith("Read"), std::vector<std::string>{"Read 1 8"});
    EXPECT_THAT(words, ::testing::Each(kUntouched));
}

// ---- accepted replies ----

TEST_F(FramesTest, ExchangeFlushesSendsAndReadsBothStages) {
    port.QueueReply(kGoodReply, 0.1);

    ASSERT_TRUE(Read());

    // The discards come before the write, as a later one could drop the reply. "Write 1 10" is
    // port 1 and ten bytes, the header and a two-byte word count; "Read 1 10" is the ten data
    // bytes.
    EXPECT_THAT(port.calls, ElementsAre("DiscardInput 1", "DiscardOutput 1", "Write 1 10",
                                        "LineStatus 1", "Read 1 8", "LineStatus 1", "Read 1 10"));
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, RefusalWithOtherErrorCodeGoesOnToData) {
    // Error codes 1 and 2 end the exchange with a message; with code 3 the data is still read and
    // the call succeeds, although the reply code is 0.
    port.QueueReply(SensorReply(0, 3, kTenBytes), 0.1);

    EXPECT_TRUE(Read());
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, HeaderInPiecesWithinTheWait) {
    port.QueueReply({{0.5, Prefix(kGoodReply, 3)},
                     {1.5, Bytes(kGoodReply.begin() + 3, kGoodReply.begin() + 6)},
                     {2.9, Bytes(kGoodReply.begin() + 6, kGoodReply.end())}});

    EXPECT_TRUE(Read());
    EXPECT_EQ(ReplyData(10), kTenBytes);
}

// A reply carried byte by byte at the line rate is waited for in a few passes, not one a
// byte; one that stops midway is still taken in when the rest comes.
TEST_F(FramesTest, AFlowingReplyIsAwaitedInAFewPasses) {
    // Ten bit times at 115200 baud, about 87 microseconds, so the eighteen bytes flow in within
    // some 1.6 milliseconds.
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

        ASSERT_TRUE(Read());
        EXPECT_EQ(ReplyData(10), kTenBytes);
        EXPECT_LE(events.waits, 7) << "of " << kGoodReply.size() << " bytes";
    }
}

TEST_F(FramesTest, DataWaitCountsAfreshFromItsOwnStart) {
    // The data comes 2.9 s after the header but 5.4 s after the request, so one limit over both
    // stages would fail here.
    port.QueueReply({{2.5, Prefix(kGoodReply, 8)}, {5.4, kTenBytes}});

    EXPECT_TRUE(Read());
}

TEST_F(FramesTest, BytesArrivingInThePassWhenTimeRunsOutCount) {
    const double start = clock.now;
    bool sent = false;
    // Delivers the reply inside a pass that begins after the three seconds are gone. The wait has
    // to look at the input once more after the events have run, or this reply would be lost.
    events.onEvents = [&] {
        if (!sent && clock.now - start > 3.0) {
            port.ArriveAt(clock.now, kGoodReply);
            sent = true;
        }
    };

    EXPECT_TRUE(Read());
    EXPECT_TRUE(sent);
    EXPECT_EQ(status.text, "");
}

TEST_F(FramesTest, SurplusBytesAreDiscardedByTheNextExchange) {
    Bytes withSurplus = kGoodReply;
    // The surplus starts with 0x55 like a header and would be read as the start of the next reply
    // if the next exchange did not discard it before writing.
    withSurplus.insert(withSurplus.end(), {0x55, 0x01, 0x02, 0x03, 0x04});
    port.QueueReply(withSurplus, 0.1);
    ASSERT_TRUE(Read());
    EXPECT_EQ(ReplyData(10), kTenBytes);
    EXPECT_EQ(port.QueuedInput(), 5u);

    const Bytes other = BytesOf("abcdefghij");
    port.QueueReply(SensorReply(1, 0, other), 0.1);
    ASSERT_TRUE(Read());
    EXPECT_EQ(ReplyData(10), other);
    EXPECT_EQ(status.text, "");
}

// A page read whose data frame holds fewer words than asked for fails as an incorrect data
// frame and takes none of them: zeros for the missing words would pass for EEPROM content.
// So does one that holds more: it is not the page.
TEST_F(FramesTest, APageReadWithOtherThanTheWordsAskedTakesNone) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> reads;
    };
    // A reply of length 0 gets no second read. The length announced is the length sent in each
    // row, so it is the number of words that fails them; nine bytes are four words and a stray
    // byte.
    const Case cases[] = {
        {"no data frame", {}, {"Read 1 8"}},
        {"nine of ten bytes, announced so", Prefix(kTenBytes, 9), {"Read 1 8", "Read 1 9"}},
        {"four of five words", Prefix(kTenBytes, 8), {"Read 1 8", "Read 1 8"}},
        {"six words for five", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {"Read 1 8", "Read 1 12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.text.clear();
        port.calls.clear();
        port.QueueReply(SensorReply(1, 0, c.data), 0.1);
        EXPECT_FALSE(Read());
        EXPECT_EQ(port.CallsStartingWith("Read"), c.reads);
        EXPECT_EQ(status.text, kDataIncorrect + "\n\n");
        EXPECT_THAT(words, ::testing::Each(kUntouched));
    }
}

TEST_F(FramesTest, FullDataArea) {
    Bytes data(kMaxDataLength);
    // The low byte of i * 7 + 1 runs through all 256 values before it repeats, so data taken from
    // a slightly wrong position shows.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    port.QueueReply(SensorReply(1, 0, data), 0.1);
    words.assign(kMaxDataLength / 2, kUntouched);

    EXPECT_TRUE(Read());
    EXPECT_EQ(ReplyData(kMaxDataLength), data);
}

// ---- page words and messages ----

TEST_F(FramesTest, ReadPageIsLittleEndianAndStaysInsideTheDataArea) {
    std::vector<std::uint16_t> sent(256);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint16_t>(0xA000 + i);
    }
    const Bytes reply = SensorReply(1, 0, testing::WordBytes(sent));
    port.QueueReply(reply, 0.1);
    std::vector<std::uint16_t> page(256);
    ASSERT_TRUE(link.ReadPage(0x1000, page));
    EXPECT_THAT(page, ElementsAreArray(sent));

    // More words than a data frame can hold never come: nothing is taken.
    port.QueueReply(reply, 0.1);
    std::vector<std::uint16_t> oversized(1024, kUntouched);
    ASSERT_FALSE(link.ReadPage(0x1000, oversized));
    EXPECT_THAT(oversized, ::testing::Each(kUntouched));
}

TEST_F(FramesTest, MessagesKeep255Characters) {
    EXPECT_EQ(ShownMessage(std::string(300, 'M')), std::string(255, 'M'));
    EXPECT_EQ(ShownMessage("SHORT"), "SHORT");

    link.ReportFailure(std::string(300, 'M'));
    // The limit is on the message itself; the two line ends come on top, 257 characters in all.
    EXPECT_EQ(status.text, std::string(255, 'M') + "\n\n");
}

}  // namespace
}  // namespace vantrel
