// The lines of an S-record file as the download streams them: terminators, empty lines,
// the end, and the same count as the check's in every file it accepts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_line_file.h"
#include "transfers/download_fixtures.h"
#include "transfers/srecord_check.h"

namespace vantrel::testing {
namespace {

std::vector<std::string> AllLines(std::string_view text) {
    TextLines lines(text);
    std::vector<std::string> all;
    for (std::string_view line; lines.Next(line);) all.emplace_back(line);
    return all;
}

TEST(DownloadLines, GivesLinesWithoutTheirEnds) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string longLine(5000, 'C');
    const Case cases[] = {
        {"LF", "S0\nS1\n", {"S0", "S1"}},
        {"CR LF", "S0\r\nS1\r\n", {"S0", "S1"}},
        {"mixed, last without end", "S0\r\nS1\nS9", {"S0", "S1", "S9"}},
        {"empty lines", "\nS0\n\r\n\nS9\n", {"", "S0", "", "", "S9"}},
        {"lone CR stays", "S0\rX\r\r\nS9", {"S0\rX\r", "S9"}},
        {"CR at the very end stays", "S0\nS9\r", {"S0", "S9\r"}},
        {"empty text", "", {}},
        {"one LF", "\n", {""}},
        {"a long line is one line", longLine + "\nS9\n", {longLine, "S9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllLines(c.content), c.lines);
    }
}

// The check's line count is the progress bar's total: for every file it accepts, it must be
// the number of lines the download streams from the copy it checked. Files are put together
// at random from records, lines after the termination record that are no records, and every
// kind of line end, near the 1000-character limit too.
TEST(DownloadLines, AsManyAsTheCheckCountsInEveryAcceptedFile) {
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
        std::string text = pick(records) + pick(recordEnds);
        for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i) {
            text += pick(records) + pick(recordEnds);
        }
        text += "S9030000FC";
        const int after = std::uniform_int_distribution<int>(0, 3)(random);
        if (after > 0 || random() % 2 == 0) text += pick(recordEnds);
        for (int i = after; i > 0; --i) {
            text += pick(others);
            if (i > 1 || random() % 2 == 0) text += pick(ends);
        }

        WriteFileBytes(path, text);
        std::string contents;
        const SrecordFileCheck check = CheckSrecordFile(path, contents);
        if (!check.Ok()) continue;
        ++accepted;
        EXPECT_EQ(contents, text);
        EXPECT_EQ(static_cast<int>(AllLines(contents).size()), check.lineCount) << text;
    }
    EXPECT_GT(accepted, 100) << "too few accepted files to tell";
}

}  // namespace
}  // namespace vantrel::testing
