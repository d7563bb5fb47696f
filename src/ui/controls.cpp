/*
 * Describes the user interface as two constant tables, one row for each panel and one for each
 * control, and looks rows up by id. Application::Wire walks both tables to install the help texts
 * and connect the handlers, and Application::SetBusy walks the control table to dim controls. The
 * handlers hold no state: each one passes the event on to the Application it is given, or to that
 * application's editor gate or sensor operations.
 */
#include "ui/controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include "ui/application.h"
#include "ui/editor_gate.h"
#include "ui/ui_texts.h"

namespace vantrel {
namespace {

using P = PanelId;
using C = ControlId;
namespace text = ui_text;

// Classes that several rows share. QAbstractButton is the base of push buttons and check boxes
// alike, so kButton serves both.
const QMetaObject* const kButton = &QAbstractButton::staticMetaObject;
const QMetaObject* const kSelector = &QComboBox::staticMetaObject;
const QMetaObject* const kLine = &QLineEdit::staticMetaObject;
const QMetaObject* const kTextBox = &QPlainTextEdit::staticMetaObject;

EditorGate& Gate(Application& app) { return app.editorGate(); }

// The update panel repeats the main window's double-click handlers because it covers that window
// and Application::eventFilter stops a double-click at the panel that got it. The editor panel
// names no handler at all, which makes Wire keep its double-clicks from reaching the main window.
// The password panel's onClose runs when its dialog is rejected.
const PanelRow kPanels[] = {
    {.id = P::kMainWindow,
     .name = "MAINP",
     .onClose = [](Application& app) { app.CloseMainWindow(); },
     .onLeftDoubleClick = [](Application& app) { app.CentreMainWindow(); },
     .onRightDoubleClick = [](Application& app) { app.OpenGateWhenIdle(); }},
    {.id = P::kUpdatePanel,
     .name = "FWUDP",
     .insideMainWindow = true,
     .onLeftDoubleClick = [](Application& app) { app.CentreMainWindow(); },
     .onRightDoubleClick = [](Application& app) { app.OpenGateWhenIdle(); }},
    {.id = P::kEditorPanel, .name = "INIFILEP", .insideMainWindow = true},
    {.id = P::kPasswordPanel,
     .name = "PASSWORDP",
     .onClose = [](Application& app) { Gate(app).RemovePopup(); }},
};

// The flag after the help text is the row's busy mark: SetBusy(true) disables the marked controls
// and SetBusy(false) enables them again. A handler on an update panel row also counts as a running
// operation, which delays a quit and keeps the gate shut until it returns. ConnectCommit connects
// buttons by click and line edits by Enter; a handler on another kind of control would never run.
// A null help text installs no help.
const ControlRow kControls[] = {
    {C::kConnectButton, P::kUpdatePanel, "ButtonTryToConnect", kButton, text::kConnectHelp, true,
     [](Application& app) { app.TryToConnect(); }},
    {C::kComPortSelector, P::kUpdatePanel, "EditSelectComPort", kSelector, text::kComPortHelp},
    {C::kBaudRateSelector, P::kUpdatePanel, "EditSelectBaudrate", kSelector, text::kBaudRateHelp},
    {C::kBackupButton, P::kUpdatePanel, "ButtonReadEEPROM", kButton, text::kBackupHelp, true,
     [](Application& app) { app.Backup(); }},
    {C::kRestoreButton, P::kUpdatePanel, "ButtonSaveEEPROM", kButton, text::kRestoreHelp, true,
     [](Application& app) { app.Restore(); }},
    {C::kBackupFileDisplay, P::kUpdatePanel, "DispEEPROMTransferFile", kLine,
     text::kBackupFileHelp},
    {C::kProjectFileButton, P::kUpdatePanel, "ButtonReadFW", kButton, text::kProjectFileHelp, true,
     [](Application& app) { app.operations().ReadProjectFile(); }},
    {C::kClearButton, P::kUpdatePanel, "ButtonClearWindow", kButton, text::kClearHelp, false,
     [](Application& app) { app.ClearStatusWindow(); }},
    {C::kArmButton, P::kUpdatePanel, "ButtonArmPL", kButton, text::kArmHelp, true,
     [](Application& app) { app.RunUpdateSequence(); }},
    // Never dimmed: it runs nested inside a download, between two of its passes.
    {C::kDisarmButton, P::kUpdatePanel, "ButtonDisarmPL", kButton, text::kDisarmHelp, false,
     [](Application& app) { app.operations().Disarm(); }},
    {C::kStatusWindow, P::kUpdatePanel, "StatusWindow", kTextBox, text::kStatusWindowHelp},
    {C::kTransferProgress, P::kUpdatePanel, "TransferProgress", &QProgressBar::staticMetaObject},
    {C::kVerifyRestoreSwitch, P::kUpdatePanel, "CheckVerifyRestore", kButton,
     text::kVerifyRestoreHelp, true, [](Application& app) { app.TakeVerifySwitch(); }},

    {C::kComment, P::kEditorPanel, "TextboxComment", kTextBox},
    {C::kPageGrid, P::kEditorPanel, "GridPage", &QTableWidget::staticMetaObject},
    {C::kMicrocontroller, P::kEditorPanel, "EditSelectMc", &QSpinBox::staticMetaObject},
    {C::kProgramMemoryFirst, P::kEditorPanel, "EditProgMemFirst", kButton},
    {C::kCreateBackup, P::kEditorPanel, "EditCreateEEBackup", kButton},
    {C::kProgramMemoryFileName, P::kEditorPanel, "EditSrecFileNameP", kLine},
    {C::kFirmwareFileName, P::kEditorPanel, "EditSrecFileNameC", kLine},
    {C::kSaveProjectButton, P::kEditorPanel, "ButtonSaveInifile", kButton, nullptr, false,
     [](Application& app) { Gate(app).SaveProjectFile(); }},
    {C::kLoadProjectButton, P::kEditorPanel, "ButtonLoadInifile", kButton, nullptr, false,
     [](Application& app) { Gate(app).LoadProjectFile(); }},
    {C::kSelectAllButton, P::kEditorPanel, "ButtonSelectAll", kButton, nullptr, false,
     [](Application& app) { Gate(app).SelectAllPages(); }},
    {C::kSelectNoneButton, P::kEditorPanel, "ButtonSelectNone", kButton, nullptr, false,
     [](Application& app) { Gate(app).SelectNoPages(); }},
    {C::kReturnButton, P::kEditorPanel, "ButtonReturnToFWUDP", kButton, nullptr, false,
     [](Application& app) { Gate(app).ReturnToUpdatePanel(); }},
    {C::kChangePasswordButton, P::kEditorPanel, "ButtonChangePassword", kButton, nullptr, false,
     [](Application& app) { Gate(app).ChangePassword(); }},
    {C::kProjectFileDisplay, P::kEditorPanel, "DispProjectFile", kLine},

    // Enter confirms the entry; leaving the field does not.
    {C::kPasswordEntry, P::kPasswordPanel, "StringEnterPW", kLine, nullptr, false,
     [](Application& app) { Gate(app).EnterPassword(); }},
};

// Searches from the top, so the first row with the id wins and ids must be unique. The reference
// points into the table behind the span, not into the span itself, and stays good after the call.
template <typename Row, typename Id>
const Row& Find(std::span<const Row> rows, Id id) {
    const auto row =
        std::find_if(rows.begin(), rows.end(), [id](const Row& r) { return r.id == id; });
    // qFatal ends the program, so the end iterator is never dereferenced. An id added to an enum
    // needs its row here before anything looks it up.
    if (row == rows.end()) qFatal("a panel or control without its row in the table");
    return *row;
}

}  // namespace

// Wire keeps the addresses of panel rows for later events, so the spans must go on referring to
// arrays that last as long as the program, not to temporary copies.
std::span<const PanelRow> PanelTable() { return kPanels; }
std::span<const ControlRow> ControlTable() { return kControls; }
const PanelRow& RowOf(PanelId id) { return Find(PanelTable(), id); }
const ControlRow& RowOf(ControlId id) { return Find(ControlTable(), id); }

}  // namespace vantrel
