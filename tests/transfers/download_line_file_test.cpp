// Reading S-record files line by line: terminators, empty lines, long lines, the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfers/download_fixtures.h"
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
        EXPECT_EQ(file.CountLines(kLineCapacity), static_cast<int>(c.lines.size()));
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
    EXPECT_EQ(file.CountLines(kLineCapacity), 0);
}

TEST(DownloadLineFile, ReadErrorEndsTheLines) {
    // A directory opens for reading but every read of it fails.
    TempDirectory scratch;
    TextLineFile file;
    ASSERT_TRUE(file.Open(scratch.File("")));
    std::vector<char> buffer(kLineCapacity);
    EXPECT_EQ(file.ReadLine(buffer.data(), kLineCapacity), kFileReadError);
}

}  // namespace
}  // namespace vantrel::testing
