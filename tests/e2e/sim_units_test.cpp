// The simulator's own pieces: its frame code must agree with the protocol byte for byte,
// or it cannot cross-check the tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "control_unit.h"
#include "crc8.h"
#include "faults.h"
#include "options.h"
#include "sim_process.h"
#include "wire.h"

namespace vantrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A string_view carries its length, so a NUL inside the text is copied too when the view is built
// with an explicit size.
Bytes Of(std::string_view text) { return {text.begin(), text.end()}; }

// Without input the start value comes back unchanged, which is why a frame without data carries
// 0xAA as its data checksum below. A block followed by its own checksum gives 0; the fault tests
// use this to tell a good header from a damaged one.
TEST(SimCrc, MatchesTheReferenceValues) {
    EXPECT_EQ(Crc8({}), 0xAA);
    EXPECT_EQ(Crc8(Of("123456789")), 0x6D);
    EXPECT_EQ(Crc8(Of("abc")), 0xDE);
    const Bytes one{0x01};
    // With start value 0 the lookup index is 0x00 ^ 0x01 = 1, so the result is the table entry
    // itself.
    EXPECT_EQ(Crc8(one, 0x00), 0x5E);  // table entry 1
    Bytes block = Of("any block");
    block.push_back(Crc8(block));
    EXPECT_EQ(Crc8(block), 0x00);
}

// A header has eight bytes: start byte, command, parameter, data length, data checksum and header
// checksum, with the two-byte fields low byte first. The page read shows it: 0x1000 becomes 00 10,
// the length 2 becomes 02 00, 0x57 covers the two data bytes and 0x8F the seven header bytes
// before it.
TEST(SimWire, EncodesTheKnownRequests) {
    EXPECT_EQ(EncodeRequest(kIdentify, 0, {}),
              (Bytes{0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52}));
    const Bytes wordCount{0x00, 0x01};
    EXPECT_EQ(EncodeRequest(kPageRead, 0x1000, wordCount),
              (Bytes{0x55, 0xB8, 0x00, 0x10, 0x02, 0x00, 0x57, 0x8F, 0x00, 0x01}));
}

TEST(SimWire, ReaderResynchronisesAndCutsRequests) {
    RequestReader reader;
    // The last garbage byte is a start byte directly before the real one. The reader may therefore
    // drop only one byte when a header does not check out; dropping eight would swallow the
    // request behind it.
    Bytes stream{0x00, 0x55, 0x13, 0x55};  // garbage, including start bytes without a header
    const Bytes read = EncodeRequest(kPageRead, 0x1100, Bytes{0x00, 0x01});
    stream.insert(stream.end(), read.begin(), read.end());
    const Bytes ident = EncodeRequest(kIdentify, 0, {});

    // Seven bytes are the four of garbage and three of the real header, so no request can be
    // complete yet.
    reader.Feed(std::span(stream).first(7));
    EXPECT_FALSE(reader.Next());
    reader.Feed(std::span(stream).subspan(7));
    reader.Feed(ident);

    const auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->command, kPageRead);
    EXPECT_EQ(first->parameter, 0x1100);
    EXPECT_EQ(first->data, (Bytes{0x00, 0x01}));
    EXPECT_EQ(first->status, RequestStatus::kOk);
    EXPECT_EQ(reader.SkippedBytes(), 4U);
    const auto second = reader.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->command, kIdentify);
    EXPECT_FALSE(reader.Next());
    EXPECT_FALSE(reader.HasPartial());
}

TEST(SimWire, ReaderFlagsBadDataAndOverlongRequests) {
    RequestReader reader;
    Bytes write = EncodeRequest(kPageWrite, 0x1000, Bytes(512, 0x11));
    // Byte 100 lies behind the eight header bytes, so the header and its length stay valid. The
    // reader can still cut the whole request and report it with a status instead of hunting for a
    // new start.
    write[100] ^= 0x01;
    reader.Feed(write);
    const auto bad = reader.Next();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, RequestStatus::kBadDataCrc);

    // Only the header is fed, with none of the 1017 bytes it announces. The reader has to report
    // it at once and keep nothing back, or it would wait for data that never comes.
    const Header tooLong = EncodeHeader(kIdentify, 0, 1017, kCrcStart);
    reader.Feed(tooLong);
    const auto overlong = reader.Next();
    ASSERT_TRUE(overlong);
    EXPECT_EQ(overlong->status, RequestStatus::kTooLong);
    EXPECT_FALSE(reader.HasPartial());
}

