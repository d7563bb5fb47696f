// The firmware-file check over real objcopy output in its three address sizes: good files
// with either line end, and a table of damages, each refused on the right line.

#include "transfers/srecord_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Ties the objcopy options to the record types they must produce. Data and termination types go in
// pairs by address size: S1 with S9 for two bytes, S2 with S8 for three, S3 with S7 for four.
struct Variant {
    // Also the stem of the file made for the variant, "S19.srec" for instance.
    const char* name;
    // Goes into the shell command without quotes, so that the shell splits it into separate
    // arguments.
    const char* objcopyOptions;
    char dataType;
    char terminationType;
};

// Data at 0x12000 lies beyond 0xFFFF and so needs three-byte addresses; S3 is forced by its own
// option. The refusal-text test takes the first entry and needs its short records to get past 17
// lines.
const Variant kVariants[] = {
    {"S19", "--srec-len 16", '1', '9'},
    {"S28", "--srec-len 32 --change-addresses 0x12000", '2', '8'},
    {"S37", "--srec-forceS3 --srec-len 64", '3', '7'},
};

// Binary mode keeps CR LF as it is in the file. A file that can't be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a check reads it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns the records without their line ends. Text after the last CR LF is not returned but
// reported as a test failure.
Lines SplitCrLf(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // EXPECT and not ASSERT: a fatal assertion can't be used in a function that returns a value.
    EXPECT_EQ(start, text.size()) << "objcopy ends every record with CR LF";
    return lines;
}

// Puts the end after the last line too, so with CR LF it undoes SplitCrLf. An empty list gives an
// empty text, which is how the "empty file" damage comes about.
std::string Join(const Lines& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// A record of the given type around the bytes, with the right count and checksum.
std::string Record(char type, const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string line = {'S', type};
    // The count covers the bytes and the checksum, but not itself. It has two digits, so at most
    // 254 bytes fit.
    const auto count = static_cast<unsigned>(bytes.size() + 1);
    // The count is part of the sum. For type '1' and the single byte 00 the sum stays 2, the
    // checksum is FD and the record is "S10200FD".
    unsigned sum = count;
    // Writes two digits, high half first, and leaves the sum alone, so the checksum itself can go
    // through it as well.
    auto put = [&](unsigned byte) {
        line += digits[(byte >> 4) & 0xF];
        line += digits[byte & 0xF];
    };
    put(count);
    for (auto byte : bytes) {
        put(byte);
        sum += byte;
    }
    // The checksum is the low byte of the sum with its bits inverted.
    put(~sum & 0xFF);
    return line;
}

// The objcopy files are made once for the whole suite and then just read; tests work on copies of
// their lines.
class SrecordCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-srec-XXXXXX").string();
        // mkdtemp writes the real name over the X characters, so it needs a string it may change,
        // and the directory is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        std::string image;
        // Gives 3, 10, 17 and so on, wrapping after 255 to 6. As 7 is odd, the first 256 bytes
        // hold each byte value once, so the records contain every hexadecimal digit.
        for (int i = 0; i < 300; ++i) image += static_cast<char>((i * 7 + 3) & 0xFF);
        WriteBytes(directory_ / "image.bin", image);
        for (const auto& variant : kVariants) {
            const auto output = directory_ / (std::string(variant.name) + ".srec");
            // The paths stand in single quotes because the command goes through the shell and a
            // temporary directory may have blanks in its name.
            const std::string command =
                std::string(VANTREL_OBJCOPY) + " -I binary -O srec " + variant.objcopyOptions +
                " '" + (directory_ / "image.bin").string() + "' '" + output.string() + "'";
            // Stops the suite's setup at the first failed conversion and shows the command, since
            // the tests can't do without these files.
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(directory_); }

    // Reads the file anew on each call, so a caller may damage the lines without touching those of
    // another test.
    static Lines GoodLines(const Variant& variant) {
        return SplitCrLf(ReadBytes(directory_ / (std::string(variant.name) + ".srec")));
    }

    // Writes the text as a file and checks it from there, as the download will.
    static SrecordFileCheck CheckText(const std::string& text) {
        // One path for all texts: each call overwrites the file of the call before. The refusal
        // test builds the same path to compare it with the message.
        const auto path = directory_ / "under-test.srec";
        WriteBytes(path, text);
        return CheckSrecordFile(path.string());
    }

    static fs::path directory_;
};

