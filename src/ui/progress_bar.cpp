#include "ui/progress_bar.h"

#include <QLocale>
#include <QProgressBar>
#include <algorithm>

namespace vantrel {

void ProgressBar::Start(std::string_view step, std::string_view unit, int total) {
    step_ = QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
    unit_ = QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
    total_ = std::max(total, 0);
    done_ = 0;
    bar_->setRange(0, std::max(total_, 1));
    Show();
}

void ProgressBar::Advance() {
    done_ = std::min(done_ + 1, total_);
    Show();
}

void ProgressBar::Show() {
    const QLocale grouping(QLocale::English);
    bar_->setValue(done_);
    bar_->setFormat(QStringLiteral("%1 %2/%3 %4")
                        .arg(step_, grouping.toString(done_), grouping.toString(total_), unit_));
}

}  // namespace vantrel
