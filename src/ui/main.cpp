#include <QApplication>

#include "platform/clock.h"
#include "platform/program_dir.h"
#include "platform/serial_posix.h"
#include "ui/application.h"
#include "ui/panels.h"

int main(int argc, char** argv) {
    QApplication runtime(argc, argv);
    const std::string programDirectory = vantrel::ProgramDirectory();
    const auto panels = vantrel::LoadPanels(
        QString::fromStdString(programDirectory + "/" + vantrel::kResourceFileName));
    if (!panels) return -1;

    vantrel::PosixRs232 port(programDirectory);
    vantrel::SteadyClock clock;
    vantrel::QtDialogs dialogs(panels->MAINP);
    vantrel::Application application(*panels, {port, clock, dialogs, programDirectory});
    application.Startup();
    return application.RunUserInterface();
}
