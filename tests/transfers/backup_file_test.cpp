// The backup file on the real file system: the exact form written, the forms read back,
// the files refused, and writes that the disk refuses.

#include "files/backup_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "eeprom_test_support.h"
#include "files_test_support.h"

namespace vantrel::testing {
namespace {

using BackupFileTest = ScratchDirectoryTest;

// The file is the image turned on its side: each page is a column and each word index a line, so
// three pages give three values a line. The two literals pin the exact bytes, which matters
// because the other tests build their files and expectations with BackupText.
TEST(BackupFileFormat, IsUnpaddedTabSeparatedWithCrLfAfterEveryLine) {
    EepromImageWords image{};
    image[0] = 4660;                     // page 0, word 0
    image[kWordsPerPage] = 65535;        // page 1, word 0
    // The last word of the last page written, so it must come out as the last value of the last
    // line.
    image[2 * kWordsPerPage + 255] = 7;  // page 2, word 255
    const std::string text = FormatBackupFile(image, 3);
    EXPECT_EQ(text.substr(0, 14), "4660\t65535\t0\r\n");
    EXPECT_EQ(text.substr(text.size() - 7), "0\t0\t7\r\n");
    EXPECT_EQ(text, BackupText(image, 3));
    const EepromImageWords pattern = PatternImage();
    EXPECT_EQ(FormatBackupFile(pattern, 64), BackupText(pattern, 64));
}

// Every form the reader accepts gives back the same image.
TEST(BackupFileReader, AcceptsEveryAllowedForm) {
    struct Case {
        const char* name;
        std::size_t pages;
        TextForm form;
        // Added after everything BackupText wrote; a row that leaves it out adds nothing.
        std::string tail = "";
    };
    const Case cases[] = {
        {"as written, 16 columns", 16, {}},
        {"as written, 64 columns", 64, {}},
        {"padded to ten characters", 16, {.before = "      "}},
        {"blanks on both sides", 64, {.before = " ", .after = "  "}},
        {"tab after the last value", 16, {.lastTab = "\t"}},
        {"tab and blanks after the last value", 16, {.lastTab = "\t  "}},
        {"LF line ends", 64, {.lineEnd = "\n"}},
        {"no line end after the last line", 16, {.endAfterLast = false}},
        {"LF and no end after the last line", 16, {.lineEnd = "\n", .endAfterLast = false}},
        {"empty lines after the last", 16, {}, "\r\n\n\r\n"},
        {"blank lines after the last", 16, {}, "  \t\r\n \n"},
        {"leading zeros", 16, {.before = "000"}},
    };
    const EepromImageWords expected = PatternImage();
    for (const auto& c : cases) {
        EepromImageWords image{};
        EXPECT_TRUE(Done(ParseBackupFile(BackupText(expected, c.pages, c.form) + c.tail, c.pages,
                                         image)))
            << c.name;
        // A 16-page file fills only the first 16 * 256 = 4096 words of the image, so the
        // comparison stops there instead of covering the whole array.
        EXPECT_TRUE(
            std::equal(image.begin(), image.begin() + c.pages * kWordsPerPage, expected.begin()))
            << c.name;
    }
}

// A value at the given line and position replaced by a text.
std::string WithValue(std::string text, std::size_t line, std::size_t value,
                      const std::string& replacement) {
    std::size_t at = 0;
    for (std::size_t l = 1; l < line; ++l) at = text.find('\n', at) + 1;
    for (std::size_t v = 1; v < value; ++v) at = text.find('\t', at) + 1;
    // The last value of a line has no tab after it and ends at the CR, so this needs text with CR
    // LF line ends.
    const std::size_t end = text.find_first_of("\t\r", at);
    return text.replace(at, end - at, replacement);
}

// The first n lines of a text, each with its line end.
std::string FirstLines(const std::string& text, std::size_t n) {
    // After each step end lies just behind a line feed, so the cut keeps the last line's end; n =
    // 0 gives an empty text.
    std::size_t end = 0;
    for (std::size_t line = 0; line < n; ++line) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

TEST(BackupFileReader, RefusesWhatIsNoBackupOfTheProjectsPages) {
    const EepromImageWords good = PatternImage();
    const std::string sixteen = BackupText(good, 16);
    const std::string lines255 = FirstLines(sixteen, 255);
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    // CR alone ends no line: 256 lines of 15 tabs each become one line with 3840 tabs, hence 3841
    // values. One tab after the last value is allowed, so two make an empty 17th. The binary row
    // needs its explicit length, or the string would stop at the first NUL, and its literal is
    // split because the E would otherwise join the hex escape. Its complaint is about the count,
    // which is therefore checked before the value itself.
    const Case cases[] = {
        {"empty", "", "THE FILE IS EMPTY"},
        {"one line end", "\r\n", "LINE 1 HOLDS 0 VALUES, THE PROJECT HAS 16 PAGES"},
        {"255 lines", lines255, "IT ENDS AFTER LINE 255, A BACKUP FILE HAS 256 LINES"},
        {"64 columns for 16 pages", BackupText(good, 64),
         "LINE 1 HOLDS 64 VALUES, THE PROJECT HAS 16 PAGES"},
        {"15 columns", BackupText(good, 15), "LINE 1 HOLDS 15 VALUES, THE PROJECT HAS 16 PAGES"},
        {"an empty value on line 17", WithValue(sixteen, 17, 2, ""),
         "LINE 17, VALUE 2 IS NOT A NUMBER FROM 0 TO 65535"},
        {"65536", WithValue(sixteen, 3, 5, "65536"),
         "LINE 3, VALUE 5 IS NOT A NUMBER FROM 0 TO 65535"},
        {"-1", WithValue(sixteen, 200, 1, "-1"),
         "LINE 200, VALUE 1 IS NOT A NUMBER FROM 0 TO 65535"},
        {"12a", WithValue(sixteen, 256, 16, "12a"),
         "LINE 256, VALUE 16 IS NOT A NUMBER FROM 0 TO 65535"},
        {"0x10", WithValue(sixteen, 1, 2, "0x10"),
         "LINE 1, VALUE 2 IS NOT A NUMBER FROM 0 TO 65535"},
        {"+5", WithValue(sixteen, 1, 2, "+5"), "LINE 1, VALUE 2 IS NOT A NUMBER FROM 0 TO 65535"},
        {"blank inside a value", WithValue(sixteen, 1, 2, "1 2"),
         "LINE 1, VALUE 2 IS NOT A NUMBER FROM 0 TO 65535"},
        {"99999999999999999999", WithValue(sixteen, 1, 1, "99999999999999999999"),
         "LINE 1, VALUE 1 IS NOT A NUMBER FROM 0 TO 65535"},
        {"two tabs after the last value", BackupText(good, 16, {.lastTab = "\t\t"}),
         "LINE 1 HOLDS 17 VALUES, THE PROJECT HAS 16 PAGES"},
        {"lines joined by CR alone", BackupText(good, 16, {.lineEnd = "\r"}),
         "LINE 1 HOLDS 3841 VALUES, THE PROJECT HAS 16 PAGES"},
        {"a line after the 256th", sixteen + "1\r\n",
         "LINE 257 IS NOT EMPTY, A BACKUP FILE HAS 256 LINES"},
        {"a second backup after empty lines", sixteen + "\r\n" + sixteen,
         "LINE 258 IS NOT EMPTY, A BACKUP FILE HAS 256 LINES"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\t\n",
                     12),
         "LINE 1 HOLDS 1 VALUE, THE PROJECT HAS 16 PAGES"},
    };
    for (const auto& c : cases) {
        EepromImageWords image = PatternImage(7);
        const EepromImageWords before = image;
        const auto parsed = ParseBackupFile(c.text, 16, image);
        EXPECT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.Reason(), c.problem) << c.name;
        EXPECT_EQ(image, before) << c.name << ": a refused file changes nothing";
    }
}

TEST_F(BackupFileTest, RefusesFilesThatCannotBeBackups) {
    const std::string good = BackupText(PatternImage(), 16);
    std::filesystem::create_directory(PathIn("folder"));
    // A line of 64 five-digit values with tabs and CR LF takes 385 characters, so 256 lines as
    // written need at most 98,560 bytes, far below these 10 MiB.
    WriteBytes(PathIn("huge.dat"), std::string(10 * 1024 * 1024, '1'));
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened the
    // path before looking at its type would hang here.
    ASSERT_EQ(::mkfifo(PathIn("fifo.dat").c_str(), 0600), 0);
    // Directory, two slashes and this name add up to 300 characters. The name is split after 240
    // because file systems commonly limit a single component to 255 bytes.
    const std::string longName(300 - dir_.size() - 2, 'n');
    struct Case {
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {PathIn("missing.dat"), "THE FILE DOES NOT EXIST"},
        {PathIn("folder"), "IT IS NOT A FILE"},
        {PathIn("fifo.dat"), "IT IS NOT A FILE"},
        {PathIn("huge.dat"), "IT IS LONGER THAN ANY BACKUP FILE"},
        {PathIn(longName.substr(0, 240)) + "/" + longName.substr(240),
         "THE PATH IS LONGER THAN 259 CHARACTERS"},
    };
    // The first 259 characters of the long path name a good backup: it is still not read.
    std::filesystem::create_directory(PathIn(longName.substr(0, 240)));
    // Index 4 is the long path's row, so the order of the table matters. A reader that silently
    // cut the path would find valid content here and succeed.
    const std::string cut = cases[4].path.substr(0, 259);
    WriteBytes(cut, good);
    for (const auto& c : cases) {
        EepromImageWords image{};
        const auto read = ReadBackupFile(c.path, 16, image);
        EXPECT_FALSE(read) << c.path;
        EXPECT_EQ(read.Reason(), c.problem) << c.path;
    }
}

TEST_F(BackupFileTest, WritesAndReadsBackTheSameWords) {
    const EepromImageWords image = PatternImage(3);
    ASSERT_TRUE(Done(WriteBackupFile(PathIn("EEPROM_Backup.dat"), image, 64)));
    EXPECT_EQ(ReadBytes(PathIn("EEPROM_Backup.dat")), BackupText(image, 64));
    EepromImageWords back{};
    EXPECT_TRUE(Done(ReadBackupFile(PathIn("EEPROM_Backup.dat"), 64, back)));
    // Whole arrays are compared, and back started at zero, so 64 pages must restore every word of
    // the image.
    EXPECT_EQ(back, image);
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"EEPROM_Backup.dat"});
}

