// The window's journey for the Windows tier: the real panels and serial ports, with only
// the file dialogs scripted. It starts on COM7, runs an armed update of the demonstration
// project, takes a picture of the window and closes it. Run under Wine, and on Linux for
// the bytes on the line that the Wine run must match (tests/windows/wine_window.sh).
// Usage: window_journey <program-dir with Demo.ini> <identification> [picture.png]
// Prints one line per check; the exit code is the number of failed checks.

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "files/panel_settings.h"
#include "platform/baud_rates.h"
#include "platform/clock.h"
#include "platform/program_dir.h"
#include "platform/serial_port.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui/panels.h"

namespace {

constexpr int kJourneyComPort = 7;

int failures = 0;

void Check(bool holds, const std::string& what, const std::string& seen = {}) {
    if (holds) {
        std::printf("ok:   %s\n", what.c_str());
    } else {
        ++failures;
        std::printf("FAIL: %s%s%s\n", what.c_str(), seen.empty() ? "" : ": ", seen.c_str());
    }
    std::fflush(stdout);
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Journey {
public:
    Journey(vantrel::Panels panels, const std::string& directory)
        : panels_(panels),
          ports_(vantrel::MakeSystemSerialPorts()),
          app_(panels, {*ports_, clock_, dialogs_, directory}) {}

    vantrel::Application& app() { return app_; }
    vantrel::testing::ScriptedDialogs& dialogs() { return dialogs_; }

    template <typename W>
    W* Control(const char* name) {
        return panels_.updatePanel->findChild<W*>(QString::fromLatin1(name));
    }
    void Click(const char* button) { Control<QAbstractButton>(button)->click(); }
    std::string StatusText() {
        return Control<QPlainTextEdit>("StatusWindow")->toPlainText().toStdString();
    }
    std::string ProgressText() {
        return Control<QProgressBar>("TransferProgress")->format().toStdString();
    }

private:
    vantrel::Panels panels_;
    std::unique_ptr<vantrel::SerialPorts> ports_;
    vantrel::SteadyClock clock_;
    vantrel::testing::ScriptedDialogs dialogs_;
    vantrel::Application app_;
};

// The start-up connects on the port of the panel settings.
bool SettleOnComPort(const std::string& directory) {
    vantrel::PanelSettingsRecord settings;
    settings.comPort = kJourneyComPort;
    settings.baudIndex = vantrel::kBaudIndex115200;
    settings.projectFile = directory + "/Demo.ini";
    return vantrel::WritePanelSettings(directory + "/" + vantrel::kPanelSettingsFileName,
                                       settings)
        .Ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: window_journey PROGRAM-DIR IDENTIFICATION [PICTURE.png]\n", stderr);
        return 2;
    }
    QApplication runtime(argc, argv);
    const std::string directory = argv[1];
    // The service log and the update journals of this run only, never the user's: a
    // journal left by an earlier run would change what the start-up connect says.
    const QByteArray stateDirectory = QByteArray::fromStdString(directory + "/state");
    qputenv("XDG_STATE_HOME", stateDirectory);
    qputenv("LOCALAPPDATA", stateDirectory);
    const std::string identification = argv[2];
    if (!SettleOnComPort(directory)) {
        std::fputs("cannot write the panel settings\n", stderr);
        return 2;
    }
    const std::string resourceFile =
        vantrel::ProgramDirectory() + "/" + vantrel::kResourceFileName;
    const auto panels = vantrel::LoadPanels(QString::fromStdString(resourceFile));
    if (!panels) {
        std::fprintf(stderr, "cannot load the panels from %s\n", resourceFile.c_str());
        return 2;
    }
    Journey journey(*panels, directory);
    journey.app().Startup();

    const std::string title = panels->mainWindow->windowTitle().toStdString();
    Check(title == "Vantrel V1.1", "the window's title", title);
    Check(EndsWith(journey.StatusText(), "\n" + identification + "\n"),
          "the start-up connect on COM7 shows the identification", journey.StatusText());

    journey.dialogs().fileAnswers.push_back(
        {vantrel::FileSelectResult::kExistingFileChosen, directory + "/Demo.ini"});
    journey.dialogs().fileAnswers.push_back(
        {vantrel::FileSelectResult::kNewFileNameTyped, directory + "/backup.dat"});
    journey.Click("ButtonReadFW");
    journey.Click("ButtonArmPL");
    Check(journey.app().LastResult().outcome == vantrel::ServiceOutcome::kSucceeded,
          "the armed update succeeds", journey.StatusText());
    Check(journey.ProgressText().starts_with("Update complete in "),
          "the bar says \"" + journey.ProgressText() + "\"");

    const std::string shownBackup =
        journey.Control<QLineEdit>("DispEEPROMTransferFile")->text().toStdString();
    Check(EndsWith(shownBackup, "backup.dat"), "the backup file is shown", shownBackup);

    if (argc == 4) {
        QEventLoop drawing;  // lets the window draw once
        QTimer::singleShot(300, &drawing, &QEventLoop::quit);
        drawing.exec();
        Check(panels->mainWindow->grab().save(QString::fromLocal8Bit(argv[3])),
              "the picture of the window is saved");
    }
    // Closed as its close button closes it, once the event loop runs.
    QTimer::singleShot(0, panels->mainWindow, [&journey] { journey.app().CloseMainWindow(); });
    const int code = journey.app().RunUserInterface();
    Check(code == 0, "closing the window ends the run with exit code 0",
          "exit code " + std::to_string(code));
    return failures;
}
