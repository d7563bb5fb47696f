/*
 * Turns text that arrives in pieces into whole lines on one stream, and keeps a progress bar in
 * place on the other. Pieces gather in pending_; the finished lines are cut off its front,
 * converted and written, with the bar erased before and redrawn after where both streams share a
 * screen. A bar is started, advanced and finished in that order. Close comes last, since it ends
 * the bar and writes what never got its line end.
 */
#include "cli/console_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

constexpr int kBarWidth = 30;
// CR goes back to the first column and ESC [ K clears to the end of the line, so the bar is
// redrawn in place.
constexpr std::string_view kEraseLine = "\r\033[K";

// Takes the complete lines from the front of pending. A CR at its very end may still be
// the first half of a CR LF, so it waits.
std::vector<std::string> TakeCompleteLines(std::string& pending) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = pending.find_first_of("\r\n", start);
        if (end == std::string::npos) break;
        std::size_t next = end + 1;
        if (pending[end] == '\r') {
            // Breaking before start moves keeps the whole line: "ab\r" waits, and a following "\n"
            // completes one line instead of adding an empty one.
            if (next == pending.size()) break;
            if (pending[next] == '\n') ++next;
        }
        lines.push_back(pending.substr(start, end - start));
        start = next;
    }
    pending.erase(0, start);
    return lines;
}

void AppendEscaped(std::string& out, unsigned value) {
    // Room for the backslash, the x, two digits and the closing NUL.
    std::array<char, 5> escaped{};
    std::snprintf(escaped.data(), escaped.size(), "\\x%02X", value & 0xFFU);
    out += escaped.data();
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::string pending(bytes);
    auto lines = TakeCompleteLines(pending);
    // "a\n" leaves nothing here and gives one line; "a\r" leaves "a\r", whose CR is an end and not
    // text.
    if (!pending.empty()) {
        if (pending.back() == '\r') pending.pop_back();
        lines.push_back(pending);
    }
    return lines;
}

std::string LastTextLine(std::string_view bytes) {
    const auto lines = SplitLines(bytes);
    // Only spaces count as blank, so a line that holds just a TAB is found.
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
        return line.find_first_not_of(' ') != std::string::npos;
    });
    return last == lines.rend() ? std::string() : *last;
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c0 = (byte < 0x20 && byte != '\t') || byte == 0x7F;
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        // In UTF-8 a C1 character is C2 followed by 80 to 9F: C2 9B comes out as \x9B, and both
        // bytes are used up.
        const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (c0) {
            AppendEscaped(out, byte);
        } else if (c1) {
            AppendEscaped(out, next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

ConsoleWriter::ConsoleWriter(std::ostream& out, bool outIsTerminal, std::ostream& err,
                             bool errIsTerminal)
    : out_(out), err_(err), outIsTerminal_(outIsTerminal), errIsTerminal_(errIsTerminal) {}

std::string ConsoleWriter::Shown(std::string_view line) const {
    // Converted first, because EscapeControls finds C1 characters only in their UTF-8 form.
    const std::string text = Utf8TextFromBytes(line);
    return outIsTerminal_ ? EscapeControls(text) : text;
}

void ConsoleWriter::Status(std::string_view bytes) {
    pending_.append(bytes);
    WriteLines(TakeCompleteLines(pending_));
}

void ConsoleWriter::StatusLine(std::string_view line) {
    // If pending_ is "ab\r", this LF completes the CR LF, so no blank line appears.
    if (!pending_.empty()) Status("\n");
    Status(std::string(line) + "\n");
}

void ConsoleWriter::WriteLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const bool barInTheWay = BarOnScreen() && SharesScreen();
    if (barInTheWay) EraseBar();
    for (const auto& line : lines) out_ << Shown(line) << '\n';
    // The streams are separate, so the lines must be out before the bar is drawn below them.
    out_.flush();
    if (barInTheWay) DrawBar();
}

// The text must bring its own line end: the redrawn bar begins by erasing the line the cursor is
// on.
void ConsoleWriter::Note(std::string_view text) {
    if (BarOnScreen()) EraseBar();
    err_ << text;
    err_.flush();
    if (BarOnScreen()) DrawBar();
}

void ConsoleWriter::TerminalNote(std::string_view text) {
    if (errIsTerminal_) Note(text);
}

void ConsoleWriter::StartBar(std::string_view step, std::string_view unit, int total) {
    step_ = step;
    unit_ = unit;
    total_ = total;
    done_ = 0;
    barActive_ = true;
    DrawBar();
}

void ConsoleWriter::AdvanceBar() {
    ++done_;
    DrawBar();
}

void ConsoleWriter::FinishBar() {
    if (!BarOnScreen()) {
        barActive_ = false;
        return;
    }
    // Drawn before barActive_ is cleared, since DrawBar does nothing without an active bar.
    DrawBar();
    err_ << '\n';
    err_.flush();
    barActive_ = false;
}

void ConsoleWriter::Close() {
    FinishBar();
    if (pending_.empty()) return;
    const bool ended = pending_.back() == '\r';
    if (ended) pending_.pop_back();
    out_ << Shown(pending_);
    // On a terminal the line is ended even if the text was not; redirected output gets no line end
    // that did not arrive.
    if (ended || outIsTerminal_) out_ << '\n';
    out_.flush();
    pending_.clear();
}

void ConsoleWriter::EraseBar() {
    err_ << kEraseLine;
    err_.flush();
}

void ConsoleWriter::DrawBar() {
    if (!BarOnScreen()) return;
    // Clamping done_ keeps the count of blanks from going negative, and a total of 0 gives an
    // empty bar. With 5 of 12 done, 30 * 5 / 12 gives 12 marks.
    const int filled = total_ > 0 ? kBarWidth * std::min(done_, total_) / total_ : 0;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ');
    err_ << kEraseLine << step_ << " [" << bar << "] " << done_ << '/' << total_ << ' ' << unit_;
    err_.flush();
}

}  // namespace vantrel::cli