// A static data member that is not inline needs this one definition outside the class.
fs::path SrecordCheckTest::directory_;

// Guards what the other tests take for granted when they pick lines by index: a header first, a
// data record next and the termination record last.
TEST_F(SrecordCheckTest, ObjcopyOutputHasTheExpectedShape) {
    for (const auto& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        const auto lines = GoodLines(variant);
        // Fatal, because the lines below index into the vector.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front().substr(0, 2), "S0");
        EXPECT_EQ(lines[1][1], variant.dataType);
        EXPECT_EQ(lines.back()[1], variant.terminationType);
    }
}

TEST_F(SrecordCheckTest, GoodFilesPassWithEveryLineCounted) {
    for (const auto& variant : kVariants) {
        const auto lines = GoodLines(variant);
        const auto n = static_cast<int>(lines.size());
        Lines lowerCase = lines;
        // Starts at 2 to leave the "S" and the type alone. Lower-case digits are accepted, but a
        // lower-case "s" makes the line no record, as the damage table shows.
        for (std::size_t i = 2; i < lowerCase[2].size(); ++i) {
            lowerCase[2][i] = static_cast<char>(std::tolower(lowerCase[2][i]));
        }
        // Blank and note lines are good after the termination record; the damage table has the
        // same kinds of line before it, where they are refused.
        Lines withBlanksAndNotes = lines;
        withBlanksAndNotes.insert(withBlanksAndNotes.end(),
                                  {"", "; built by the release script", " "});
        // A last record without a line end still counts as a line, and "\r\n\n" adds two empty
        // ones, one with each line end. 1000 characters is the longest line accepted; the damage
        // table refuses 1001.
        const struct {
            const char* name;
            std::string text;
            int lineCount;
        } cases[] = {
            {"CR LF", Join(lines, "\r\n"), n},
            {"LF", Join(lines, "\n"), n},
            {"no line end after the last record",
             Join(lines, "\n").substr(0, Join(lines, "\n").size() - 1), n},
            {"empty lines at the end", Join(lines, "\r\n") + "\r\n\n", n + 2},
            {"blank and note lines after the termination record", Join(withBlanksAndNotes, "\r\n"),
             n + 3},
            {"lower-case digits", Join(lowerCase, "\r\n"), n},
            {"non-S line of 1000 characters", Join(lines, "\n") + std::string(1000, ';') + "\n",
             n + 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(variant.name) + ": " + c.name);
            const auto check = CheckText(c.text);
            EXPECT_TRUE(check.Ok()) << check.statusText;
            EXPECT_EQ(check.statusText, "");
            EXPECT_EQ(check.lineCount, c.lineCount);
            // The same text goes through the check that takes it from memory, where the first
            // argument is just the name for messages.
            EXPECT_EQ(CheckSrecordText("x", c.text).lineCount, c.lineCount);
        }
    }
}

struct Damage {
    const char* name;
    // Changes a good file's lines in place. The variant is passed for the case that has to build a
    // record of its data type.
    std::function<void(Lines&, const Variant&)> apply;
    SrecordFault fault;
    int line;  // 0: the whole file; negative: counted from the end (-1 is the last line)
};

// The last two digits of a record are its checksum, so nothing else changes. The new digit is
// hexadecimal and differs from the old one, which keeps the fault a wrong checksum. The line must
// not be empty.
void FlipLastDigit(std::string& line) { line.back() = line.back() == '0' ? '1' : '0'; }