class SimControlUnit : public ::testing::Test {
protected:
    // Hands a request straight to the unit, past the reader. The status keeps its default, so a
    // test that wants a damaged request builds it itself.
    ControlUnit::Outcome Send(std::uint8_t command, std::uint16_t parameter, Bytes data = {}) {
        Request request;
        request.command = command;
        request.parameter = parameter;
        // The length must be taken before the next line moves the data away.
        request.declaredLength = static_cast<std::uint16_t>(data.size());
        request.data = std::move(data);
        return unit.Handle(request);
    }

    // Must stay above unit: members are initialised in the order they are declared, and unit's
    // initialiser uses it. Each test gets a new fixture, so no page or preparation carries over.
    Eeprom eeprom{16, ""};
    // The explicit length of 7 keeps the NUL and the text behind it; a plain literal would end
    // after two characters.
    ControlUnit unit{std::string("ID\0TAIL", 7), eeprom};
};

TEST_F(SimControlUnit, IdentifiesWithTheWholeText) {
    const auto outcome = Send(kIdentify, 0);
    EXPECT_EQ(outcome.reply.replyCode, 1);
    EXPECT_EQ(outcome.reply.data, Of(std::string_view("ID\0TAIL", 7)));
}

TEST_F(SimControlUnit, AcceptsOnlyPageAddressesOfItsEeprom) {
    struct Case {
        std::uint16_t address;
        bool accepted;
    };
    // Sixteen pages start at 0x1000 and lie 0x100 apart, so the last is 0x1000 + 15 * 0x100 =
    // 0x1F00. The refused ones lie just below, just above, inside a page, and far outside the
    // range.
    const Case cases[] = {{0x1000, true},  {0x1F00, true},  {0x0F00, false},
                          {0x2000, false}, {0x1080, false}, {0x4000, false}};
    for (const auto& c : cases) {
        // The data is the word count, low byte first: 0x0100 = 256 words, one whole page of 512
        // bytes.
        const auto outcome = Send(kPageRead, c.address, {0x00, 0x01});
        EXPECT_EQ(outcome.reply.replyCode != 0, c.accepted) << std::hex << c.address;
        if (!c.accepted) {
            EXPECT_EQ(outcome.reply.errorCode, kErrorInvalidOrder);
        }
    }
}

TEST_F(SimControlUnit, ReadsFreshPagesWordByWord) {
    const auto outcome = Send(kPageRead, 0x1300, {0x00, 0x01});
    ASSERT_EQ(outcome.reply.data.size(), 512U);
    EXPECT_EQ(outcome.reply.data[0], 0x00);  // word 0 of page 3 is 0x0300, low byte first
    EXPECT_EQ(outcome.reply.data[1], 0x03);
    // Bytes 510 and 511 hold word 255, which is 0x0300 + 255 = 0x03FF.
    EXPECT_EQ(outcome.reply.data[510], 0xFF);
    EXPECT_EQ(outcome.reply.data[511], 0x03);
}

// A preparation counts for its own page only: preparing 0x1100 does not open 0x1200. The final
// read shows that the accepted write really reached the EEPROM.
TEST_F(SimControlUnit, WritesAPageOnlyAfterItWasPrepared) {
    const Bytes page(512, 0xA5);
    EXPECT_EQ(Send(kPageWrite, 0x1200, page).reply.errorCode, kErrorInvalidOrder);
    EXPECT_EQ(Send(kPagePrepare, 0x1100).reply.replyCode, 1);
    EXPECT_EQ(Send(kPageWrite, 0x1200, page).reply.errorCode, kErrorInvalidOrder);
    EXPECT_EQ(Send(kPagePrepare, 0x1200).reply.replyCode, 1);
    // Two bytes short of a page, so it is refused although the page is prepared. Preparing again
    // before the good write leaves open whether the refused one used up the preparation.
    EXPECT_EQ(Send(kPageWrite, 0x1200, Bytes(510, 0)).reply.errorCode, kErrorInvalidOrder);
    EXPECT_EQ(Send(kPagePrepare, 0x1200).reply.replyCode, 1);
    EXPECT_EQ(Send(kPageWrite, 0x1200, page).reply.replyCode, 1);
    EXPECT_EQ(Send(kPageRead, 0x1200, {0x00, 0x01}).reply.data, page);
}

// Handle only reports the restart in its outcome; acting on it is left to the caller. The accepted
// restart carries no data in its reply.
TEST_F(SimControlUnit, RestartsOnlyWithItsParameter) {
    EXPECT_FALSE(Send(kRestart, 0x0000).restart);
    const auto outcome = Send(kRestart, kRestartParameter);
    EXPECT_TRUE(outcome.restart);
    EXPECT_TRUE(outcome.reply.data.empty());
}

