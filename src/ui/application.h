#pragma once
// The program's one application object: it owns the panels and every piece of
// process-wide state, runs the start-up, and holds the control callbacks.

#include <QObject>
#include <QString>
#include <map>
#include <string>

#include "operations/core.h"
#include "operations/panel_settings_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/serial_port.h"
#include "ui/controls.h"
#include "ui/editor_gate.h"
#include "ui/panel_controls.h"
#include "ui/panels.h"
#include "ui/progress_bar.h"
#include "ui/qt_platform.h"
#include "ui/views.h"

namespace vantrel {

// What the application talks to outside the user interface; tests substitute fakes.
struct Services {
    SerialPorts& ports;
    Clock& clock;
    Dialogs& dialogs;
    std::string programDirectory;
};

class Application : public QObject {
public:
    Application(Panels panels, Services services);
    ~Application() override;

    // Start-up up to the event loop: panels placed and shown, settings loaded, first connect.
    void Startup();
    // Runs the event loop, then closes the port and frees the panels. Gives the exit code.
    int RunUserInterface();

    void SetBusy(bool on);

    // What the controls and panels do; the control table connects them.
    void TryToConnect();
    // The verify switch was turned: the next restore reads its pages back or does not.
    void TakeVerifySwitch();
    void RunUpdateSequence();
    void Backup();
    void Restore();
    // What the window's last sensor operation did, as the operation gave it.
    const OperationResult& LastResult() const { return lastResult_; }
    void ClearStatusWindow();
    void CloseMainWindow();
    void CentreMainWindow();
    // The running operation reads the project the editor would change under it, and the
    // modal pop-up would hold Disarm.
    void OpenGateWhenIdle();

    const Panels& panels() const { return panels_; }
    Link& link() { return core_.link; }
    SensorOperations& operations() { return core_.operations; }
    CurrentPaths& paths() { return core_.paths; }
    ProjectFiles& projectFiles() { return core_.project; }
    EditorGate& editorGate() { return editorGate_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wire();
    void ConnectCommit(QWidget* control, const ControlRow& row);
    void InstallHelp(QWidget* control, const char* help);
    void PlaceChildPanels();
    void MakePasswordEntry();
    void QuitUserInterface();
    void Connect();
    void ShowLinkAtRest(bool connected);

    // Marks the span of an operation started from a callback or at start-up.
    class RunningOperation {
    public:
        explicit RunningOperation(Application& application);
        ~RunningOperation();
        RunningOperation(const RunningOperation&) = delete;
        RunningOperation& operator=(const RunningOperation&) = delete;

    private:
        Application& application_;
    };

    Panels panels_;
    Services services_;
    Places places_;  // where the settings, the password file and the COM links are
    QtStatusWindow status_;
    QtEventPump events_;
    UpdatePanelView updateView_;
    EditorPanelView editorView_;
    ProgressBar progress_;
    PanelControls controls_;
    Core core_;
    OperationResult lastResult_;
    PanelSettingsFile panelSettings_;
    EditorGate editorGate_;
    std::map<QObject*, const PanelRow*> panelRows_;  // the panels with window events
    std::map<QObject*, const char*> helpTexts_;      // every widget of a control, to its help
    bool quitRequested_ = false;
    int runningOperations_ = 0;
};

}  // namespace vantrel
