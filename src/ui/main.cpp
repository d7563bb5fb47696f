#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/close_requests.h"
#include "platform/program_dir.h"
#include "platform/serial_port.h"
#include "ui/application.h"
#include "ui/panels.h"

namespace {

constexpr int kStartFailed = -1;
QtMessageHandler defaultMessageHandler = nullptr;

// Qt aborts when it cannot start its user interface (no display, no platform plugin);
// the program ends with its start-up failure code instead.
void EndOnFatalStartupMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (type != QtFatalMsg) {
        defaultMessageHandler(type, context, message);
        return;
    }
    std::fputs(qPrintable(message + '\n'), stderr);
    std::_Exit(kStartFailed);
}

// A session that ends, or a kill, closes the window as its close button would, so that
// the settings are kept.
void CloseOnTerminationSignals(QWidget* mainWindow) {
    const int requests = vantrel::CatchCloseRequests();
    if (requests < 0) return;
    auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow, requests] {
        vantrel::TakeCloseRequest(requests);
        mainWindow->close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    defaultMessageHandler = qInstallMessageHandler(EndOnFatalStartupMessage);
    QApplication runtime(argc, argv);
    qInstallMessageHandler(defaultMessageHandler);

    const std::string programDirectory = vantrel::ProgramDirectory();
    const auto panels = vantrel::LoadPanels(
        QString::fromStdString(programDirectory + "/" + vantrel::kResourceFileName));
    if (!panels) return kStartFailed;

    const auto system = vantrel::MakeSystemSerialPorts();
    vantrel::SerialPorts& ports = *system;
    vantrel::SteadyClock clock;
    vantrel::QtDialogs dialogs(panels->mainWindow);
    vantrel::Application application(*panels, {ports, clock, dialogs, programDirectory});
    CloseOnTerminationSignals(panels->mainWindow);
    application.Startup();
    return application.RunUserInterface();
}
