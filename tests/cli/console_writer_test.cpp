// What the command line writes: whole lines by the bytes-to-text rule, control characters
// escaped on a terminal, and a progress bar that shares the terminal's last line with
// nothing. The terminal is a captured stream played on a small screen model.

#include "cli/console_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// Rows of a terminal after the bytes: CR goes to the line's start, LF to the next line's
// start (as the terminal's output processing has it), ESC [ K erases to the line's end,
// anything else is written over what is there.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string& row = rows.back();
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\033[K") == 0) {
            row.resize(std::min(row.size(), column));
            i += 2;
        } else {
            if (row.size() <= column) row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    return rows;
}

struct Terminal {
    std::ostringstream screen;
    ConsoleWriter console{screen, true, screen, true};
};

TEST(ConsoleWriterTest, StatusLinesScrollAboveTheBarAndNeverShareItsLine) {
    Terminal terminal;
    ConsoleWriter& console = terminal.console;
    console.Status("\nDOWNLOAD OF NEW FIRMWARE.");
    console.Status("\r\n\r\n Waiting for application S-Record.");
    console.StartBar("Firmware", "records", 3);
    // The boot loader's answers arrive a byte or two at a time.
    for (const char* piece : {"\r", "\nS1", " OK", "\r", "\n"}) console.Status(piece);
    console.AdvanceBar();
    console.Status("S1 OK\r\n");
    console.AdvanceBar();
    console.Note("\nA NOTE OF OUR OWN.\n");
    console.Status("Application started from address 0x0000\r\n");
    console.AdvanceBar();
    console.FinishBar();
    console.Status(" \nFIRMWARE UPDATE SUCCESSFUL! \n");
    console.Close();

    const std::string bar = "Firmware [##############################] 3/3 records";
    EXPECT_EQ(
        Screen(terminal.screen.str()),
        (std::vector<std::string>{"", "DOWNLOAD OF NEW FIRMWARE.", "",
                                  " Waiting for application S-Record.", "S1 OK", "S1 OK", "",
                                  "A NOTE OF OUR OWN.", "Application started from address 0x0000",
                                  bar, " ", "FIRMWARE UPDATE SUCCESSFUL! ", ""}));
}

TEST(ConsoleWriterTest, TheBarIsRedrawnBelowEachNewLine) {
    Terminal terminal;
    terminal.console.StartBar("Backup", "pages", 2);
    terminal.console.AdvanceBar();
    terminal.console.Status("\nEEPROM DATA WILL BE READ FROM SENSOR.\n");
    // Before the bar finishes, it is the last line, with its state so far.
    EXPECT_EQ(Screen(terminal.screen.str()),
              (std::vector<std::string>{"", "EEPROM DATA WILL BE READ FROM SENSOR.",
                                        "Backup [###############               ] 1/2 pages"}));
}

TEST(ConsoleWriterTest, WhatGoesWhereByTerminalOrNot) {
    const struct {
        const char* name;
        bool outIsTerminal;
        bool errIsTerminal;
        std::string out;
        std::string err;
    } cases[] = {
        // Piped output keeps the text as the rule reads it; the bar needs a terminal.
        {"both piped", false, false, "ID\x1B[2J \xC2\xB5\nlast", ""},
        {"output piped, terminal error", false, true, "ID\x1B[2J \xC2\xB5\nlast",
         "\r\033[KStep [                              ] 0/1 units"
         "\r\033[KStep [                              ] 0/1 units\n"},
        // A terminal shows the sensor's control characters as \xNN and ends the last line.
        {"terminal output, piped error", true, false, "ID\\x1B[2J \xC2\xB5\nlast\n", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        ConsoleWriter console(out, c.outIsTerminal, err, c.errIsTerminal);
        console.StartBar("Step", "units", 1);
        console.Status("ID\x1B[2J \xB5\r\nla");
        console.Status("st");
        console.Close();
        EXPECT_EQ(out.str(), c.out) << c.name;
        EXPECT_EQ(err.str(), c.err) << c.name;
    }
}

TEST(ConsoleWriterTest, EachLineIsReadByTheRuleOnItsOwn) {
    std::ostringstream out;
    std::ostringstream err;
    ConsoleWriter console(out, false, err, false);
    // A UTF-8 letter split across two reads, and a Windows-1252 line beside it.
    console.Status("VANTREL \xC2");
    console.Status("\xB5-SENSOR\nSN \xB5");
    console.Status("42\n");
    EXPECT_EQ(out.str(),
              "VANTREL \xC2\xB5-SENSOR\nSN \xC2\xB5"
              "42\n");
}

TEST(ConsoleWriterTest, SplitLinesEndsALineAtLfCrLfOrALoneCr) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", "", {}},
        {"LF and CR LF", "a\nb\r\nc", {"a", "b", "c"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"empty lines stay", "\n\r\n", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.name;
}

TEST(ConsoleWriterTest, EscapeControlsLeavesTextAndTabs) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"text and tab", "SN\t0042 \xC2\xB5", "SN\t0042 \xC2\xB5"},
        {"C0 and DEL", std::string("a\x07\x1B\x7F", 4) + std::string(1, '\0'),
         "a\\x07\\x1B\\x7F\\x00"},
        {"C1 as UTF-8",
         "\xC2\x9B"
         "2J",
         "\\x9B2J"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace vantrel::cli
