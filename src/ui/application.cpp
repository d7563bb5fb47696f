#include "ui/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "operations/front_end_files.h"
#include "platform/baud_rates.h"
#include "ui/ui_texts.h"
#include "vantrel_version.h"

namespace vantrel {
namespace {

constexpr int kChildPanelTop = 5;
constexpr int kChildPanelLeft = 7;
constexpr int kPasswordMaxLength = 20;

constexpr UnfinishedUpdateAdvice kWindowAdvice{
    operation_texts::kPressRestore, operation_texts::kPressArmAgain, operation_texts::kPressConnect,
    operation_texts::kPressArmToRestore, true};

CoreOptions WindowCoreOptions(const std::string& programDirectory, ProjectEditorView& editor) {
    CoreOptions options;
    options.trustedKeyDirectories = TrustedKeyDirectories(programDirectory);
    options.editor = &editor;
    return options;
}

}  // namespace

Application::Application(Panels panels, Services services)
    : panels_(panels),
      services_(std::move(services)),
      places_(PlacesOf(services_.programDirectory)),
      status_(FindControl<QPlainTextEdit>(panels, ControlId::kStatusWindow)),
      updateView_(panels.mainWindow, panels.updatePanel, SystemComPortLister(places_)),
      editorView_(panels.editorPanel),
      progress_(FindControl<QProgressBar>(panels, ControlId::kTransferProgress)),
      controls_(updateView_, services_.programDirectory,
                FindControl<QAbstractButton>(panels, ControlId::kArmButton),
                [this](bool on) { SetBusy(on); }),
      core_(CoreSeams{services_.ports, services_.clock, events_, status_, services_.dialogs,
                      controls_, progress_},
            WindowCoreOptions(services_.programDirectory, editorView_)),
      panelSettings_(updateView_, core_.paths, places_),
      editorGate_(panels_, services_.dialogs, core_.project, core_.paths, editorView_, places_) {
    core_.operations.SetAdvice(kWindowAdvice);
    Wire();
}

Application::~Application() {
    delete panels_.mainWindow;  // frees the update and editor panels with it
    delete panels_.passwordPanel;
}

void Application::Startup() {
    panels_.mainWindow->setWindowTitle(QString::fromLatin1(file_texts::kScopeVersion));
    // The title is the product's; the build's version is told where the window is pointed at.
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    panels_.mainWindow->setToolTip(QString::fromLatin1(file_texts::kScopeVersion) +
                                   QString::fromLatin1(ui_text::kVersionLead) +
                                   QString::fromLatin1(kVersion));
    PlaceChildPanels();
    QDir::setCurrent(QString::fromStdString(services_.programDirectory));
    core_.paths.SetDialogFolder(DialogStartFolder(places_));
    MakePasswordEntry();
    panelSettings_.LoadPanelSettings();
    TakeVerifySwitch();
    updateView_.RefreshComPorts();  // named from the start, not only once the list is opened
    status_.Reset(ui_text::kRecommendation);
    panels_.updatePanel->show();
    panels_.mainWindow->show();
    editorView_.FillPageNumbers();
    RunningOperation running(*this);
    Connect();
}

int Application::RunUserInterface() {
    // The window may have been closed during the first connect, before the loop ran.
    if (!quitRequested_) QApplication::exec();
    core_.link.ClosePort();
    return 0;
}

Application::RunningOperation::RunningOperation(Application& application)
    : application_(application) {
    ++application_.runningOperations_;
}

// A quit asked for during the operation takes effect once the operation has ended.
Application::RunningOperation::~RunningOperation() {
    if (--application_.runningOperations_ == 0 && application_.quitRequested_) {
        QApplication::quit();
    }
}

void Application::SetBusy(bool on) {
    for (const ControlRow& row : ControlTable()) {
        if (row.busy) FindControl<QWidget>(panels_, row.id)->setEnabled(!on);
    }
    events_.ProcessSystemEvents();
}

void Application::CloseMainWindow() {
    if (const auto saved = panelSettings_.SavePanelSettings(); !saved) {
        services_.dialogs.MessagePopup(
            ui_text::kAttentionTitle,
            ui_text::kSettingsNotSaved + panelSettings_.SettingsFilePath() + "\n" + saved.Reason());
    }
    QuitUserInterface();
}

// A quit before the event loop runs would be lost, so it is remembered as well. The loop
// ends after the running callback returns: a quit asked for inside an operation waits
// for the operation's end.
void Application::QuitUserInterface() {
    quitRequested_ = true;
    if (runningOperations_ == 0) QApplication::quit();
}

void Application::OpenGateWhenIdle() {
    if (runningOperations_ == 0) editorGate_.OpenGate();
}

// After a connect the selector names the ports as they are now: a device that vanished
// since the list was made no longer shows as present beside the failed connect.
void Application::TakeVerifySwitch() {
    core_.transfers.eeprom.verifyRestoredPages = updateView_.VerifyRestoredPages();
}

void Application::TryToConnect() {
    Connect();
    updateView_.RefreshComPorts();
}

void Application::Connect() {
    lastResult_ = core_.operations.TryToConnect();
    ShowLinkAtRest(lastResult_.Succeeded());
    core_.operations.RecallUnfinishedUpdate(kWindowAdvice);
}

// The port and rate the connect took from the selectors.
void Application::ShowLinkAtRest(bool connected) {
    const QString separator = QString::fromUtf8(ui_text::kLinkSeparator);
    progress_.ShowAtRest(
        QString::fromStdString(controls_.Port().name) + separator +
        QString::number(BaudRateFor(controls_.BaudIndex())) + separator +
        QString::fromLatin1(connected ? ui_text::kConnected : ui_text::kNotConnected));
}

void Application::RunUpdateSequence() {
    lastResult_ = core_.operations.RunUpdateSequence();
    progress_.ShowVerdict(UpdateVerdict(lastResult_));
    updateView_.RefreshComPorts();  // the sequence ends with a connect
}

void Application::Backup() { lastResult_ = core_.operations.Backup(); }

void Application::Restore() { lastResult_ = core_.operations.Restore(); }

void Application::ClearStatusWindow() {
    status_.Reset("");
    status_.Append(ui_text::kRecommendation);
}

void Application::Wire() {
    for (const ControlRow& row : ControlTable()) {
        auto* control = FindControl<QWidget>(panels_, row.id);
        if (row.help != nullptr) InstallHelp(control, row.help);
        if (row.onCommit != nullptr) ConnectCommit(control, row);
    }
    for (const PanelRow& row : PanelTable()) {
        QWidget* panel = panels_.Of(row.id);
        if (auto* dialog = qobject_cast<QDialog*>(panel)) {
            // Closing a pop-up's window, or Escape, rejects it.
            if (row.onClose != nullptr) {
                connect(dialog, &QDialog::rejected, this, [this, &row] { row.onClose(*this); });
            }
            continue;
        }
        if (row.onClose == nullptr && row.onLeftDoubleClick == nullptr &&
            row.onRightDoubleClick == nullptr) {
            // A panel without events of its own keeps its double-clicks from the main
            // window behind it, where they would open the gate.
            panel->setAttribute(Qt::WA_NoMousePropagation);
            continue;
        }
        panelRows_[panel] = &row;
        panel->installEventFilter(this);
    }
}

// The operations of the update panel mark their span: a close or the gate waits for its end.
void Application::ConnectCommit(QWidget* control, const ControlRow& row) {
    const Handler handler = row.onCommit;
    const bool operation = row.panel == PanelId::kUpdatePanel;
    const auto commit = [this, handler, operation] {
        std::optional<RunningOperation> running;
        if (operation) running.emplace(*this);
        handler(*this);
    };
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, commit);
    } else if (auto* entry = qobject_cast<QLineEdit*>(control)) {
        connect(entry, &QLineEdit::returnPressed, this, commit);
    }
}