TEST_F(SimControlUnit, RefusesUnknownCommandsAndDamagedRequests) {
    EXPECT_EQ(Send(0x42, 0).reply.errorCode, kErrorInvalidOrder);
    // Only the status is set. The error differs from the one for an unknown command, so a caller
    // can tell a damaged transfer from a wrong order.
    Request damaged;
    damaged.status = RequestStatus::kBadDataCrc;
    EXPECT_EQ(unit.Handle(damaged).reply.errorCode, kErrorCommunication);
}

TEST(SimEeprom, KeepsWrittenPagesInItsFile) {
    vantrel::testing::ScratchDirectory scratch;
    const std::string file = scratch.File("eeprom.bin");
    std::string error;
    {
        // The inner block ends this object before the file is loaded again, so the second one can
        // know the page only from the file. Load also has to succeed here, where nothing has
        // written the file yet.
        Eeprom eeprom(64, file);
        ASSERT_TRUE(eeprom.Load(error));
        // Page 63 at 0x7F00, with pages 0x100 apart, puts page 0 at 0x4000; the address range thus
        // depends on the page count.
        EXPECT_EQ(eeprom.PageAt(0x7F00), 63U);
        ASSERT_TRUE(eeprom.Store(63, Bytes(512, 0x5A), error)) << error;
    }
    // The file holds the whole image, although only one page was stored.
    EXPECT_EQ(std::filesystem::file_size(file), 64U * 512U);
    Eeprom reloaded(64, file);
    ASSERT_TRUE(reloaded.Load(error));
    EXPECT_EQ(reloaded.Page(63)[0], 0x5A);
    // An untouched page keeps its fresh pattern through the file: word 0 of page 62 is 0x3E00, and
    // its high byte is 62.
    EXPECT_EQ(reloaded.Page(62)[1], 62);

    // A file of 64 pages does not fit an EEPROM of 16, and Load refuses it instead of taking a
    // part.
    Eeprom smaller(16, file);
    EXPECT_FALSE(smaller.Load(error));
}

// One row per fault: what the line carries instead of the plain reply.
TEST(SimFaults, ShapeTheReplyAsNamed) {
    // Five data bytes behind eight header bytes make the 13 that the sizes below are measured
    // against.
    const Reply plain{1, 0, Of("IDENT")};
    const auto header = [](const Bytes& line) { return Bytes(line.begin(), line.begin() + 8); };
    // Joins the segments and drops their pauses, so a fault that changes only the timing gives the
    // same bytes as the plain reply.
    const auto line = [&](std::string_view text) {
        std::string error;
        const auto fault = ParseFault(text, error);
        EXPECT_TRUE(fault) << error;
        const std::vector<Fault> active{*fault};
        Bytes bytes;
        for (const auto& segment : ShapeReply(plain, active, milliseconds(100))) {
            bytes.insert(bytes.end(), segment.bytes.begin(), segment.bytes.end());
        }
        return bytes;
    };

    // A delay of zero stands in for no fault, since the helper needs one to parse.
    const Bytes normal = line("delay=0");
    ASSERT_EQ(normal.size(), 13U);
    EXPECT_EQ(Crc8(header(normal)), 0);

    EXPECT_TRUE(line("silence").empty());
    // A refusal is a bare header: byte 1, the reply code, is 0 and byte 2 carries the error code.
    // The refuse-other reply differs in that it keeps its data.
    const Bytes order = line("refuse-order");
    const Header refusal = EncodeHeader(0, 1, 0, kCrcStart);
    EXPECT_EQ(order, Bytes(refusal.begin(), refusal.end()));
    EXPECT_EQ(line("refuse-comm")[2], 2);
    const Bytes other = line("refuse-other");
    EXPECT_EQ(other[1], 0);
    EXPECT_EQ(other[2], 3);
    EXPECT_EQ(other.size(), 13U);
    EXPECT_NE(Crc8(header(line("bad-header-crc"))), 0);
    const Bytes start = line("bad-start-byte");
    EXPECT_NE(start[0], kStartByte);
    // The header checksum is made over the wrong start byte, so the start byte is the only thing a
    // receiver can object to.
    EXPECT_EQ(Crc8(header(start)), 0);
    EXPECT_EQ(line("short-data").size(), 8U + 2U);
    const Bytes altered = line("bad-data-crc");
    EXPECT_EQ(altered.size(), 13U);
    // Byte 6 is the data checksum in the header; it must not match the data that follows.
    EXPECT_NE(Crc8(std::span(altered).subspan(8)), altered[6]);
    EXPECT_EQ(line("split-header"), normal);
    EXPECT_EQ(line("surplus").size(), 13U + kSurplusBytes);
    const Bytes huge = line("huge-length");
    // Bytes 4 and 5 are the length field. The line really sends as many bytes as it announces, so
    // the length is excessive but not false.
    EXPECT_EQ(ReadLe16(huge, 4), kHugeLength);
    EXPECT_EQ(huge.size(), 8U + kHugeLength);
}

