/*
 * Shows counted work as a bar with a text. Start sets the step and its total, Advance counts, and
 * Show writes both forms of the text, the longer one while a stage is set. EnterStage therefore
 * comes before the Start of its step.
 */
#include "ui/progress_bar.h"

#include <QLocale>
#include <QProgressBar>
#include <algorithm>

namespace vantrel {
namespace {

QString FromBytes(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void ProgressBar::Start(std::string_view step, std::string_view unit, int total) {
    step_ = FromBytes(step);
    unit_ = FromBytes(unit);
    total_ = std::max(total, 0);
    done_ = 0;
    // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 gets the range 0
    // to 1.
    bar_->setRange(0, std::max(total_, 1));
    Show();
}

void ProgressBar::Advance() {
    // Extra calls stop at the total: with 64 of 64 done, another one leaves 64.
    done_ = std::min(done_ + 1, total_);
    Show();
}

// A stage shows at once, before its step counts anything (a reconnect never does).
void ProgressBar::EnterStage(std::string_view stage) {
    stage_ = FromBytes(stage);
    step_.clear();
    total_ = 0;
    done_ = 0;
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setFormat(stage_);
}

void ProgressBar::ShowAtRest(const QString& text) {
    stage_.clear();
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setFormat(text);
}

void ProgressBar::ShowText(std::string_view text) {
    // Value and range stay as they are; only the text changes, and later counts appear without a
    // stage.
    stage_.clear();
    bar_->setFormat(FromBytes(text));
}

void ProgressBar::Show() {
    const QLocale grouping(QLocale::English);
    bar_->setValue(done_);
    if (stage_.isEmpty()) {
        bar_->setFormat(
            QStringLiteral("%1 %2/%3 %4")
                .arg(step_, grouping.toString(done_), grouping.toString(total_), unit_));
        return;
    }
    bar_->setFormat(QStringLiteral("%1 · %2 / %3 %4")
                        .arg(stage_, grouping.toString(done_), grouping.toString(total_), unit_));
}

}  // namespace vantrel
