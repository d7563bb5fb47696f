// What a firmware file looks like, from its first bytes.

#include "files/firmware_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// Only the beginning decides, so an S-record file with junk in a later line still counts as one.
// Blank lines before a record are skipped, yet blank lines alone are text and not empty. Bytes
// above 0x7F do not make a file binary by themselves, as the UTF-8 case shows.
TEST(FirmwareKindTest, TellsTheKindFromTheFirstBytes) {
    const struct {
        const char* label;
        // A std::string, because one binary start contains NULs and is built with its length of
        // 10; a plain pointer would end at the first NUL.
        std::string start;
        FirmwareKind kind;
    } cases[] = {
        {"S-record", "S00600004844521B\r\nS1130000285F245F2212226A000424290008237C2A\r\n",
         FirmwareKind::kSrecord},
        {"S-record after blank lines", "\r\n\r\n  S1130000285F245F", FirmwareKind::kSrecord},
        {"S-record damaged later", "S9030000FC\nnot a record\n", FirmwareKind::kSrecord},
        {"Intel HEX", ":10010000214601360121470136007EFE09D2190140\n:00000001FF\n",
         FirmwareKind::kIntelHex},
        {"Intel HEX, lower case", ":0a0100002146", FirmwareKind::kIntelHex},
        {"binary with NUL",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         FirmwareKind::kBinary},
        {"binary without NUL", "\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE", FirmwareKind::kBinary},
        {"text", "Release notes\nFirmware 2.1\n", FirmwareKind::kText},
        {"text beginning with S", "Service bulletin 12\n", FirmwareKind::kText},
        {"a colon without digits", ": not hex\n", FirmwareKind::kText},
        {"UTF-8 text", "Firmware f\xC3\xBCr Sensoren\n", FirmwareKind::kText},
        {"empty", "", FirmwareKind::kEmpty},
        {"blank lines", "\r\n\r\n", FirmwareKind::kText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirmwareKindOf(c.start), c.kind) << c.label;
    }
}

}  // namespace
}  // namespace vantrel
