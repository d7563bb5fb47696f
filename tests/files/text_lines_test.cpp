// Trimmed non-blank lines, whichever line ends a text uses.

#include "files/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Gives NonBlankLines texts with mixed line ends, surrounding blanks and empty lines, and expects
// the trimmed lines in their order.
TEST(TextLines, NonBlankLinesTrimmedAtAnyLineEnd) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"nothing", "", {}},
        {"LF, CR LF and lone CR", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"blanks and tabs around", " \ta b\t \n", {"a b"}},
        {"blank lines left out", "\n \t\r\n\nx\n\n", {"x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(NonBlankLines(c.text), c.lines) << c.name;
    // A text of nothing but blanks and tabs must trim to an empty one.
    EXPECT_EQ(TrimBlanks(" \t "), "");
}

}  // namespace
}  // namespace vantrel