// A right click lands on whichever inner widget of a control is under the mouse (the
// edit field of a selector, the viewport of the status window), so all of them answer.
// Hovering and screen readers tell the same text.
void Application::InstallHelp(QWidget* control, const char* help) {
    control->setToolTip(QString::fromUtf8(help));
    control->setAccessibleDescription(QString::fromUtf8(help));
    QList<QWidget*> parts = control->findChildren<QWidget*>();
    parts.append(control);
    for (QWidget* part : parts) {
        helpTexts_[part] = help;
        part->installEventFilter(this);
    }
}

// Hands the panels' window events to their handlers, and right clicks to the help.
bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        const auto help = helpTexts_.find(watched);
        if (help != helpTexts_.end()) {
            // A dimmed control takes no events; its modal help would hold a running exchange.
            if (static_cast<QWidget*>(watched)->isEnabled()) {
                services_.dialogs.MessagePopup(ui_text::kHelpTitle, help->second);
            }
            return true;
        }
    }
    const auto found = panelRows_.find(watched);
    if (found == panelRows_.end()) return QObject::eventFilter(watched, event);
    const PanelRow& row = *found->second;
    if (event->type() == QEvent::Close && row.onClose != nullptr) {
        row.onClose(*this);
        // The window stays in sight while an operation runs; the quit follows its end.
        if (runningOperations_ > 0) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Handler handler = mouse->button() == Qt::LeftButton    ? row.onLeftDoubleClick
                                : mouse->button() == Qt::RightButton ? row.onRightDoubleClick
                                                                     : nullptr;
        if (handler != nullptr) handler(*this);
        // Taken here: it must not travel on from the update panel to the main window and
        // run the main window's handler a second time.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Application::PlaceChildPanels() {
    QSize needed;
    for (QWidget* child : {panels_.updatePanel, panels_.editorPanel}) {
        child->adjustSize();
        child->move(kChildPanelLeft, kChildPanelTop);
        needed = needed.expandedTo(child->size());
    }
    // Both fill the same spot, so that neither leaves part of the window empty.
    for (QWidget* child : {panels_.updatePanel, panels_.editorPanel}) child->resize(needed);
    panels_.mainWindow->setMinimumSize(needed + QSize(2 * kChildPanelLeft, 2 * kChildPanelTop));
    panels_.mainWindow->resize(panels_.mainWindow->minimumSize());
}

void Application::MakePasswordEntry() {
    auto* entry = FindControl<QLineEdit>(panels_, ControlId::kPasswordEntry);
    entry->setEchoMode(QLineEdit::Password);
    entry->setMaxLength(kPasswordMaxLength);
    entry->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
}

void Application::CentreMainWindow() {
    const QScreen* screen = panels_.mainWindow->screen();
    if (screen == nullptr) return;
    QRect frame = panels_.mainWindow->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    panels_.mainWindow->move(frame.topLeft());
}

}  // namespace vantrel
