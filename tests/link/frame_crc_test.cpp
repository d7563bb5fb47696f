/*
 * Checks the frame CRC against fixed values, a bitwise reference and the rule that a block closed
 * by its own CRC comes out as zero.
 */
#include "link/frame_crc.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/scripted_port.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::ReferenceCrc;

std::uint8_t CrcOf(const Bytes& bytes) {
    return FrameCrc(bytes.data(), 0, static_cast<int>(bytes.size()));
}

TEST(FrameCrc, KnownValues) {
    struct Case {
        std::string_view text;
        std::uint8_t crc;
    };
    // With no byte fed in, 0xAA is the CRC's starting value.
    for (const Case& c : {Case{"", 0xAA}, Case{"123456789", 0x6D}, Case{"abc", 0xDE}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrcOf(BytesOf(c.text)), c.crc);
    }
}

TEST(FrameCrc, CountsFromStart) {
    const Bytes bytes = BytesOf("xx123456789yy");
    // The arguments are a start index and a count, not an end: bytes 2 to 10 are taken.
    EXPECT_EQ(FrameCrc(bytes.data(), 2, 9), 0x6D);
}

// Every byte value reaches a different table entry, so this checks the whole table.
TEST(FrameCrc, TableAgreesWithBitwiseCrcForEveryByte) {
    // The counter is an int because a std::uint8_t would wrap to 0 and never reach 256.
    for (int value = 0; value < 256; ++value) {
        const Bytes one = {static_cast<std::uint8_t>(value)};
        ASSERT_EQ(CrcOf(one), ReferenceCrc(one, 0, 1)) << "byte " << value;
    }
}

TEST(FrameCrc, BlockFollowedByItsCrcGivesZero) {
    // The empty block becomes the single byte 0xAA, which cancels the starting value.
    for (const Bytes& block :
         {Bytes{}, BytesOf("abc"), Bytes{0x55, 0x07, 0, 0, 0, 0, 0xAA}, Bytes(512, 0xFF)}) {
        Bytes withCrc = block;
        withCrc.push_back(CrcOf(block));
        EXPECT_EQ(CrcOf(withCrc), 0) << "block of " << block.size() << " bytes";
    }
}

}  // namespace
}  // namespace vantrel