const Damage kDamages[] = {
    {"checksum digit changed", [](Lines& l, const Variant&) { FlipLastDigit(l[2]); },
     SrecordFault::kWrongChecksum, 3},
    {"data digit changed", [](Lines& l, const Variant&) { l[3][12] = l[3][12] == '0' ? '1' : '0'; },
     SrecordFault::kWrongChecksum, 4},
    {"termination checksum changed", [](Lines& l, const Variant&) { FlipLastDigit(l.back()); },
     SrecordFault::kWrongChecksum, -1},
    {"letter that is no digit", [](Lines& l, const Variant&) { l[2][8] = 'G'; },
     SrecordFault::kNotHexadecimal, 3},
    {"blank after the record", [](Lines& l, const Variant&) { l[4] += ' '; },
     SrecordFault::kNotHexadecimal, 5},
    {"lone CR between two records",
     [](Lines& l, const Variant&) {
         // A CR without LF does not end a line, so the two records become one long line. Dropping
         // the second from the list keeps the line count right.
         l[2] += "\r" + l[3];
         l.erase(l.begin() + 3);
     },
     SrecordFault::kNotHexadecimal, 3},
    {"last digit missing", [](Lines& l, const Variant&) { l[4].pop_back(); },
     SrecordFault::kOddLength, 5},
    {"one data byte missing", [](Lines& l, const Variant&) { l[2].erase(10, 2); },
     SrecordFault::kByteCountMismatch, 3},
    {"one byte too many", [](Lines& l, const Variant&) { l[2].insert(10, "00"); },
     SrecordFault::kByteCountMismatch, 3},
    {"type only", [](Lines& l, const Variant&) { l[2] = l[2].substr(0, 2); },
     SrecordFault::kByteCountMismatch, 3},
    {"S4 record", [](Lines& l, const Variant&) { l[2][1] = '4'; }, SrecordFault::kUnknownRecordType,
     3},
    {"S alone", [](Lines& l, const Variant&) { l[2] = "S"; }, SrecordFault::kUnknownRecordType, 3},
    {"data record without its address",
     [](Lines& l, const Variant& v) { l[2] = Record(v.dataType, {0x00}); },
     SrecordFault::kRecordTooShort, 3},
    {"line of 1001 characters",
     [](Lines& l, const Variant&) { l[2] += std::string(1001 - l[2].size(), '0'); },
     SrecordFault::kLineTooLong, 3},
    {"non-S line of 1001 characters",
     [](Lines& l, const Variant&) { l.insert(l.begin() + 1, std::string(1001, ';')); },
     SrecordFault::kLineTooLong, 2},
    {"termination record missing", [](Lines& l, const Variant&) { l.pop_back(); },
     SrecordFault::kNoTerminationRecord, 0},
    {"data after the termination record", [](Lines& l, const Variant&) { l.push_back(l[1]); },
     SrecordFault::kDataAfterTermination, -1},
    {"second termination record", [](Lines& l, const Variant&) { l.push_back(l.back()); },
     SrecordFault::kDataAfterTermination, -1},
    {"termination record first",
     [](Lines& l, const Variant&) {
         l.insert(l.begin() + 1, l.back());
         l.pop_back();
     },
     SrecordFault::kDataAfterTermination, 3},
    {"header and termination only",
     [](Lines& l, const Variant&) {
         l = {l.front(), l.back()};
     },
     SrecordFault::kNoDataRecord, 0},
    // Before the termination record the boot loader takes records only.
    {"empty lines only",
     [](Lines& l, const Variant&) {
         // There is no data record either, but a fault on a line is reported ahead of one of the
         // whole file.
         l = {"", ""};
     },
     SrecordFault::kEmptyLine, 1},
    {"empty line between two records",
     [](Lines& l, const Variant&) { l.insert(l.begin() + 3, ""); }, SrecordFault::kEmptyLine, 4},
    {"empty line before the termination record",
     [](Lines& l, const Variant&) { l.insert(l.end() - 1, ""); }, SrecordFault::kEmptyLine, -2},
    {"note before the header",
     [](Lines& l, const Variant&) { l.insert(l.begin(), "; built by the release script"); },
     SrecordFault::kNotARecord, 1},
    {"blank line between two records",
     [](Lines& l, const Variant&) { l.insert(l.begin() + 2, " "); }, SrecordFault::kNotARecord, 3},
    {"record in lower case", [](Lines& l, const Variant&) { l[2][0] = 's'; },
     SrecordFault::kNotARecord, 3},

    {"empty file", [](Lines& l, const Variant&) { l.clear(); }, SrecordFault::kNoDataRecord, 0},
};

