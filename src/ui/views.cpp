/*
 * Binds the controls of the update panel and the project editor to the views that the operations
 * read and fill. The editor's comment, file names and switches pass through remembered values, so
 * a control nobody changed gives back exactly what was set. The page table holds the page numbers
 * in one row and the editable targets in the next; a change to a cell or to the microcontroller
 * number recomputes the marks of the whole table. Page columns count from 1 in the view's
 * interface and from 0 in the table.
 */
#include "ui/views.h"

#include <QAbstractButton>
#include <QBrush>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextCursor>
#include <QValidator>
#include <algorithm>
#include <utility>

#include "operations/project_editor.h"
#include "platform/com_ports.h"
#include "ui/panels.h"
#include "ui/qt_platform.h"

namespace vantrel {
namespace {

constexpr int kPageColumns = 64;
constexpr int kPageNumberRow = 0;
constexpr int kSelectionRow = 1;
// A 16-page sensor's whole map in view; a 64-page one scrolls by sixteen pages.
constexpr int kPagesInView = 16;
const QColor kTargetOutOfRangeColour(0xFF, 0xB0, 0xB0);

// Refuses an entry whose bytes, in the encoding the field will be stored in, would not fit
// the file: a cut file name would name another file.
class ByteLimitValidator final : public QValidator {
public:
    // Keeps a reference and not a copy, so the limit is judged in the encoding of the name the
    // field was last given, not of the one it had when the validator was made.
    ByteLimitValidator(const RememberedBytes& bytes, std::size_t limit, QObject* parent)
        : QValidator(parent), bytes_(bytes), limit_(limit) {}
    State validate(QString& input, int&) const override {
        // Take gives the bytes as they would be stored, so the limit counts bytes and not letters:
        // a µ takes one byte in Windows-1252 and two in UTF-8. Invalid makes the field refuse the
        // keystroke.
        return bytes_.Take(input).size() <= limit_ ? Acceptable : Invalid;
    }

private:
    const RememberedBytes& bytes_;
    std::size_t limit_;
};

// A cell as narrow as a sixteenth of the map has no room for spin arrows; the keyboard
// and the wheel still step the value.
class PageCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The cast gives null for an editor of another kind, which is then handed on unchanged.
        if (auto* spinBox = qobject_cast<QSpinBox*>(editor)) {
            spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
        }
        return editor;
    }
};

// A table starts without items in its cells, so one is made at first use; setItem hands its
// ownership to the table.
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
      comPort_(new ComSelector(FindControl<QComboBox>(updatePanel, ControlId::kComPortSelector),
                               std::move(lister))),
      baudRate_(FindControl<QComboBox>(updatePanel, ControlId::kBaudRateSelector)),
      transferFile_(FindControl<QLineEdit>(updatePanel, ControlId::kBackupFileDisplay)),
      verifyRestore_(FindControl<QAbstractButton>(updatePanel, ControlId::kVerifyRestoreSwitch)) {
    // Gives the selector a number from the start, so that ComPort() has one to return before any
    // settings are applied.
    comPort_->SetNumber(kLowestComPort);
}

std::uint16_t UpdatePanelView::ComPort() const {
    return static_cast<std::uint16_t>(comPort_->Number());
}

std::uint16_t UpdatePanelView::BaudIndex() const {
    // currentIndex() is -1 while nothing is selected; without the clamp the cast would turn it
    // into 65535.
    return static_cast<std::uint16_t>(std::max(0, baudRate_->currentIndex()));
}

void UpdatePanelView::RefreshComPorts() { comPort_->Refresh(); }

void UpdatePanelView::SetComPort(std::uint16_t port) { comPort_->SetNumber(port); }

// The selector offers the five rates of the table; every index past them means 115200.
void UpdatePanelView::SetBaudIndex(std::uint16_t index) {
    // With five entries, index 9 selects entry 4, the last.
    baudRate_->setCurrentIndex(std::min<int>(index, baudRate_->count() - 1));
}

int UpdatePanelView::MainPanelLeft() const { return mainPanel_->x(); }

int UpdatePanelView::MainPanelTop() const { return mainPanel_->y(); }

// Top comes first here, whereas move() takes x first, so the two are swapped on the way.
void UpdatePanelView::SetMainPanelPos(int top, int left) { mainPanel_->move(left, top); }

