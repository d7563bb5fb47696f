// The INI text format: the exact text written, every reading rule, lookups and integers.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "files/ini_document.h"

namespace vantrel {

// Found by argument-dependent lookup, which does not look into the unnamed namespace.
void PrintTo(IniInteger result, std::ostream* out);
// GoogleTest calls this to print the results of GetInt, so a failed comparison names the outcome.
// Whatever is neither kValid nor kMissingOrBlank prints as "invalid".
void PrintTo(IniInteger result, std::ostream* out) {
    *out << (result == IniInteger::kValid            ? "valid"
             : result == IniInteger::kMissingOrBlank ? "missing or blank"
                                                     : "invalid");
}

namespace {

// Ends each line with CR LF, the line end that ToText writes, so one list serves both as input and
// as expected output. An empty last element becomes the blank line that ToText puts after a
// section.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Starts from a new document on each call, so a test sees only what its own text put there.
IniDocument Parse(const std::string& text) {
    IniDocument document;
    document.ReadFromText(text);
    return document;
}

std::string GetString(const IniDocument& document, const std::string& section,
                      const std::string& item, bool* found = nullptr) {
    // The buffer begins with a text that no test expects. A lookup that finds nothing must still
    // empty it, and one that forgot to would return "stale".
    std::string buffer = "stale";
    // 4096 is well above the longest value read through this helper, 1020 characters, so the size
    // limit plays no part in these tests.
    const bool got = document.GetStringIntoBuffer(section, item, buffer, 4096);
    if (found != nullptr) *found = got;
    return buffer;
}

// GoogleTest takes only letters, digits and underscores in the names of parameterized tests, and
// they must be unique within a suite. "nul byte" becomes "nul_byte", so two labels that differ
// only in punctuation would collide.
template <typename Case>
std::string LabelAsName(const ::testing::TestParamInfo<Case>& caseInfo) {
    std::string name = caseInfo.param.label;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// ---- writing ----

struct PutStringCase {
    const char* label;
    std::string text;
    // The lines expected between the section header and the closing blank line, without line ends.
    // There is more than one when the text is split into numbered pieces.
    std::vector<std::string> itemLines;
};

void PrintTo(const PutStringCase& c, std::ostream* out) { *out << c.label; }

class PutStringWrites : public ::testing::TestWithParam<PutStringCase> {};

// Checks both directions. The exact text shows a change of format, and parsing that text again
// shows that escaping and splitting lose nothing.
TEST_P(PutStringWrites, ExactLinesAndReadsBackTheSameText) {
    const auto& param = GetParam();
    IniDocument document;
    ASSERT_TRUE(document.PutString("S", "Name", param.text));
    std::vector<std::string> expected{"[S]"};
    expected.insert(expected.end(), param.itemLines.begin(), param.itemLines.end());
    expected.emplace_back("");
    EXPECT_EQ(document.ToText(), Lines(expected));

    bool found = false;
    EXPECT_EQ(GetString(Parse(document.ToText()), "S", "Name", &found), param.text);
    EXPECT_TRUE(found);
}

// These two lengths stand on either side of the split: 80 escaped characters stay on one line, 81
// take a second.
const std::string k80(80, 'a');
const std::string k81(81, 'a');

// In the threshold case the split falls inside the escape: the first piece ends with the backslash
// and the second is the "n". A reader must therefore join the pieces before it unescapes them, or
// the line feed comes back as a plain "n". The text with a NUL gives its length, 3, because a
// string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Format, PutStringWrites,
    ::testing::Values(PutStringCase{"empty", "", {"Name = \"\""}},
                      PutStringCase{"escapes",
                                    "a\\b\"c\td\ne\rf\x01g\x7fh\x1f",
                                    {"Name = \"a\\\\b\\\"c\\td\\ne\\rf\\x01g\\x7fh\\x1f\""}},
                      PutStringCase{"nul byte", std::string("a\0b", 3), {"Name = \"a\\x00b\""}},
                      PutStringCase{
                          "high bytes unchanged", "\xc3\xa4\xff", {"Name = \"\xc3\xa4\xff\""}},
                      PutStringCase{"eighty on one line", k80, {"Name = \"" + k80 + "\""}},
                      PutStringCase{"eighty one on two lines",
                                    k81,
                                    {"Name Line0001 = \"" + k80 + "\"", "Name Line0002 = \"a\""}},
                      // 79 plain characters and one escape make 81 escaped characters.
                      PutStringCase{"threshold counts escaped text",
                                    std::string(79, 'b') + "\n",
                                    {"Name Line0001 = \"" + std::string(79, 'b') + "\\\"",
                                     "Name Line0002 = \"n\""}},
                      PutStringCase{"blanks kept inside quotes", "  x  ", {"Name = \"  x  \""}}),
    LabelAsName<PutStringCase>);

// Integers are written without quotes and texts with them. The blank line follows the last section
// too, not just the gap between two.
TEST(IniWrite, IntegersPlainDecimalAndLayoutOfSections) {
    IniDocument document;
    document.PutInt("Numbers", "Low", INT32_MIN);
    document.PutInt("Numbers", "Zero", 0);
    document.PutInt("Numbers", "High", 2147483647);
    document.PutString("Other", "Text", "t");
    EXPECT_EQ(document.ToText(), Lines({"[Numbers]", "Low = -2147483648", "Zero = 0",
                                        "High = 2147483647", "", "[Other]", "Text = \"t\"", ""}));
    // A document without sections writes nothing at all, not even a blank line.
    EXPECT_EQ(IniDocument().ToText(), "");
}

TEST(IniWrite, LongValuesNumberPiecesWithAtLeastFourDigits) {
    IniDocument document;
    // 800001 characters make 10000 full pieces of 80 and one of a single character. The numbers
    // thus pass from four digits to five, which shows that four is the least width and not a
    // limit.
    document.PutString("S", "C", std::string(80 * 10000 + 1, 'z'));
    const auto text = document.ToText();
    EXPECT_NE(text.find("C Line9999 = \""), std::string::npos);
    EXPECT_NE(text.find("C Line10001 = \"z\"\r\n"), std::string::npos);
    std::string value;
    // The size given must exceed 800001, or the value would come back cut.
    EXPECT_TRUE(Parse(text).GetStringIntoBuffer("S", "C", value, 1000000));
    EXPECT_EQ(value, std::string(80 * 10000 + 1, 'z'));
}

TEST(IniWrite, ContinuationNamesAreCutTo246Characters) {
    IniDocument document;
    // " Line0001" adds 9 characters, and 246 + 9 = 255, the longest name accepted. A name of 255
    // must therefore lose 9 characters once its value is split.
    const std::string longName(255, 'n');
    ASSERT_TRUE(document.PutString("S", longName, k81));
    ASSERT_TRUE(document.PutString("S", "short", "v"));
    const auto text = document.ToText();
    // The line break in front ties the match to the start of a line. Without it, a name left at
    // its full length would match as well.
    EXPECT_NE(text.find("\r\n" + std::string(246, 'n') + " Line0001 = \""), std::string::npos);
    // The file holds only the cut name, so the value is found under 246 characters and not under
    // the 255 it was put with.
    EXPECT_EQ(GetString(Parse(text), "S", std::string(246, 'n')), k81);
}

TEST(IniPut, ReplacesEveryItemOfTheNameAtTheFirstPlace) {
    // "a" and "A" count as one name. The put writes 9 at the place of the first and removes the
    // later "A = 3", while b and c keep their order. The section name " s " finds [S] in spite of
    // its blanks and case, and an unknown section goes to the end.
    auto document = Parse(Lines({"[S]", "a = 1", "b = 2", "A = 3", "c = 4"}));
    ASSERT_TRUE(document.PutInt(" s ", "a", 9));
    ASSERT_TRUE(document.PutInt("New", "x", 1));
    EXPECT_EQ(document.ToText(),
              Lines({"[S]", "a = 9", "b = 2", "c = 4", "", "[New]", "x = 1", ""}));
}

TEST(IniPut, NamesThatCannotStandOnALineAreRefused) {
    IniDocument document;
    const std::string tooLong(256, 'n');
    // Each of these would be read back as something else or break the line: "a=b" would split at
    // its equals sign, "[x" could pass for a header and ";x" for a comment. The last is one
    // character over the limit of 255.
    for (const auto& bad :
         std::vector<std::string>{"", "   ", "a=b", "[x", ";x", "a\nb", tooLong}) {
        EXPECT_FALSE(document.PutInt("S", bad, 1)) << bad;
    }
    for (const auto& bad : std::vector<std::string>{"", "   ", "a\rb", tooLong}) {
        EXPECT_FALSE(document.PutInt(bad, "x", 1)) << bad;
    }
    // A refused put must leave no trace, so not even an empty section [S] may appear.
    EXPECT_EQ(document.ToText(), "");
    EXPECT_TRUE(document.PutInt("S", std::string(255, 'n'), 1));
}

// ---- integers ----

constexpr IniInteger kValid = IniInteger::kValid;
constexpr IniInteger kBlank = IniInteger::kMissingOrBlank;
constexpr IniInteger kInvalid = IniInteger::kInvalid;

struct IntCase {
    const char* value;  // as it stands after " = " in the file
    IniInteger result;
    // Compared only when the result is kValid; the other cases carry 0 as a filler.
    std::int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class GetIntRule : public ::testing::TestWithParam<IntCase> {};

TEST_P(GetIntRule, StrictIntegers) {
    const auto& param = GetParam();
    const auto document = Parse(Lines({"[S]", std::string("v = ") + param.value}));
    // No case expects 777, so a GetInt that writes its output despite failing is noticed.
    std::int32_t value = 777;
    EXPECT_EQ(document.GetInt("S", "v", value), param.result);
    EXPECT_EQ(value, param.result == kValid ? param.expected : 777);
}

// Blanks and tabs around the number are allowed inside quotes, but not between sign and digits.
// 2147483648 and -2147483649 lie one step outside the 32-bit range, and the value of 23 digits
// would overflow a 64-bit sum too. "007" is decimal with leading zeros. An empty quoted value
// counts as blank here, although a string lookup finds it.
INSTANTIATE_TEST_SUITE_P(
    Format, GetIntRule,
    ::testing::Values(IntCase{"\"  +12  \"", kValid, 12}, IntCase{"-2147483648", kValid, INT32_MIN},
                      IntCase{"2147483647", kValid, INT32_MAX}, IntCase{"007", kValid, 7},
                      IntCase{"\"42\"", kValid, 42}, IntCase{"-0", kValid, 0},
                      IntCase{"\"\t-3\t\"", kValid, -3}, IntCase{"2147483648", kInvalid, 0},
                      IntCase{"-2147483649", kInvalid, 0},
                      IntCase{"99999999999999999999999", kInvalid, 0}, IntCase{"0x10", kInvalid, 0},
                      IntCase{"12a", kInvalid, 0}, IntCase{"- 5", kInvalid, 0},
                      IntCase{"--5", kInvalid, 0}, IntCase{"+-5", kInvalid, 0},
                      IntCase{"+", kInvalid, 0}, IntCase{"1.5", kInvalid, 0},
                      IntCase{"1 2", kInvalid, 0}, IntCase{"5 ; five", kInvalid, 0},
                      IntCase{"\"\"", kBlank, 0}, IntCase{"\"   \"", kBlank, 0}));

TEST(IniGetInt, MissingSectionOrItemIsMissingAndLeavesThePlace) {
    const auto document = Parse(Lines({"[S]", "v = 1"}));
    std::int32_t value = 5;
    EXPECT_EQ(document.GetInt("T", "v", value), kBlank);
    EXPECT_EQ(document.GetInt("S", "w", value), kBlank);
    EXPECT_EQ(value, 5);
}

// ---- reading and lookup ----

struct ReadCase {
    const char* label;
    std::string text;
    std::string section;
    std::string item;
    bool found;  // by GetStringIntoBuffer
    // The buffer expected after the lookup, which is empty when nothing is found.
    std::string value;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class ReadRule : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRule, LookupGivesTheValue) {
    const auto& param = GetParam();
    // Begins as the opposite of the expected answer, so the check passes only on what GetString
    // stores.
    bool found = !param.found;
    const auto value = GetString(Parse(param.text), param.section, param.item, &found);
    EXPECT_EQ(found, param.found);
    EXPECT_EQ(value, param.value);
}

const std::string kPages = Lines({"[Page]", "Page 0 = 0", "Page 1 = 1"});

// Line numbers in a run matter only at its start: number one opens a run, and later pieces join it
// whatever their number or base name, so "b Line0001" and "b Line0003" give "zw". The line cut at
// 1024 bytes keeps 1020 of the value, because "x = " takes four. The text with a NUL passes its
// length of 16, since the NUL ends a line and "y = 2" follows it. An escape \x needs two hex
// digits; otherwise only the backslash is dropped.
INSTANTIATE_TEST_SUITE_P(
    Format, ReadRule,
    ::testing::Values(
        ReadCase{"other case", kPages, "page", "page 0", true, "0"},
        ReadCase{"blanks around name", kPages, "  Page ", "  Page 0  ", true, "0"},
        ReadCase{"no blank inside", kPages, "Page", "Page0", false, ""},
        ReadCase{"blank value carries no data", Lines({"[S]", "v =   \t"}), "S", "v", false, ""},
        ReadCase{"empty name carries no data", Lines({"[S]", " = 5"}), "S", "", false, ""},
        ReadCase{"empty quoted value exists", Lines({"[S]", "v = \"\""}), "S", "v", true, ""},
        ReadCase{"first duplicate section wins", Lines({"[A]", "x = 1", "[a]", "x = 2", "y = 3"}),
                 "A", "y", false, ""},
        ReadCase{"first duplicate item wins", Lines({"[A]", "x = 1", "X = 2"}), "A", "x", true,
                 "1"},
        ReadCase{"LF only", "[A]\nx = 1\ny = 2\n", "A", "y", true, "2"},
        ReadCase{"CR only", "[A]\rx = 1\ry = 2", "A", "y", true, "2"},
        ReadCase{"LF CR pairs and NUL", std::string("[A]\n\rx = 1\0y = 2", 16), "A", "y", true,
                 "2"},
        ReadCase{"item before first section", Lines({"x = 1", "[A]"}), "A", "x", false, ""},
        ReadCase{"junk after header: no section", Lines({"[A]", "[B] junk", "y = 2"}), "B", "y",
                 false, ""},
        ReadCase{"junk after header: items stay in the section before",
                 Lines({"[A]", "[B] junk", "y = 2"}), "A", "y", true, "2"},
        ReadCase{"header with blanks", Lines({"  [ A b ]  ", "x = 1"}), "a B", "x", true, "1"},
        ReadCase{"last bracket closes", Lines({"[a]b]", "x = 1"}), "a]b", "x", true, "1"},
        ReadCase{"empty header", Lines({"[S]", "[ ]", "x = 1"}), "S", "x", true, "1"},
        ReadCase{"comment line", Lines({"[S]", "  ; x = 1", "x = 2"}), "S", "x", true, "2"},
        ReadCase{"no end-of-line comments", Lines({"[S]", "x = 5 ; five"}), "S", "x", true,
                 "5 ; five"},
        ReadCase{"value keeps later equals signs", Lines({"[S]", "x = a=b"}), "S", "x", true,
                 "a=b"},
        ReadCase{"lone quote is not quoted", Lines({"[S]", "x = \""}), "S", "x", true, "\""},
        ReadCase{"half quoted keeps its quote", Lines({"[S]", "x = \"abc"}), "S", "x", true,
                 "\"abc"},
        ReadCase{"line cut at 1024 bytes", Lines({"[S]", "x = " + std::string(1100, 'q')}), "S",
                 "x", true, std::string(1020, 'q')},
        ReadCase{"unescape", Lines({"[S]", R"(x = "\q\x4A\x4a\\\"\t")"}), "S", "x", true,
                 "qJJ\\\"\t"},
        ReadCase{"short hex escape", Lines({"[S]", R"(x = "\xZ1\x4")"}), "S", "x", true, "xZ1x4"},
        ReadCase{"lone backslash at end dropped", Lines({"[S]", R"(x = ab\)"}), "S", "x", true,
                 "ab"},
        ReadCase{"run joined", Lines({"[S]", "c Line0001 = \"ab\"", "c Line0002 = \"cd\""}), "S",
                 "c", true, "abcd"},
        ReadCase{"run ends at the next number one",
                 Lines({"[S]", "a Line1 = x", "a Line2 = y", "b Line0001 = z", "b Line0003 = w"}),
                 "S", "b", true, "zw"},
        ReadCase{"base names are not compared", Lines({"[S]", "a Line0001 = 1", "zz Line0002 = 2"}),
                 "S", "a", true, "12"},
        ReadCase{"run ends at another form",
                 Lines({"[S]", "a Line0001 = 1", "other = 2", "a Line0002 = 3"}), "S", "a Line0002",
                 true, "3"},
        ReadCase{"stray piece keeps its name", Lines({"[S]", "x Line0002 = q"}), "S", "x Line0002",
                 true, "q"},
        ReadCase{"digits only up to the end", Lines({"[S]", "x Line0001b = q"}), "S", "x Line0001b",
                 true, "q"}),
    LabelAsName<ReadCase>);

TEST(IniRead, LfOnlyReadsLikeCrLf) {
    const std::string crlf =
        Lines({"[A]", "x = \"1\"", "", "[B]", "y Line0001 = 2", "y Line2 = 3"});
    std::string lf;
    for (char c : crlf) {
        if (c != '\r') lf.push_back(c);
    }
    EXPECT_EQ(Parse(lf).ToText(), Parse(crlf).ToText());
    // The comparison above would also pass if both texts were read wrongly in the same way, so
    // this pins the result: 2 and 3 joined to 23.
    EXPECT_EQ(Parse(crlf).ToText(), Lines({"[A]", "x = \"1\"", "", "[B]", "y = 23", ""}));
}

// The first piece has no quotes, so the joined value is written without them, although the second
// piece had some.
TEST(IniRead, JoinedRunTakesTheQuotedMarkOfItsFirstItem) {
    const auto document = Parse(Lines({"[S]", "n Line0001 = 1", "n Line0002 = \"2\""}));
    std::int32_t value = 0;
    EXPECT_EQ(document.GetInt("S", "n", value), kValid);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(document.ToText(), Lines({"[S]", "n = 12", ""}));
}

TEST(IniRead, NamesLongerThan255AreCut) {
    // The whole line has 304 characters, far below the 1024 at which lines are cut, so only the
    // limit on names is at work.
    const auto document = Parse(Lines({"[S]", std::string(300, 'k') + " = v"}));
    EXPECT_EQ(GetString(document, "S", std::string(255, 'k')), "v");
}

TEST(IniRead, TextThatIsNotIniReadsAsAnEmptyDocument) {
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // The text does contain an equals sign, but an item before the first section is dropped.
    EXPECT_TRUE(Parse("\x7f"
                      "ELF\x01\x02 no sections = here")
                    .Sections()
                    .empty());
}

// The size counts one place beyond the characters kept, so 4 gives "abc" and 1 gives nothing. The
// result tells whether the item exists, not whether its value fitted, and stays true even for size
// 0.
TEST(IniGetString, BufferSizeCutsAndEmptiesFirst) {
    const auto document = Parse(Lines({"[S]", "x = \"abcdef\""}));
    std::string buffer = "stale";
    EXPECT_TRUE(document.GetStringIntoBuffer("S", "x", buffer, 4));
    EXPECT_EQ(buffer, "abc");
    EXPECT_TRUE(document.GetStringIntoBuffer("S", "x", buffer, 1));
    EXPECT_EQ(buffer, "");
    EXPECT_TRUE(document.GetStringIntoBuffer("S", "x", buffer, 0));
    EXPECT_EQ(buffer, "");
    buffer = "stale";
    EXPECT_FALSE(document.GetStringIntoBuffer("S", "y", buffer, 10));
    EXPECT_EQ(buffer, "");
}

TEST(IniDocument, PutThenGetIgnoresLetterCaseOfNames) {
    IniDocument document;
    EXPECT_TRUE(document.PutString("S", "t", "x\"y"));
    EXPECT_TRUE(document.PutInt("S", "i", -4));
    std::string text;
    std::int32_t value = 0;
    EXPECT_TRUE(document.GetStringIntoBuffer("s", "T", text, 100));
    EXPECT_EQ(text, "x\"y");
    EXPECT_EQ(document.GetInt("S", "i", value), kValid);
    EXPECT_EQ(value, -4);
    // A text that is present but no number is invalid, which callers can tell apart from a missing
    // item.
    EXPECT_EQ(document.GetInt("S", "t", value), kInvalid);
}

}  // namespace
}  // namespace vantrel
