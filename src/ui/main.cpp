#include <QApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/program_dir.h"
#include "platform/serial_port.h"
#include "ui/application.h"
#include "ui/panels.h"

namespace {

constexpr int kStartFailed = -1;
QtMessageHandler defaultMessageHandler = nullptr;
int closeRequestPipe[2] = {-1, -1};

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
// the settings are kept. The handler only writes to a pipe the event loop watches.
void RequestClose(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(closeRequestPipe[1], &byte, 1);
}

void CloseOnTerminationSignals(QWidget* mainWindow) {
    if (::pipe2(closeRequestPipe, O_CLOEXEC) != 0) return;
    auto* notifier = new QSocketNotifier(closeRequestPipe[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(closeRequestPipe[0], &byte, 1);
        mainWindow->close();
    });
    struct sigaction action {};
    action.sa_handler = RequestClose;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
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
