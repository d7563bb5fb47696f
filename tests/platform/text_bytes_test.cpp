// Which bytes count as UTF-8, and cutting a text without splitting a character.

#include "platform/text_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// Runs tables of byte strings through IsValidUtf8, CutToWholeCharacters and Utf8TextFromBytes and
// compares each result with the expected one. The three tests share no state, and each row carries
// a name that is printed when its check fails. EXPECT_EQ lets a loop go on after a failure, so one
// run reports every failing row.
TEST(TextBytes, OnlyWellFormedUtf8IsUtf8) {
    const struct {
        const char* name;
        // A hex escape takes in every hex digit that follows, so "\xB5" and "C" are separate
        // literals; joined, they would read as the single escape \xB5C.
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain ASCII with CR LF", "SENSOR\r\nCU", true},
        {"empty", "", true},
        {"two-byte micro sign", "\xC2\xB5", true},
        {"three-byte euro sign", "\xE2\x82\xAC", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"Windows-1252 micro sign",
         "SENSOR \xB5"
         "C",
         false},
        {"lone continuation byte", "\x80", false},
        {"truncated sequence at the end", "ab\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(TextBytes, CuttingNeverSplitsACharacter) {
    // Kept as its own string so that the "c" of "cd" cannot run into the \xAC escape.
    const std::string euro = "\xE2\x82\xAC";
    const struct {
        const char* name;
        std::string bytes;
        // Counted in bytes: "ab" plus the euro sign is 5 bytes, so limit 4 falls inside the sign
        // and leaves "ab", while 5 keeps it whole.
        std::size_t limit;
        std::string cut;
    } cases[] = {
        {"short enough", "abc", 5, "abc"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"ASCII", "abcdef", 4, "abcd"},
        {"cut inside a three-byte character", "ab" + euro + "cd", 4, "ab"},
        {"cut right after it", "ab" + euro + "cd", 5, "ab" + euro},
        {"cut inside a four-byte character",
         "\xF0\x9F\x98\x80"
         "x",
         3, ""},
        {"not UTF-8: one byte, one character", "ab\xB5\xE2\x82", 4, "ab\xB5\xE2"},
    };
    for (const auto& c : cases) EXPECT_EQ(CutToWholeCharacters(c.bytes, c.limit), c.cut) << c.name;
}

TEST(TextBytes, ShownAsUtf8ByTheRule) {
    const struct {
        const char* name;
        // The row with a zero byte passes its length, 3, because construction from a plain literal
        // would stop at the zero and leave "A".
        std::string bytes;
        std::string text;
    } cases[] = {
        {"valid UTF-8 stays as it is", "SENSOR \xC2\xB5" "C\r\n", "SENSOR \xC2\xB5" "C\r\n"},
        {"Windows-1252 micro sign", "SENSOR \xB5" "C", "SENSOR \xC2\xB5" "C"},
        {"euro sign of Windows-1252", "\x80", "\xE2\x82\xAC"},
        {"unassigned byte keeps its code point", "\x81", "\xC2\x81"},
        {"a cut sequence makes every byte one character", "A\xE2\x82", "A\xC3\xA2\xE2\x80\x9A"},
        {"zero byte passes", std::string("A\0B", 3), std::string("A\0B", 3)},
    };
    // One bad sequence changes the reading of the whole string: in "A\xE2\x82", E2 becomes U+00E2
    // (C3 A2) and 82 becomes U+201A (E2 80 9A).
    for (const auto& c : cases) EXPECT_EQ(Utf8TextFromBytes(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace vantrel
