// The rule that tells a sensor with new firmware (a changed version in its identification)
// from another sensor, and the digest that checks a backup is what was read.

#include "files/sensor_identification.h"

#include <gtest/gtest.h>

#include "files/backup_file.h"
#include "files/sha256.h"

namespace vantrel {
namespace {

// Runs the identification rules, the SHA-256 digest and the erased-image checks over fixed inputs
// with known answers. VersionPartOf picks the version out of a sensor's text, and
// DiffersOnlyInVersion is expected to hold for a pair whose texts agree outside that part.
// MayBeOneSensor goes further and also accepts a text cut short. The tests share no state and can
// run in any order.
TEST(SensorIdentification, TheVersionIsTheLastNumberWithADotOrAV) {
    const struct {
        const char* identification;
        const char* version;
    } cases[] = {
        {"SIM-SENSOR-4711-V2.05", "2.05"},
        {"SIM-SENSOR-4711\r\nFIRMWARE 2.05\r\n", "2.05"},
        {"SENSOR 4711", ""},
        {"SENSOR V2.05 SN4711", "2.05"},
        {"SENSOR V10", "10"},
        {"SENSOR V2.05.", "2.05."},
        {"SENSOR", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionPartOf(c.identification), c.version) << c.identification;
    }
}

// With V2.05 against X2.06 both texts have a version, but the rest differs in V and X, so the pair
// is not asked about. 4711 and 0815 have neither dot nor V and count as part of the rest.
TEST(SensorIdentification, OnlyAChangedVersionMakesAPairToAskAbout) {
    const struct {
        const char* a;
        const char* b;
        bool asked;
    } cases[] = {
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-V2.06", true},
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-V10", true},
        {"SIM-SENSOR-4711\r\nFIRMWARE 2.05", "SIM-SENSOR-4711\r\nFIRMWARE 2.06", true},
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-V2.05", false},  // the same sensor
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-0815-V2.05", false},  // another sensor
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-X2.06", false},
        {"SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-V2.06 BETA", false},
        {"SENSOR", "SENSOR X", false},
        {"SENSOR 4711", "SENSOR 0815", false},  // serial numbers, not versions
        {"SENSOR V2.05 SN4711", "SENSOR V2.06 SN4711", true},
        {"SENSOR V2.05 SN4711", "SENSOR V2.06 SN0815", false},
    };
    for (const auto& c : cases) {
        // The answer must not depend on which text comes first, so each pair is tried both ways
        // round.
        EXPECT_EQ(DiffersOnlyInVersion(c.a, c.b), c.asked) << c.a << " / " << c.b;
        EXPECT_EQ(DiffersOnlyInVersion(c.b, c.a), c.asked) << c.b << " / " << c.a;
    }
}

TEST(SensorIdentification, ACutShortTextMayNameTheSameSensor) {
    EXPECT_TRUE(MayBeOneSensor("CAMPAIGN SENS", "CAMPAIGN SENSOR 4711 V2.05"));
    EXPECT_TRUE(MayBeOneSensor("SIM-SENSOR-4711-V2.05", "SIM-SENSOR-4711-V2.06"));
    EXPECT_FALSE(MayBeOneSensor("SENSOR 4711", "SENSOR 0815"));
    // Equal texts give false, and so does an empty one, although it is the beginning of any text.
    EXPECT_FALSE(MayBeOneSensor("SENSOR 4711", "SENSOR 4711"));
    EXPECT_FALSE(MayBeOneSensor("", "SENSOR 4711"));
}

TEST(Sha256, MatchesTheStandardsVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room for the padding byte and the 8-byte length in one 64-byte
    // block, so a second block is needed.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ErasedImage, OneValueThroughoutIsNoCalibration) {
    EXPECT_TRUE(BackupTextLooksErased("65535\t65535\r\n65535\t65535\r\n"));
    EXPECT_TRUE(BackupTextLooksErased("0\t0\r\n0\t0\r\n"));
    // A single differing value is enough to make the data count as a calibration; an empty text is
    // not erased either.
    EXPECT_FALSE(BackupTextLooksErased("65535\t65535\r\n65535\t1\r\n"));
    EXPECT_FALSE(BackupTextLooksErased(""));
    const std::uint16_t erased[] = {0xFFFF, 0xFFFF, 0xFFFF};
    const std::uint16_t kept[] = {0xFFFF, 0x1234, 0xFFFF};
    EXPECT_TRUE(ImageLooksErased(erased));
    EXPECT_FALSE(ImageLooksErased(kept));
}

}  // namespace
}  // namespace vantrel
