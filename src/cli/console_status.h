#pragma once
// The status window and the progress display of the command line: the texts on standard
// output, the bar on a terminal's standard error.

#include <string>
#include <string_view>

#include "cli/console_writer.h"
#include "platform/progress.h"
#include "platform/status_window.h"

namespace vantrel::cli {

// Echoes the texts on standard output, every one of them. With quietChatter (a terminal
// without --verbose) the boot loader's answers to the records are held back: the bar
// counts them, and only the last before the next text of the program's own is shown, as
// the boot loader's last word.
class ConsoleStatusWindow final : public StatusWindow {
public:
    ConsoleStatusWindow(ConsoleWriter& console, bool echo, bool quietChatter = false)
        : console_(console), echo_(echo), quietChatter_(quietChatter) {}
    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;
    void AppendChatter(std::string_view text) override;

    // Shows the last line of the chatter held back, if any: at the end of the run.
    void ShowHeldChatter();

    // Everything appended, as bytes.
    std::string all;

private:
    ConsoleWriter& console_;
    bool echo_;
    bool quietChatter_;
    std::string heldChatter_;  // the newest chatter not shown
};

class InterruptibleEventPump;

class ConsoleProgress final : public Progress {
public:
    explicit ConsoleProgress(ConsoleWriter& console) : console_(console) {}
    void Start(std::string_view step, std::string_view unit, int total) override;
    void Advance() override;
    void Finish() override;
    // The stage names the bar of its step; a wait is a note on standard error. The verdict
    // is the command's own line at its end.
    void EnterStage(std::string_view stage) override { stage_ = stage; }
    void ShowWait(std::string_view text) override;
    void ShowVerdict(std::string_view) override { stage_.clear(); }

    // Told when a download's stream ends, whether every record was answered.
    InterruptibleEventPump* events = nullptr;

private:
    ConsoleWriter& console_;
    std::string stage_;
    // A download's stream: its records, and those answered so far.
    bool streaming_ = false;
    int streamTotal_ = 0;
    int streamAnswered_ = 0;
};

}  // namespace vantrel::cli
