#pragma once

#include <string_view>

namespace vantrel {

// How far a long transfer has come, beside the status window's own dots and texts.
class Progress {
public:
    virtual ~Progress() = default;
    // A step begins: what it is ("Backup"), what it counts ("pages"), and how many.
    virtual void Start(std::string_view step, std::string_view unit, int total) = 0;
    // One more unit done.
    virtual void Advance() = 0;
    // The step has ended, well or not; the last value stays shown.
    virtual void Finish() = 0;

    // The step of a sequence that runs now ("Step 3 of 5 · New firmware"): it heads what
    // the display shows until the next stage, or until a text takes its place.
    virtual void EnterStage(std::string_view) {}
    // A wait the operator should know of: the display shows this text alone, without a
    // count, and the stage ends.
    virtual void ShowWait(std::string_view) {}
    // How a sequence ended, shown until the next step begins; it ends the stage.
    virtual void ShowVerdict(std::string_view) {}
};

class NoProgress final : public Progress {
public:
    void Start(std::string_view, std::string_view, int) override {}
    void Advance() override {}
    void Finish() override {}
};

}  // namespace vantrel