TEST(SimFaults, SplitAndDelayPauseTheLine) {
    // The number 0 makes a fault apply to every request. The delay comes before the first piece,
    // and the pause given to ShapeReply comes between the pieces of the eight-byte header.
    const std::vector<Fault> active{{FaultKind::kSplitHeader, 0, 0}, {FaultKind::kDelay, 0, 250}};
    const auto segments = ShapeReply(Reply{}, active, milliseconds(400));
    ASSERT_EQ(segments.size(), 3U);
    EXPECT_EQ(segments[0].pauseBefore, milliseconds(250));
    EXPECT_EQ(segments[1].pauseBefore, milliseconds(400));
    EXPECT_EQ(segments[2].pauseBefore, milliseconds(400));
    EXPECT_EQ(segments[0].bytes.size() + segments[1].bytes.size() + segments[2].bytes.size(), 8U);
}

TEST(SimFaults, ApplyToTheNumberedRequestOrToEvery) {
    std::string error;
    // Frames and records are looked up apart. Frame 1 gets only surplus, frame 2 gets silence and
    // surplus, and xoff shows up only for record 1.
    const FaultPlan plan({*ParseFault("silence@2", error), *ParseFault("surplus", error),
                          *ParseFault("xoff@1", error)});
    EXPECT_EQ(plan.ForFrame(1).size(), 1U);
    EXPECT_EQ(plan.ForFrame(2).size(), 2U);
    EXPECT_EQ(plan.ForRecord(1).size(), 1U);
    EXPECT_TRUE(plan.ForRecord(2).empty());
    // Refused are an unknown name, a number that is 0 or not numeric, a delay with no value or a
    // bad one, and a value on a fault that takes none.
    for (const char* bad : {"loud", "silence@0", "silence@x", "delay", "delay=x", "surplus=3"}) {
        EXPECT_FALSE(ParseFault(bad, error)) << bad;
    }
}

TEST(SimOptions, DecodeEscapesInTheIdentification) {
    struct Case {
        const char* text;
        std::string decoded;
    };
    // The doubled backslashes reach the decoder as single ones. \101 is octal for 65, the letter
    // A, and \x4a is hexadecimal for J. The expected text with a NUL needs its length of 3.
    const Case cases[] = {{"plain", "plain"},
                          {"A\\0B", std::string("A\0B", 3)},
                          {"\\x41\\x4a", "AJ"},
                          {"\\101\\n\\r\\t\\\\", "A\n\r\t\\"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(DecodeEscapes(c.text, error), c.decoded) << c.text;
    }
    std::string error;
    EXPECT_FALSE(DecodeEscapes("trailing\\", error));
    EXPECT_FALSE(DecodeEscapes("\\q", error));
}

TEST(SimOptions, RepeatBuildsLongTextsWithinAFrame) {
    // Ten characters repeated 30 times give the 300 checked below. In delay=5@3 the value stands
    // before the @ and the request number after it.
    const char* argv[] = {"sensor-sim", "--ident", "0123456789", "--ident-repeat", "30",
                          "--pages",    "64",      "--fault",    "delay=5@3"};
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(9, argv, options, error)) << error;
    EXPECT_EQ(options.identification.size(), 300U);
    EXPECT_EQ(options.pageCount, 64U);
    ASSERT_EQ(options.faults.size(), 1U);
    EXPECT_EQ(options.faults[0].valueMs, 5U);
    EXPECT_EQ(options.faults[0].onlyNumber, 3U);

    // 10 * 102 = 1020 characters, too long for a frame. The limit holds for the repeated text, not
    // for the single one.
    const char* tooLong[] = {"sensor-sim", "--ident", "0123456789", "--ident-repeat", "102"};
    EXPECT_FALSE(ParseOptions(5, tooLong, options, error));
    const char* badPages[] = {"sensor-sim", "--pages", "32"};
    EXPECT_FALSE(ParseOptions(3, badPages, options, error));

    const char* version[] = {"sensor-sim", "--version"};
    Options asked;
    ASSERT_TRUE(ParseOptions(2, version, asked, error)) << error;
    EXPECT_TRUE(asked.version);
}

