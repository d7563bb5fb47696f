// Reading S-record files line by line: terminators, empty lines, long lines, the end.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "transfers/download_fixtures.h"
#include "transfers/srecord_check.h"
#include "transfers/text_line_file.h"

namespace vantrel::testing {
namespace {

constexpr int kLineCapacity = 1000;

// Every result of ReadLine until the first negative one, lines as texts.
struct ReadResult {
    std::vector<std::string> lines;
    int end = 0;
};

ReadResult ReadAll(TextLineFile& file, int capacity = kLineCapacity) {
    ReadResult result;
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    for (;;) {
        const int length = file.ReadLine(buffer.data(), capacity);
        if (length < 0) {
            result.end = length;
            return result;
        }
        result.lines.emplace_back(buffer.data(), static_cast<std::size_t>(length));
    }
}

TEST(DownloadLineFile, GivesLinesWithoutTheirEnds) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string full(1000, 'A');
    const Case cases[] = {
        {"LF", "S0\nS1\n", {"S0", "S1"}},
        {"CR LF", "S0\r\nS1\r\n", {"S0", "S1"}},
        {"mixed, last without end", "S0\r\nS1\nS9", {"S0", "S1", "S9"}},
        {"empty lines", "\nS0\n\r\n\nS9\n", {"", "S0", "", "", "S9"}},
        {"lone CR stays", "S0\rX\r\r\nS9", {"S0\rX\r", "S9"}},
        {"empty file", "", {}},
        {"exactly 1000 characters", full + "\r\nS9\n", {full, "S9"}},
        {"1001 characters", full + "B\nS9\n", {full, "B", "S9"}},
        {"1000 characters then CR and text", full + "\rB\n", {full, "\rB"}},
        {"5000 characters",
         std::string(5000, 'C') + "\n",
         {std::string(1000, 'C'), std::string(1000, 'C'), std::string(1000, 'C'),
          std::string(1000, 'C'), std::string(1000, 'C')}},
    };
    TempDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.File("lines.s19");
        WriteFileBytes(path, c.content);
        TextLineFile file;
        ASSERT_TRUE(file.Open(path));
        const ReadResult read = ReadAll(file);
        EXPECT_EQ(read.lines, c.lines);
        EXPECT_EQ(read.end, kEndOfFile);
        std::vector<char> buffer(kLineCapacity);
        EXPECT_EQ(file.ReadLine(buffer.data(), kLineCapacity), kEndOfFile) << "stays at the end";
    }
}

TEST(DownloadLineFile, UnopenedFileReadsAsAnError) {
    TempDirectory scratch;
    TextLineFile file;
    EXPECT_FALSE(file.Open(scratch.File("missing.s19")));
    std::vector<char> buffer(kLineCapacity);
    EXPECT_EQ(file.ReadLine(buffer.data(), kLineCapacity), kFileReadError);
}

TEST(DownloadLineFile, ReadErrorEndsTheLines) {
    // A directory opens for reading but every read of it fails.
    TempDirectory scratch;
    TextLineFile file;
    ASSERT_TRUE(file.Open(scratch.File("")));
    std::vector<char> buffer(kLineCapacity);
    EXPECT_EQ(file.ReadLine(buffer.data(), kLineCapacity), kFileReadError);
}

// The check's line count is the progress bar's total: for every file it accepts, it must be
// the number of lines this reader gives. Files are put together at random from records,
// lines that are no records, and every kind of line end, near the 1000-character limit too.
TEST(DownloadLineFile, GivesAsManyLinesAsTheCheckCountsInEveryAcceptedFile) {
    const std::vector<std::string> records{"S00600004844521B",
                                           "S1130000285F245F2212226A000424290008237C2A"};
    const std::vector<std::string> others{"",
                                          " ",
                                          "\r",
                                          "x\ry",
                                          "x\r",
                                          "\r\r",
                                          std::string(1000, 'x'),
                                          std::string(999, 'x') + "\r",
                                          std::string(998, 'x') + "\r\r",
                                          std::string(1001, 'x')};
    const std::vector<std::string> ends{"\n", "\r\n", "\r\r\n"};
    const std::vector<std::string> recordEnds{"\n", "\r\n"};  // a record takes no CR of its own
    std::mt19937 random(12);
    const auto pick = [&random](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    TempDirectory scratch;
    const std::string path = scratch.File("random.s19");
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i) {
            text += pick(others) + pick(ends);
        }
        text += pick(records) + pick(recordEnds);
        for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i) {
            text +=
                random() % 2 == 0 ? pick(others) + pick(ends) : pick(records) + pick(recordEnds);
        }
        text += "S9030000FC";
        const int after = std::uniform_int_distribution<int>(0, 2)(random);
        if (after > 0 || random() % 2 == 0) text += pick(recordEnds);
        for (int i = after; i > 0; --i) {
            text += pick(others);
            if (i > 1 || random() % 2 == 0) text += pick(ends);
        }

        WriteFileBytes(path, text);
        const SrecordFileCheck check = CheckSrecordFile(path);
        if (!check.Ok()) continue;
        ++accepted;
        TextLineFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(static_cast<int>(ReadAll(file).lines.size()), check.lineCount) << text;
    }
    EXPECT_GT(accepted, 100) << "too few accepted files to tell";
}

}  // namespace
}  // namespace vantrel::testing