void UpdatePanelView::ShowEepromTransferFile(const std::string& path) {
    transferFile_->setText(ToQString(path));
}

bool UpdatePanelView::VerifyRestoredPages() const { return verifyRestore_->isChecked(); }

void UpdatePanelView::SetVerifyRestoredPages(bool on) { verifyRestore_->setChecked(on); }

EditorPanelView::EditorPanelView(QWidget* editorPanel)
    : comment_(FindControl<QPlainTextEdit>(editorPanel, ControlId::kComment)),
      microcontroller_(FindControl<QSpinBox>(editorPanel, ControlId::kMicrocontroller)),
      programMemoryFirst_(
          FindControl<QAbstractButton>(editorPanel, ControlId::kProgramMemoryFirst)),
      createEepromBackup_(FindControl<QAbstractButton>(editorPanel, ControlId::kCreateBackup)),
      programMemoryFile_(FindControl<QLineEdit>(editorPanel, ControlId::kProgramMemoryFileName)),
      firmwareFile_(FindControl<QLineEdit>(editorPanel, ControlId::kFirmwareFileName)),
      pages_(FindControl<QTableWidget>(editorPanel, ControlId::kPageGrid)),
      projectFile_(FindControl<QLineEdit>(editorPanel, ControlId::kProjectFileDisplay)) {
    programMemoryFile_->setValidator(
        new ByteLimitValidator(programMemoryFileBytes_, kMaxSrecordFileNameLength, this));
    firmwareFile_->setValidator(
        new ByteLimitValidator(firmwareFileBytes_, kMaxSrecordFileNameLength, this));
    pages_->setItemDelegateForRow(kSelectionRow, new PageCellDelegate(this));
    // The page count and the targets decide the marks together, so a change of either runs the
    // same full pass.
    connect(pages_, &QTableWidget::itemChanged, this, [this] { MarkPageTargets(); });
    connect(microcontroller_, &QSpinBox::valueChanged, this, [this] { MarkPageTargets(); });
    // Kept before the filter is installed, because eventFilter recognises the viewport by this
    // pointer alone.
    pagesViewport_ = pages_->viewport();
    pagesViewport_->installEventFilter(this);
}

bool EditorPanelView::eventFilter(QObject* watched, QEvent* event) {
    // Compared by the pointer kept: the table may be half destroyed when its viewport's
    // last events arrive.
    if (event->type() == QEvent::Resize && watched == pagesViewport_) FitPagesToWidth();
    // The resize is merely observed: the base class answers false, so the viewport still handles
    // the event itself.
    return QObject::eventFilter(watched, event);
}

void EditorPanelView::FitPagesToWidth() {
    const int narrowest = pages_->fontMetrics().horizontalAdvance(QStringLiteral("-000"));
    // A viewport 800 pixels wide gives columns of 50. Below sixteen times the width of "-000" the
    // columns stop shrinking, so that a target stays readable, and fewer than sixteen fit.
    const int width = std::max(narrowest, pages_->viewport()->width() / kPagesInView);
    QHeaderView* header = pages_->horizontalHeader();
    header->setDefaultSectionSize(width);
    for (int column = 0; column < pages_->columnCount(); ++column) {
        header->resizeSection(column, width);
    }
}

// The restore reads only the entries of the pages the sensor has, and skips one whose
// target it lacks: such a cell is marked and says why; the pages the sensor lacks are faint.
void EditorPanelView::MarkPageTargets() {
    if (marking_) return;  // the marks themselves change the cells
    marking_ = true;
    // A number that no known microcontroller has leaves geometry empty, and then no cell is marked
    // at all. With 16 pages, the cells from page 16 on turn faint.
    const auto geometry = FindMicrocontroller(microcontroller_->value());
    const std::uint16_t pageCount = geometry ? geometry->pageCount : std::uint16_t{0};
    const QBrush faint = pages_->palette().brush(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < pages_->columnCount(); ++column) {
        const auto page = static_cast<std::size_t>(column);
        const bool pageMissing = geometry && page >= pageCount;
        for (const int row : {kPageNumberRow, kSelectionRow}) {
            if (QTableWidgetItem* cell = pages_->item(row, column)) {
                // An empty QVariant takes the colour away again; without it, marks made for the
                // former microcontroller would stay.
                cell->setData(Qt::ForegroundRole, pageMissing ? QVariant(faint) : QVariant());
            }
        }
        QTableWidgetItem* cell = pages_->item(kSelectionRow, column);
        if (cell == nullptr) continue;
        const std::int32_t target = cell->data(Qt::EditRole).toInt();
        const bool outOfRange = geometry && !pageMissing && !IsPageTargetInRange(target, pageCount);
        cell->setData(Qt::BackgroundRole,
                      outOfRange ? QVariant(QBrush(kTargetOutOfRangeColour)) : QVariant());
        cell->setData(Qt::ToolTipRole,
                      outOfRange
                          ? QVariant(ToQString(TargetsOutOfRangeText({{page, target}}, pageCount)))
                          : QVariant());
    }
    marking_ = false;
}

