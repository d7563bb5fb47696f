#include "ui/views.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "platform/com_ports.h"
#include "ui/panels.h"
#include "ui/qt_platform.h"

namespace vantrel {
namespace {

constexpr int kPageColumns = 64;
constexpr int kPageNumberRow = 0;
constexpr int kSelectionRow = 1;

QTableWidgetItem* CellOf(QTableWidget* table, int row, int column) {
    QTableWidgetItem* cell = table->item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        table->setItem(row, column, cell);
    }
    return cell;
}

}  // namespace

UpdatePanelView::UpdatePanelView(QWidget* mainPanel, QWidget* updatePanel, ComPortLister lister)
    : mainPanel_(mainPanel),
      comPort_(new ComSelector(FindControl<QComboBox>(updatePanel, "EditSelectComPort"),
                               std::move(lister))),
      baudRate_(FindControl<QComboBox>(updatePanel, "EditSelectBaudrate")),
      transferFile_(FindControl<QLineEdit>(updatePanel, "DispEEPROMTransferFile")) {
    comPort_->SetNumber(kLowestComPort);
}

std::uint16_t UpdatePanelView::ComPort() const {
    return static_cast<std::uint16_t>(comPort_->Number());
}

std::uint16_t UpdatePanelView::BaudIndex() const {
    return static_cast<std::uint16_t>(std::max(0, baudRate_->currentIndex()));
}

void UpdatePanelView::RefreshComPorts() { comPort_->Refresh(); }

void UpdatePanelView::SetComPort(std::uint16_t port) { comPort_->SetNumber(port); }

// The selector offers the five rates of the table; every index past them means 115200.
void UpdatePanelView::SetBaudIndex(std::uint16_t index) {
    baudRate_->setCurrentIndex(std::min<int>(index, baudRate_->count() - 1));
}

int UpdatePanelView::MainPanelLeft() const { return mainPanel_->x(); }

int UpdatePanelView::MainPanelTop() const { return mainPanel_->y(); }

void UpdatePanelView::SetMainPanelPos(int top, int left) { mainPanel_->move(left, top); }

void UpdatePanelView::ShowEepromTransferFile(const std::string& path) {
    transferFile_->setText(ToQString(path));
}

EditorPanelView::EditorPanelView(QWidget* editorPanel)
    : comment_(FindControl<QPlainTextEdit>(editorPanel, "TextboxComment")),
      microcontroller_(FindControl<QSpinBox>(editorPanel, "EditSelectMc")),
      programMemoryFirst_(FindControl<QAbstractButton>(editorPanel, "EditProgMemFirst")),
      createEepromBackup_(FindControl<QAbstractButton>(editorPanel, "EditCreateEEBackup")),
      programMemoryFile_(FindControl<QLineEdit>(editorPanel, "EditSrecFileNameP")),
      firmwareFile_(FindControl<QLineEdit>(editorPanel, "EditSrecFileNameC")),
      pages_(FindControl<QTableWidget>(editorPanel, "GridPage")) {}

void EditorPanelView::EmptyComment() {
    comment_->clear();
    commentBytes_.Clear();
}

void EditorPanelView::AppendComment(const std::string& text) {
    QTextCursor cursor(comment_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(commentBytes_.Add(text));
    commentBytes_.NoteShown(comment_->toPlainText());
}

std::string EditorPanelView::Comment() const { return commentBytes_.Take(comment_->toPlainText()); }

std::int32_t EditorPanelView::MicrocontrollerNumber() const { return microcontroller_->value(); }

void EditorPanelView::SetMicrocontrollerNumber(std::int32_t number) {
    microcontroller_->setValue(number);
}

// The switches are on exactly when their value is 1.
std::int32_t EditorPanelView::ProgramMemoryFirst() const {
    return programMemoryFirst_->isChecked() ? 1 : 0;
}

void EditorPanelView::SetProgramMemoryFirst(std::int32_t value) {
    programMemoryFirst_->setChecked(value == 1);
}

std::int32_t EditorPanelView::CreateEepromBackup() const {
    return createEepromBackup_->isChecked() ? 1 : 0;
}

void EditorPanelView::SetCreateEepromBackup(std::int32_t value) {
    createEepromBackup_->setChecked(value == 1);
}

std::string EditorPanelView::ProgramMemoryFileName() const {
    return programMemoryFileBytes_.Take(programMemoryFile_->text());
}

void EditorPanelView::SetProgramMemoryFileName(const std::string& name) {
    programMemoryFile_->setText(programMemoryFileBytes_.Give(name));
    programMemoryFileBytes_.NoteShown(programMemoryFile_->text());
}

std::string EditorPanelView::FirmwareFileName() const {
    return firmwareFileBytes_.Take(firmwareFile_->text());
}

void EditorPanelView::SetFirmwareFileName(const std::string& name) {
    firmwareFile_->setText(firmwareFileBytes_.Give(name));
    firmwareFileBytes_.NoteShown(firmwareFile_->text());
}

std::int32_t EditorPanelView::PageSelection(int column) const {
    const QTableWidgetItem* cell = pages_->item(kSelectionRow, column - 1);
    return cell != nullptr ? cell->data(Qt::EditRole).toInt() : 0;
}

void EditorPanelView::SetPageSelection(int column, std::int32_t value) {
    CellOf(pages_, kSelectionRow, column - 1)->setData(Qt::EditRole, value);
}

// A button pressed by its shortcut leaves the focus, and so the open cell, where it was.
void EditorPanelView::TakeTypedCell() {
    QWidget* cellEditor = pages_->indexWidget(pages_->currentIndex());
    if (cellEditor == nullptr) return;
    QMetaObject::invokeMethod(pages_, "commitData", Q_ARG(QWidget*, cellEditor));
    QMetaObject::invokeMethod(
        pages_, "closeEditor", Q_ARG(QWidget*, cellEditor),
        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void EditorPanelView::FillPageNumbers() {
    for (int column = 1; column <= kPageColumns; ++column) {
        QTableWidgetItem* number = CellOf(pages_, kPageNumberRow, column - 1);
        number->setData(Qt::EditRole, column - 1);
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        SetPageSelection(column, column - 1);
    }
}

}  // namespace vantrel
