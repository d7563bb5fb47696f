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
#include <array>

#include "files/file_texts.h"
#include "ui/events.h"
#include "ui/ui_texts.h"

namespace vantrel {
namespace {

// The buttons of the update panel that start an operation; the disarm button is never here.
constexpr std::array<const char*, 5> kBusySet = {"ButtonTryToConnect", "ButtonReadEEPROM",
                                                 "ButtonSaveEEPROM", "ButtonReadFW", "ButtonArmPL"};

constexpr int kChildPanelTop = 5;
constexpr int kChildPanelLeft = 7;
constexpr int kPasswordMaxLength = 20;

}  // namespace

Application::Application(Panels panels, Services services)
    : panels_(panels),
      services_(std::move(services)),
      status_(FindControl<QPlainTextEdit>(panels.FWUDP, "StatusWindow")),
      updateView_(panels.MAINP, panels.FWUDP, SystemComPortLister(services_.programDirectory)),
      editorView_(panels.INIFILEP),
      link_(services_.ports, services_.programDirectory, services_.clock, serviceRecorder_,
            events_),
      projectFiles_(serviceRecorder_, services_.dialogs, editorView_, paths_),
      panelSettings_(updateView_, paths_, services_.programDirectory),
      progress_(FindControl<QProgressBar>(panels.FWUDP, "TransferProgress")),
      controls_(updateView_, FindControl<QAbstractButton>(panels.FWUDP, "ButtonArmPL"),
                [this](int on) { SetBusy(on); }),
      transfers_(link_, paths_, controls_, progress_),
      updatePanel_(link_, projectFiles_, paths_, services_.dialogs, transfers_, controls_,
                   &serviceRecorder_),
      editorGate_(panels_, services_.dialogs, projectFiles_, paths_, editorView_,
                  services_.programDirectory) {
    ConnectCallbacks();
}

Application::~Application() {
    delete panels_.MAINP;  // frees FWUDP and INIFILEP with it
    delete panels_.PASSWORDP;
}

void Application::Startup() {
    panels_.MAINP->setWindowTitle(QString::fromLatin1(file_texts::kScopeVersion));
    PlaceChildPanels();
    QDir::setCurrent(QString::fromStdString(services_.programDirectory));
    MakePasswordEntry();
    panelSettings_.LoadPanelSettings();
    updateView_.RefreshComPorts();  // named from the start, not only once the list is opened
    status_.Reset(ui_text::kRecommendation);
    panels_.FWUDP->show();
    panels_.MAINP->show();
    editorView_.FillPageNumbers();
    RunningOperation running(*this);
    updatePanel_.TryToConnect();
}

int Application::RunUserInterface() {
    // The window may have been closed during the first connect, before the loop ran.
    if (!quitRequested_) QApplication::exec();
    link_.ClosePort();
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

void Application::SetBusy(int on) {
    for (const char* name : kBusySet) {
        FindControl<QAbstractButton>(panels_.FWUDP, name)->setEnabled(on == 0);
    }
    events_.ProcessSystemEvents();
}

int Application::CBF_MAINP(int event) {
    switch (event) {
        case EVENT_LEFT_DOUBLE_CLICK:
            CentreMainPanel();
            break;
        case EVENT_RIGHT_DOUBLE_CLICK:
            OpenGateWhenIdle();
            break;
        case EVENT_CLOSE:
            panelSettings_.SavePanelSettings();
            QuitUserInterface();
            break;
        default:
            break;
    }
    return 0;
}

// A quit before the event loop runs would be lost, so it is remembered as well. The loop
// ends after the running callback returns: a quit asked for inside an operation waits
// for the operation's end.
void Application::QuitUserInterface() {
    quitRequested_ = true;
    if (runningOperations_ == 0) QApplication::quit();
}

int Application::CBF_FWUDP(int event) {
    if (event == EVENT_LEFT_DOUBLE_CLICK) CentreMainPanel();
    if (event == EVENT_RIGHT_DOUBLE_CLICK) OpenGateWhenIdle();
    return 0;
}

// The running operation reads the project the editor would change under it, and the
// modal pop-up would hold Disarm.
void Application::OpenGateWhenIdle() {
    if (runningOperations_ == 0) editorGate_.OpenGate();
}

// After a connect the selector names the ports as they are now: a device that vanished
// since the list was made no longer shows as present beside the failed connect.
int Application::CBF_ButtonTryToConnect(int event) {
    if (event != EVENT_COMMIT) return 0;
    updatePanel_.TryToConnect();
    updateView_.RefreshComPorts();
    return 0;
}

int Application::CBF_ButtonReadEEPROM(int event) {
    if (event == EVENT_COMMIT) updatePanel_.ReadEeprom();
    return 0;
}

int Application::CBF_ButtonSaveEEPROM(int event) {
    if (event == EVENT_COMMIT) updatePanel_.SaveEeprom();
    return 0;
}

int Application::CBF_ButtonReadFW(int event) {
    if (event == EVENT_COMMIT) updatePanel_.ReadFirmware();
    return 0;
}

int Application::CBF_ButtonArmPL(int event) {
    if (event != EVENT_COMMIT) return 0;
    updatePanel_.RunUpdateSequence();
    updateView_.RefreshComPorts();  // the sequence ends with a connect
    return 0;
}

// Outside the busy set: it runs nested inside a download, between two of its passes.
int Application::CBF_ButtonDisarmPL(int event) {
    if (event == EVENT_COMMIT) updatePanel_.Disarm();
    return 0;
}

int Application::CBF_ButtonClearWindow(int event) {
    if (event != EVENT_COMMIT) return 0;
    status_.Reset("");
    status_.Append(ui_text::kRecommendation);
    return 0;
}

void Application::ConnectCallbacks() {
    const std::map<const char*, int (Application::*)(int)> buttons = {
        {"ButtonTryToConnect", &Application::CBF_ButtonTryToConnect},
        {"ButtonReadEEPROM", &Application::CBF_ButtonReadEEPROM},
        {"ButtonSaveEEPROM", &Application::CBF_ButtonSaveEEPROM},
        {"ButtonReadFW", &Application::CBF_ButtonReadFW},
        {"ButtonArmPL", &Application::CBF_ButtonArmPL},
        {"ButtonDisarmPL", &Application::CBF_ButtonDisarmPL},
        {"ButtonClearWindow", &Application::CBF_ButtonClearWindow},
    };
    for (const auto& [name, callback] : buttons) {
        connect(FindControl<QAbstractButton>(panels_.FWUDP, name), &QAbstractButton::clicked, this,
                [this, callback] {
                    RunningOperation running(*this);
                    (this->*callback)(EVENT_COMMIT);
                });
    }
    panelCallbacks_[panels_.MAINP] = [this](int event) { return CBF_MAINP(event); };
    panelCallbacks_[panels_.FWUDP] = [this](int event) { return CBF_FWUDP(event); };
    for (const auto& entry : panelCallbacks_) entry.first->installEventFilter(this);
    InstallHelp();
}

// A right click lands on whichever inner widget of a control is under the mouse (the
// edit field of a selector, the viewport of the status window), so all of them answer.
// Hovering and screen readers tell the same text.
void Application::InstallHelp() {
    for (const auto& help : ui_text::kUpdatePanelHelp) {
        auto* control = FindControl<QWidget>(panels_.FWUDP, help.control);
        control->setToolTip(QString::fromUtf8(help.text));
        control->setAccessibleDescription(QString::fromUtf8(help.text));
        QList<QWidget*> parts = control->findChildren<QWidget*>();
        parts.append(control);
        for (QWidget* part : parts) {
            helpTexts_[part] = help.text;
            part->installEventFilter(this);
        }
    }
}

// Translates the panels' window events into the callbacks' event codes.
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
    const auto callback = panelCallbacks_.find(watched);
    if (callback == panelCallbacks_.end()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        callback->second(EVENT_CLOSE);
        // The window stays in sight while an operation runs; the quit follows its end.
        if (runningOperations_ > 0) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) callback->second(EVENT_LEFT_DOUBLE_CLICK);
        if (mouse->button() == Qt::RightButton) callback->second(EVENT_RIGHT_DOUBLE_CLICK);
        // Taken here: it must not travel on from the update panel to the main window and
        // run the main window's callback a second time.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Application::PlaceChildPanels() {
    QSize needed;
    for (QWidget* child : {panels_.FWUDP, panels_.INIFILEP}) {
        child->adjustSize();
        child->move(kChildPanelLeft, kChildPanelTop);
        needed = needed.expandedTo(child->size());
    }
    // Both fill the same spot, so that neither leaves part of the window empty.
    for (QWidget* child : {panels_.FWUDP, panels_.INIFILEP}) child->resize(needed);
    panels_.MAINP->setMinimumSize(needed + QSize(2 * kChildPanelLeft, 2 * kChildPanelTop));
    panels_.MAINP->resize(panels_.MAINP->minimumSize());
}

void Application::MakePasswordEntry() {
    auto* entry = FindControl<QLineEdit>(panels_.PASSWORDP, "StringEnterPW");
    entry->setEchoMode(QLineEdit::Password);
    entry->setMaxLength(kPasswordMaxLength);
    entry->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
}

void Application::CentreMainPanel() {
    const QScreen* screen = panels_.MAINP->screen();
    if (screen == nullptr) return;
    QRect frame = panels_.MAINP->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    panels_.MAINP->move(frame.topLeft());
}

}  // namespace vantrel