// A name that was free when chosen: a file another program put there since stays as it is.
TEST_F(BackupFileTest, ANewBackupNeverReplacesAFileThatAppearedMeanwhile) {
    const std::string path = PathIn("EEPROM_Backup.dat");
    ASSERT_TRUE(Done(WriteBackupFile(path, PatternImage(1), 16, BackupWrite::kCreateNew)));
    EXPECT_EQ(ReadBytes(path), BackupText(PatternImage(1), 16));

    // A different pattern from the first write, so the content afterwards tells which of the two
    // writes is on the disk.
    const auto second = WriteBackupFile(path, PatternImage(2), 16, BackupWrite::kCreateNew);
    EXPECT_FALSE(second);
    EXPECT_FALSE(second.Reason().empty());
    EXPECT_EQ(ReadBytes(path), BackupText(PatternImage(1), 16)) << "the first writer's file";
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"EEPROM_Backup.dat"}) << "no temporary left";

    ASSERT_TRUE(Done(WriteBackupFile(path, PatternImage(2), 16, BackupWrite::kReplace)));
    EXPECT_EQ(ReadBytes(path), BackupText(PatternImage(2), 16)) << "confirmed, it is replaced";
}

TEST_F(BackupFileTest, AWriteTheDiskRefusesKeepsTheEarlierBackup) {
    const std::string path = PathIn("EEPROM_Backup.dat");
    const std::string earlier = BackupText(PatternImage(1), 16);
    WriteBytes(path, earlier);
    const EepromImageWords image = PatternImage(2);
    Result written;

    {  // The file system stops the file in the middle (a full disk looks the same).
        struct sigaction ignore {
        }, previous{};
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // EFBIG, which the code under test can report.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous);
        rlimit limit{}, saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The hard limit keeps its value, since a process without
        // privileges could not raise it again.
        limit = saved;
        // Even with one digit per value, 64 pages take 256 * 129 = 33,024 bytes, so the write is
        // sure to hit the limit partway.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        written = WriteBackupFile(path, image, 64);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        // Checked only after the limit and the signal handler are restored: both hold for the
        // whole process, and a failure message going to a log file would meet the limit too.
        EXPECT_FALSE(written);
        EXPECT_EQ(written.Reason(), "File too large");
    }
    EXPECT_EQ(ReadBytes(path), earlier);
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"EEPROM_Backup.dat"});

    // The directory "gone" does not exist, and the write must report that rather than create it.
    written = WriteBackupFile(PathIn("gone/EEPROM_Backup.dat"), image, 16);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason(), "No such file or directory");

    std::filesystem::create_directory(PathIn("folder.dat"));
    written = WriteBackupFile(PathIn("folder.dat"), image, 16);
    EXPECT_FALSE(written);
    // Only some reason is required here, not a particular text.
    EXPECT_FALSE(written.Reason().empty());
    EXPECT_TRUE(std::filesystem::is_empty(PathIn("folder.dat")));

    if (::geteuid() != 0) {  // the super-user writes into a read-only directory regardless
        ::chmod(dir_.c_str(), 0500);
        // Mode 0500 forbids new or renamed entries in the directory but leaves the existing file's
        // own mode alone. The refusal thus shows that the backup is not overwritten in place. The
        // checks are EXPECT, so the test goes on and gives the directory its rights back.
        written = WriteBackupFile(path, image, 16);
        EXPECT_FALSE(written);
        EXPECT_EQ(written.Reason(), "Permission denied");
        ::chmod(dir_.c_str(), 0700);
        EXPECT_EQ(ReadBytes(path), earlier);
    }
    EXPECT_EQ(EntriesOf(dir_), (std::set<std::string>{"EEPROM_Backup.dat", "folder.dat"}));
}

TEST_F(BackupFileTest, APathLongerThan259CharactersIsNeverWritten) {
    const std::string longName(300 - dir_.size() - 2, 'n');
    std::filesystem::create_directory(PathIn(longName.substr(0, 240)));
    const std::string path = PathIn(longName.substr(0, 240)) + "/" + longName.substr(240);
    // Guards the arithmetic above: if the pieces did not add up to 300, the refusal below would
    // prove nothing about the limit of 259.
    ASSERT_EQ(path.size(), 300U);
    const auto written = WriteBackupFile(path, PatternImage(), 16);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason(), "path longer than 259 characters");
    EXPECT_TRUE(std::filesystem::is_empty(PathIn(longName.substr(0, 240))));
}

}  // namespace
}  // namespace vantrel::testing