TEST_F(SrecordCheckTest, DamagedFilesAreRefusedOnTheRightLine) {
    for (const auto& variant : kVariants) {
        for (const auto& damage : kDamages) {
            SCOPED_TRACE(std::string(variant.name) + ": " + damage.name);
            auto lines = GoodLines(variant);
            damage.apply(lines, variant);
            // Counted after the damage, which may have added or removed lines.
            const auto lineCount = static_cast<int>(lines.size());
            // With 21 lines, -1 gives 21 + 1 - 1 = 21, the last line, and -2 gives 20. Zero and
            // positive numbers are used as they are.
            const int expectedLine = damage.line < 0 ? lineCount + 1 + damage.line : damage.line;
            // Fault, line and count have to be the same for either line end.
            for (const char* end : {"\r\n", "\n"}) {
                const auto check = CheckText(Join(lines, end));
                EXPECT_EQ(check.fault, damage.fault) << check.statusText;
                EXPECT_EQ(check.line, expectedLine);
                // All lines are counted, even those after the fault.
                EXPECT_EQ(check.lineCount, lineCount);
                EXPECT_FALSE(check.Ok());
            }
        }
    }
}

TEST_F(SrecordCheckTest, TheRefusalNamesFileLineAndFault) {
    auto lines = GoodLines(kVariants[0]);
    FlipLastDigit(lines[16]);
    const auto path = (directory_ / "under-test.srec").string();
    EXPECT_EQ(CheckText(Join(lines, "\r\n")).statusText,
              "\nATTENTION! \nFIRMWARE FILE IS DAMAGED: " + path +
                  "\nLINE 17: WRONG CHECKSUM\nFIRMWARE UPDATE CAN NOT BE DONE!\n");

    lines = GoodLines(kVariants[0]);
    lines.pop_back();
    // A fault of the whole file has no "LINE" part. The path need not exist, as the text is passed
    // in and the name is just shown.
    EXPECT_EQ(CheckSrecordText("/fw/new.s19", Join(lines, "\n")).statusText,
              "\nATTENTION! \nFIRMWARE FILE IS DAMAGED: /fw/new.s19\nNO TERMINATION RECORD (S7, "
              "S8 OR S9)\nFIRMWARE UPDATE CAN NOT BE DONE!\n");

    lines = GoodLines(kVariants[0]);
    lines.insert(lines.begin() + 2, "");
    lines.insert(lines.begin() + 5, "; checked by QA");
    EXPECT_EQ(CheckSrecordText("/fw/new.s19", Join(lines, "\n")).statusText,
              "\nATTENTION! \nFIRMWARE FILE IS DAMAGED: /fw/new.s19\nLINE 3: EMPTY LINE BEFORE "
              "THE TERMINATION RECORD\nFIRMWARE UPDATE CAN NOT BE DONE!\n");
    lines.erase(lines.begin() + 2);
    EXPECT_EQ(CheckSrecordText("/fw/new.s19", Join(lines, "\n")).statusText,
              "\nATTENTION! \nFIRMWARE FILE IS DAMAGED: /fw/new.s19\nLINE 5: NOT AN "
              "S-RECORD\nFIRMWARE UPDATE CAN NOT BE DONE!\n");
}

TEST_F(SrecordCheckTest, AFileThatCannotBeReadIsRefused) {
    // The second path is a directory: it exists, and on Linux it can be opened, but reading it
    // fails. Both must end in the same refusal.
    for (const auto& path : {directory_ / "no-such-file.s19", directory_}) {
        SCOPED_TRACE(path.string());
        const auto check = CheckSrecordFile(path.string());
        EXPECT_EQ(check.fault, SrecordFault::kCannotRead);
        EXPECT_EQ(check.line, 0);
        EXPECT_EQ(check.lineCount, 0);
        EXPECT_EQ(check.statusText, "\nATTENTION! \nFIRMWARE FILE CAN NOT BE OPENED OR READ: " +
                                        path.string() + "\nFIRMWARE UPDATE CAN NOT BE DONE!\n");
    }
}

}  // namespace
}  // namespace vantrel
