#include "platform/text_bytes.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class TextBytesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextBytesTest, ShowsBytesByTheRule) {
    EXPECT_EQ(Utf8TextFromBytes(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBytesTest,
    ::testing::Values(TextCase{"Ascii", "SENSOR 4711\r\n", "SENSOR 4711\r\n"},
                      TextCase{"ValidUtf8StaysAsItIs",
                               "SENSOR \xC2\xB5"
                               "C",
                               "SENSOR \xC2\xB5"
                               "C"},
                      TextCase{"Latin1MicroSign",
                               "SENSOR \xB5"
                               "C",
                               "SENSOR \xC2\xB5"
                               "C"},
                      TextCase{"EuroSignOfWindows1252", "\x80", "\xE2\x82\xAC"},
                      TextCase{"UnassignedByteKeepsItsCodePoint", "\x81", "\xC2\x81"},
                      TextCase{"OverlongFormIsNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
                      TextCase{"SurrogateIsNotUtf8", "\xED\xA0\x80",
                               "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
                      TextCase{"CutSequenceIsNotUtf8", "A\xE2\x82", "A\xC3\xA2\xE2\x80\x9A"},
                      TextCase{"ZeroBytePasses", std::string("A\0B", 3), std::string("A\0B", 3)}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vantrel
