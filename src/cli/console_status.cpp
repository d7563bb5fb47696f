/*
 * Collects the status texts for the report while it echoes them, and drives the progress bar. Held
 * chatter is collected at once but shown only as its last line, before the next text or at the
 * end.
 */
#include "cli/console_status.h"

#include "cli/console.h"
#include "operations/front_end_transfers.h"

namespace vantrel::cli {

void ConsoleStatusWindow::Append(std::string_view text) {
    all.append(text);
    if (!echo_) return;
    // The held line is older than this text, so it must come out first.
    ShowHeldChatter();
    console_.Status(text);
}

void ConsoleStatusWindow::AppendChatter(std::string_view text) {
    if (!quietChatter_) {
        Append(text);
        return;
    }
    all.append(text);
    heldChatter_.append(text);
    // Only the last line is ever shown; a line is far shorter than this.
    constexpr std::size_t kHeldBytes = 4096;
    if (heldChatter_.size() > kHeldBytes) {
        // Drops the oldest bytes: 4100 held lose their first 4.
        heldChatter_.erase(0, heldChatter_.size() - kHeldBytes);
    }
}

void ConsoleStatusWindow::ShowHeldChatter() {
    if (heldChatter_.empty()) return;
    const std::string last = LastTextLine(heldChatter_);
    heldChatter_.clear();
    if (!last.empty()) console_.StatusLine(last);
}

void ConsoleStatusWindow::Reset(std::string_view text) { all.assign(text); }

void ConsoleProgress::Start(std::string_view step, std::string_view unit, int total) {
    // Only a download's stream is reported to the event pump on finishing.
    streaming_ = step == download_texts::kProgressStep;
    streamTotal_ = total;
    streamAnswered_ = 0;
    console_.StartBar(stage_.empty() ? step : std::string_view(stage_), unit, total);
}

void ConsoleProgress::ShowWait(std::string_view text) {
    stage_.clear();
    console_.TerminalNote(std::string(text) + "\n");
}

void ConsoleProgress::Advance() {
    ++streamAnswered_;
    console_.AdvanceBar();
}

void ConsoleProgress::Finish() {
    // With 120 records, 120 answers make the stream whole and 119 do not.
    if (streaming_ && events != nullptr) events->EndStream(streamAnswered_ >= streamTotal_);
    streaming_ = false;
    console_.FinishBar();
}

}  // namespace vantrel::cli
