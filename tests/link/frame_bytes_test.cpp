/*
 * Checks the pure byte work of the link's frames, with no port or clock: encoding requests,
 * decoding reply headers, and testing and unpacking data frames. The expected CRCs come from a
 * separate reference routine or are written out, so a mistake in the link's own CRC cannot hide in
 * both sides of a comparison. The decoding tests follow the order of a reply: the header has to
 * decode first, its length and data CRC then judge the data, and the data becomes words or text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/frames.h"
#include "support/scripted_port.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::HeaderFrame;
using testing::ReferenceCrc;
using testing::WordBytes;

// A header of the given first seven bytes, closed by its correct CRC.
Bytes Closed(Bytes header) {
    // The header CRC also covers the data CRC in byte 6, so that byte has to be in place first.
    header.push_back(ReferenceCrc(header, 0, 7));
    return header;
}

Bytes Concatenated(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(FrameBytesTest, EncodesRequests) {
    const std::vector<std::uint16_t> twoWords = {0x1234, 0xABCD};
    const Bytes twoWordsData = WordBytes(twoWords);
    struct Case {
        const char* name;
        Bytes encoded;
        Bytes expected;
    };
    // Parameter and length go out low byte first: 0x1300 becomes 00 13. The count 256 becomes the
    // data bytes 00 01, hence the length 2. A request without data carries 0xAA, the CRC of
    // nothing, in byte 6.
    const Case cases[] = {
        {"identify", EncodeRequest(CMD_IDENTIFY, 0), Closed({0x55, 0x07, 0, 0, 0, 0, 0xAA})},
        {"restart", EncodeRequest(CMD_RESTART, kRestartParameter),
         Closed({0x55, 0xBB, 0xBB, 0x00, 0, 0, 0xAA})},
        {"page prepare at 0x1300", EncodeRequest(CMD_EEPROM_PAGE_PREPARE, 0x1300),
         Closed({0x55, 0xB4, 0x00, 0x13, 0, 0, 0xAA})},
        {"page read of 256 words: the count is the data",
         EncodeRequest(CMD_EEPROM_PAGE_READ, 0x1000, std::vector<std::uint16_t>{256}),
         {0x55, 0xB8, 0x00, 0x10, 0x02, 0x00, 0x57, 0x8F, 0x00, 0x01}},
        {"words little-endian, the data CRC in byte 6",
         EncodeRequest(CMD_EEPROM_PAGE_WRITE, 0x0102, twoWords),
         Concatenated(Closed({0x55, 0xB6, 0x02, 0x01, 0x04, 0x00,
                              ReferenceCrc(twoWordsData, 0, twoWordsData.size())}),
                      twoWordsData)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, c.expected);
    }
}

// The length field counts every word given; the bytes stop at the frame's end, and both
// CRCs are over what goes out.
TEST(FrameBytesTest, ARequestBeyondTheFrameIsCutToIt) {
    // 1024 words are 2048 bytes, 0x0800, which bytes 4 and 5 give as 00 08 although fewer data
    // bytes follow.
    const Bytes request =
        EncodeRequest(CMD_EEPROM_PAGE_WRITE, 0, std::vector<std::uint16_t>(1024, 0x4242));
    ASSERT_EQ(request.size(), kFrameBufferSize);
    EXPECT_EQ(request[4], 0x00);
    EXPECT_EQ(request[5], 0x08);
    EXPECT_EQ(request[6], ReferenceCrc(request, kHeaderSize, kMaxDataLength));
    EXPECT_EQ(request[7], ReferenceCrc(request, 0, 7));
}

TEST(FrameBytesTest, DecodesReplyHeaders) {
    const Bytes good = HeaderFrame(1, 0x0302, 10, 0x5A);
    Bytes badCrc = good;
    badCrc[7] ^= 0x01;
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<ReplyHeaderRecord> expected;
    };
    // The rejected rows for length and start byte carry a correct header CRC, so that nothing but
    // the value under test can reject them.
    const Case cases[] = {
        {"accepted, with data", good, ReplyHeaderRecord{1, 0x0302, 10, 0x5A}},
        {"refused", HeaderFrame(0, 1, 0, 0xAA), ReplyHeaderRecord{0, 1, 0, 0xAA}},
        {"the whole data area", HeaderFrame(1, 0, 1016, 0xAA), ReplyHeaderRecord{1, 0, 1016, 0xAA}},
        {"one byte beyond the data area", HeaderFrame(1, 0, 1017, 0xAA), std::nullopt},
        {"header CRC wrong", badCrc, std::nullopt},
        {"start byte not 0x55", Closed({0x54, 1, 0, 0, 0, 0, 0xAA}), std::nullopt},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = DecodeReplyHeader(c.bytes);
        // Ends the test on a mismatch, because both optionals are dereferenced below.
        ASSERT_EQ(header.has_value(), c.expected.has_value());
        if (!header) continue;
        EXPECT_EQ(header->replyCode, c.expected->replyCode);
        EXPECT_EQ(header->errorCode, c.expected->errorCode);
        EXPECT_EQ(header->dataLength, c.expected->dataLength);
        EXPECT_EQ(header->dataCrc, c.expected->dataCrc);
        // The refused row has error code 1, so this says nothing about reply code 0 with other
        // error codes.
        EXPECT_EQ(IsRefusal(*header), c.expected->replyCode == 0);
    }
}

TEST(FrameBytesTest, ChecksTheDataFrameAgainstItsHeader) {
    const Bytes data = BytesOf("0123456789");
    const ReplyHeaderRecord header{1, 0, 10, ReferenceCrc(data, 0, data.size())};
    EXPECT_TRUE(DataFrameIntact(header, data));
    Bytes altered = data;
    // One changed byte at an unchanged length leaves it to the CRC to notice.
    altered[4] = 'X';
    EXPECT_FALSE(DataFrameIntact(header, altered));
    // The CRC of its first nine bytes happens to be the same: the length tells them apart.
    EXPECT_FALSE(DataFrameIntact(header, Bytes(data.begin(), data.end() - 1)));
}

TEST(FrameBytesTest, DecodesWordsAndIdentification) {
    EXPECT_EQ(DecodeWords(Bytes{0x34, 0x12, 0xCD, 0xAB}),
              (std::vector<std::uint16_t>{0x1234, 0xABCD}));
    // The odd third byte makes no word and is dropped.
    EXPECT_EQ(DecodeWords(Bytes{0x34, 0x12, 0x99}), (std::vector<std::uint16_t>{0x1234}));
    EXPECT_TRUE(DecodeWords(Bytes{}).empty());

    struct Case {
        const char* name;
        Bytes data;
        std::string expected;
    };
    const Case cases[] = {
        {"up to its zero", Concatenated(BytesOf("SENSOR CU 4.07"), {0, 'X', 'Y'}),
         "SENSOR CU 4.07"},
        {"no zero: all of it", BytesOf("SENSOR"), "SENSOR"},
        {"no data frame", {}, ""},
        {"zero first", {0, 'A'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeIdentification(c.data), c.expected);
    }
}

}  // namespace
}  // namespace vantrel