TEST(SimOptions, TheBootLoadersAndAdaptersOfTheField) {
    const char* argv[] = {
        "sensor-sim", "--quiet-header", "--answer", "\\r\\n%r 100%%", "--adapter-latency",
        "16",         "--answer-pause", "5"};
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(8, argv, options, error)) << error;
    EXPECT_TRUE(options.quietHeader);
    // The backslash escapes are decoded while parsing, but %r and %% pass through unchanged.
    EXPECT_EQ(options.answerText, "\r\n%r 100%%");
    EXPECT_EQ(options.adapterLatencyMs, 16U);
    EXPECT_EQ(options.answerPauseMs, 5U);
    const char* empty[] = {"sensor-sim", "--answer", ""};
    EXPECT_FALSE(ParseOptions(3, empty, options, error));
    const char* notANumber[] = {"sensor-sim", "--adapter-latency", "fast"};
    EXPECT_FALSE(ParseOptions(3, notANumber, options, error));
}

// The manual page lists every option that --help lists, and no other.
TEST(SimOptions, TheManualPageListsEveryOptionOfTheHelp) {
    const auto optionsIn = [](const std::string& text) {
        std::set<std::string> names;
        const std::regex option("--[a-z][a-z-]*|(^|[ ,])-h\\b");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
             it != std::sregex_iterator(); ++it) {
            std::string name = it->str();
            // A match for -h may include the blank or comma before it; cutting up to the first
            // dash makes names from both texts comparable.
            name.erase(0, name.find('-'));
            names.insert(name);
        }
        return names;
    };
    std::string help;
    std::istringstream usage(Usage());
    for (std::string line; std::getline(usage, line);) {
        // Option lines begin with two blanks and the option; the rest is description.
        if (line.rfind("  -", 0) == 0) help += line.substr(0, line.find("  ", 2)) + "\n";
    }
    std::ifstream page(std::string(VANTREL_SOURCE_DIR) + "/packaging/man/vantrel-sensor-sim.1");
    ASSERT_TRUE(page) << "no manual page";
    std::string listed;
    bool inOptions = false;
    std::string previous;
    for (std::string line; std::getline(page, line);) {
        // Every section heading sets this anew, so the options section ends at the next .SH.
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        // An option's own line follows .TP.
        if (inOptions && previous == ".TP") {
            // The manual page writes a dash as \-, which would hide the option from the pattern.
            listed += std::regex_replace(line, std::regex("\\\\-"), "-") + "\n";
        }
        previous = line;
    }
    EXPECT_EQ(optionsIn(listed), optionsIn(help)) << "manual:\n" << listed << "help:\n" << help;
    // Two empty lists would also be equal, so the count shows that the pattern found something. It
    // has to be changed along with the options.
    EXPECT_EQ(optionsIn(help).size(), 23U) << help;
}

// An S begins a new record even without a line end, and its arrival completes the one before. The
// last record has no successor, so Next holds it back and TakePending fetches it, joined from both
// feeds and without its line end.
TEST(SimBootLoader, CutsRecordsAtTheNextStart) {
    RecordAssembler records;
    records.Feed(Of("S00600004844521BS1130000"));
    EXPECT_EQ(records.Next(), "S00600004844521B");
    EXPECT_FALSE(records.Next());
    records.Feed(Of("0102\r\n"));
    EXPECT_EQ(records.TakePending(), "S11300000102");
    EXPECT_FALSE(records.HasPending());
}

TEST(SimBootLoader, AnswersEachRecord) {
    struct Case {
        const char* record;
        const char* contains;
        bool starts;
    };
    // The checksum is the complement of the byte sum: 06+00+00+01+02+03 = 0x0C gives F3, so F2 is
    // wrong. The S4 record has a correct checksum and fails for its type alone, and the S7 record
    // fails for the blank inside it. S9 carries a two-byte address, S8 a three-byte one.
    const Case cases[] = {
        {"S00600004844521B", "S0 OK", false},
        {"S1060000010203F3", "S1 OK", false},
        {"S1060000010203F2", "Checksum Error", false},
        {"S10700000102", "Format Error", false},
        {"S1070000010203G2", "Format Error", false},
        {"S4030000FC", "Format Error", false},
        {"S9031000EC", "Application started from address 0x1000", true},
        {"S80401234592", "Application started from address 0x012345", true},
        {"S70500008000 7A", "Format Error", false},
    };
    for (const auto& c : cases) {
        const auto answer = AnswerRecord(c.record);
        EXPECT_NE(answer.text.find(c.contains), std::string::npos) << c.record << answer.text;
        EXPECT_EQ(answer.startsApplication, c.starts) << c.record;
    }
}

}  // namespace
}  // namespace vantrel::sim