void EditorPanelView::EmptyComment() {
    comment_->clear();
    commentBytes_.Clear();
}

void EditorPanelView::AppendComment(const std::string& text) {
    // A cursor of its own leaves the operator's cursor and selection alone. insertText adds no
    // line break, unlike appendPlainText, so pieces of a comment join exactly as they came.
    QTextCursor cursor(comment_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(commentBytes_.Add(text));
    // Read back from the box, since its line breaks may differ from those of the text just
    // inserted.
    commentBytes_.NoteShown(comment_->toPlainText());
}

std::string EditorPanelView::Comment() const { return commentBytes_.Take(comment_->toPlainText()); }

std::int32_t EditorPanelView::MicrocontrollerNumber() const { return microcontroller_->value(); }

void EditorPanelView::SetMicrocontrollerNumber(std::int32_t number) {
    microcontroller_->setValue(number);
}

std::int32_t EditorPanelView::ProgramMemoryFirst() const {
    return programMemoryFirstValue_.Take(programMemoryFirst_->isChecked());
}

// Given 5, the switch shows off and ProgramMemoryFirst() returns 5; turned on it returns 1, and
// turned off again 5 once more.
void EditorPanelView::SetProgramMemoryFirst(std::int32_t value) {
    programMemoryFirst_->setChecked(programMemoryFirstValue_.Give(value));
}

std::int32_t EditorPanelView::CreateEepromBackup() const {
    return createEepromBackupValue_.Take(createEepromBackup_->isChecked());
}

void EditorPanelView::SetCreateEepromBackup(std::int32_t value) {
    createEepromBackup_->setChecked(createEepromBackupValue_.Give(value));
}

std::string EditorPanelView::ProgramMemoryFileName() const {
    return programMemoryFileBytes_.Take(programMemoryFile_->text());
}

// Give forgets the former name before the field changes, and NoteShown then records the text as
// the field really holds it. The getter depends on both to tell an untouched name from an edited
// one.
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

// Column 1 is page 0. A cell that does not exist, or whose content is no number, reads as 0.
std::int32_t EditorPanelView::PageSelection(int column) const {
    const QTableWidgetItem* cell = pages_->item(kSelectionRow, column - 1);
    return cell != nullptr ? cell->data(Qt::EditRole).toInt() : 0;
}

void EditorPanelView::SetPageSelection(int column, std::int32_t value) {
    CellOf(pages_, kSelectionRow, column - 1)->setData(Qt::EditRole, value);
}

// The tail, where the file's name stands, is what shows of a long path.
void EditorPanelView::ShowProjectFile(const std::string& path) {
    projectFile_->setText(ToQString(path));
    projectFile_->setToolTip(projectFile_->text());
    // The argument false moves the cursor to the end without selecting the path.
    projectFile_->end(false);
}

// A button pressed by its shortcut leaves the focus, and so the open cell, where it was.
void EditorPanelView::TakeTypedCell() {
    QWidget* cellEditor = pages_->indexWidget(pages_->currentIndex());
    if (cellEditor == nullptr) return;
    // commitData and closeEditor are protected slots, hence the calls by name. The commit must
    // come first, because closing the editor drops the text typed into it.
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
        // The targets start as the identity, page 0 to page 0 up to page 63 to page 63, until a
        // project is loaded over them.
        SetPageSelection(column, column - 1);
    }
}

}  // namespace vantrel
