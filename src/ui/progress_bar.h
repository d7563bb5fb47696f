#pragma once

#include <QString>

#include "platform/progress.h"

class QProgressBar;

namespace vantrel {

// The update panel's progress bar: "Backup 12/64 pages", "Firmware 310/2,050 records";
// within a sequence, "Step 3 of 5 · New firmware · 393 / 514 records".
class ProgressBar final : public Progress {
public:
    explicit ProgressBar(QProgressBar* bar) : bar_(bar) {}
    void Start(std::string_view step, std::string_view unit, int total) override;
    void Advance() override;
    void Finish() override {}
    void EnterStage(std::string_view stage) override;
    void ShowWait(std::string_view text) override { ShowText(text); }
    void ShowVerdict(std::string_view text) override { ShowText(text); }
    // At rest, where the tool stands ("COM1 · 115200 · connected") in an empty bar.
    void ShowAtRest(const QString& text);

private:
    void Show();
    void ShowText(std::string_view text);

    QProgressBar* bar_;
    QString stage_;
    QString step_;
    QString unit_;
    int total_ = 0;
    int done_ = 0;
};

}  // namespace vantrel
