#include "ui/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <utility>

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

void QtEventPump::ProcessSystemEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int QtDialogs::FileSelectPopup(const FileSelectRequest& request, std::string& path) {
    QFileDialog dialog(DialogParent(parent_), ToQString(request.title),
                       ToQString(request.defaultDirectory));
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // lets the operator type a new name
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    dialog.setNameFilter(ToQString(request.fileTypeFilter));
    dialog.selectFile(ToQString(request.defaultFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return kNoFileChosen;
    }
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    path = ToStdString(chosen.absoluteFilePath());
    return chosen.isFile() ? kExistingFileChosen : kNewFileNameTyped;
}

void QtDialogs::MessagePopup(const std::string& title, const std::string& message) {
    QMessageBox::information(DialogParent(parent_), ToQString(title), ToQString(message));
}

int QtDialogs::ConfirmPopup(const std::string& title, const std::string& message) {
    const auto answer =
        QMessageBox::question(DialogParent(parent_), ToQString(title), ToQString(message),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes ? 1 : 0;
}

}  // namespace vantrel
