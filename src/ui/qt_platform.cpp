#include "ui/qt_platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/event_handle_watch.h"
#include "ui/text_codec.h"

namespace vantrel {

QString ToQString(std::string_view text) { return BytesToControlText(text); }

std::string ToStdString(const QString& text) { return ControlTextToBytes(text); }

namespace {

// A box asked for while a pop-up holds the input (the password pop-up) belongs over it.
QWidget* DialogParent(QWidget* fallback) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : fallback;
}

}  // namespace

// CR LF is one line break, also when its two bytes come in two pieces.
void QtStatusWindow::Append(std::string_view text) {
    std::string piece = std::exchange(heldCarriageReturn_, false) ? "\r" : "";
    piece.append(text);
    if (!piece.empty() && piece.back() == '\r') {
        piece.pop_back();
        heldCarriageReturn_ = true;
    }
    QTextCursor cursor(box_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToQString(piece).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
}

void QtStatusWindow::Reset(std::string_view text) {
    heldCarriageReturn_ = false;
    box_->setPlainText(ToQString(text));
}

void QtEventPump::ProcessSystemEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents)) {
        eventsRan_ = true;
    }
}

namespace {

// Below the timers' grain a deadline is kept by the port's own wait.
constexpr double kShortestTimedWaitSeconds = 0.002;
// How long a port that cannot signal is waited on before the events run again.
constexpr double kUnsignalledSliceSeconds = 0.02;
constexpr double kLongestTimedWaitSeconds = 24.0 * 3600.0;

// Whole milliseconds, rounded up: a timer never ends a wait before its time.
std::chrono::milliseconds TimerSpan(double seconds) {
    const double bounded = std::clamp(seconds, 0.0, kLongestTimedWaitSeconds);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(bounded * 1000.0)));
}

// Watches the port while it lives: its activity wakes the dispatcher.
class PortWatch {
public:
    explicit PortWatch(const InputSignal& signal) {
        switch (signal.kind) {
            case InputSignal::Kind::kDescriptor: {
                const auto fd = static_cast<qintptr>(signal.value);
                input_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                if (signal.outputPending) {
                    output_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
                }
                break;
            }
            case InputSignal::Kind::kEventHandle:
                handle_ = WatchEventHandle(signal.value);
                break;
            case InputSignal::Kind::kNone:
            case InputSignal::Kind::kNever:
            case InputSignal::Kind::kUntoldInput:
                break;
        }
    }

private:
    std::unique_ptr<QSocketNotifier> input_;
    std::unique_ptr<QSocketNotifier> output_;
    std::unique_ptr<QObject> handle_;
};

}  // namespace

// A port that cannot signal (the Win32 one) keeps the time itself, a slice at a time: the
// events waiting run first, and a click waits no longer than a slice, since the loop
// around the wait looks again, as the command line's does for a Ctrl-C.
void QtEventPump::Wait(SerialPort& port, double seconds, Waking waking) {
    if (waking == Waking::kInput) {
        port.WaitForInput(seconds);
        return;
    }
    const InputSignal signal = port.ArmInputSignal();
    if (signal.kind == InputSignal::Kind::kNone) {
        ProcessSystemEvents();
        port.WaitForInput(std::min(seconds, kUnsignalledSliceSeconds));
        return;
    }
    if (waking == Waking::kDeadline) {
        QEventLoop pause;
        QTimer::singleShot(TimerSpan(seconds), Qt::PreciseTimer, &pause, &QEventLoop::quit);
        pause.exec();
        return;
    }
    if (signal.kind == InputSignal::Kind::kUntoldInput) return;
    // The loop looks again before it sleeps: an event point of its own may have disarmed it.
    if (std::exchange(eventsRan_, false)) return;
    if (seconds < kShortestTimedWaitSeconds) {
        ProcessSystemEvents();
        port.WaitForInput(seconds);
        return;
    }
    const PortWatch watch(signal);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(TimerSpan(seconds));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

FileSelectResult QtDialogs::FileSelectPopup(const FileSelectRequest& request, std::string& path) {
    QFileDialog dialog(DialogParent(parent_), ToQString(request.title),
                       ToQString(request.defaultDirectory));
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // lets the operator type a new name
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    dialog.setNameFilter(ToQString(request.fileTypeFilter));
    dialog.selectFile(ToQString(request.defaultFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return FileSelectResult::kNoFileChosen;
    }
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    path = ToStdString(chosen.absoluteFilePath());
    return chosen.isFile() ? FileSelectResult::kExistingFileChosen
                           : FileSelectResult::kNewFileNameTyped;
}

void QtDialogs::MessagePopup(const std::string& title, const std::string& message) {
    QMessageBox::information(DialogParent(parent_), ToQString(title), ToQString(message));
}

bool QtDialogs::ConfirmPopup(const std::string& title, const std::string& message) {
    const auto answer =
        QMessageBox::question(DialogParent(parent_), ToQString(title), ToQString(message),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}  // namespace vantrel
