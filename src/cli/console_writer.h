#pragma once
// What the command line writes on standard output and standard error. Status texts come
// in pieces as the sensor's bytes arrive; they are written as whole lines, each read by
// the one bytes-to-text rule. On a terminal, control characters are escaped and a
// progress bar lives on the last line: status lines scroll above it and it is drawn
// again below them, so that neither overwrites the other.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// The lines of a text: LF, CR LF and a lone CR each end one; a rest without an end is
// the last line.
std::vector<std::string> SplitLines(std::string_view bytes);

// The last of those lines that holds more than blanks; empty when none does.
std::string LastTextLine(std::string_view bytes);

// A line as a terminal shows it: control characters (C0 but TAB, DEL, C1) as \xNN.
std::string EscapeControls(std::string_view text);

class ConsoleWriter {
public:
    // A terminal's standard output and standard error are taken to share one screen.
    ConsoleWriter(std::ostream& out, bool outIsTerminal, std::ostream& err, bool errIsTerminal);

    // Writes the lines the piece completes; the rest waits for its line end.
    void Status(std::string_view bytes);
    // A line that begins on a line of its own: a line still without its end is ended first.
    void StatusLine(std::string_view line);
    // A line of the program's own on standard error.
    void Note(std::string_view text);
    // A note that only someone watching needs: on a terminal's standard error, else nowhere.
    void TerminalNote(std::string_view text);

    // The bar shows on a terminal's standard error only.
    void StartBar(std::string_view step, std::string_view unit, int total);
    void AdvanceBar();
    // Leaves the bar's last state on its line.
    void FinishBar();

    // The end of the run: a last line without its end is written as it is.
    void Close();

private:
    bool SharesScreen() const { return outIsTerminal_ && errIsTerminal_; }
    bool BarOnScreen() const { return barActive_ && errIsTerminal_; }
    std::string Shown(std::string_view line) const;
    void WriteLines(const std::vector<std::string>& lines);
    void EraseBar();
    void DrawBar();

    std::ostream& out_;
    std::ostream& err_;
    bool outIsTerminal_;
    bool errIsTerminal_;
    std::string pending_;  // bytes after the last complete line
    bool barActive_ = false;
    std::string step_;
    std::string unit_;
    int total_ = 0;
    int done_ = 0;
};

}  // namespace vantrel::cli
