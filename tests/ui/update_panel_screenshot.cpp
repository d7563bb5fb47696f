// Takes the picture of the update panel for the README: a whole armed update of the
// demonstration project against the simulated sensor, as a technician runs it.
// Usage: update_panel_screenshot OUTPUT.png   (run under a display, e.g. xvfb-run)

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "sim_process.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"

namespace {
const QString kBackupFolder = QStringLiteral("Backups/Sensor 4711");
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: update_panel_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    QApplication runtime(argc, argv);
    // The start-up makes the program's directory the working directory.
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir programDir;
    // The picture shows the backup file's path: a folder a technician might keep, not ours.
    const QDir temporary(QDir::tempPath());
    if (!temporary.mkpath(kBackupFolder)) return 1;
    const std::string backupFile =
        temporary.filePath(kBackupFolder + QStringLiteral("/EEPROM_Backup.dat")).toStdString();
    std::remove(backupFile.c_str());  // a new file: no overwrite question
    QTemporaryDir stateDir;
    qputenv("XDG_STATE_HOME", stateDir.path().toUtf8());  // not the user's service log
    const std::string dir = programDir.path().toStdString();
    const std::string make = std::string(VANTREL_SOURCE_DIR) + "/scripts/demo-project " + dir;
    if (std::system((make + " >/dev/null").c_str()) != 0) return 1;

    vantrel::testing::SimProcess sim(
        {"--link", dir + "/COM1", "--pages", "16", "--ident",
         "VANTREL SENSOR SIMULATOR\\nORDER NO. 0815-11  FIRMWARE 1.1"});
    if (!sim.Ready()) return 1;
    const auto panels = vantrel::LoadPanels(
        QString::fromStdString(vantrel::BinDir() + "/" + vantrel::kResourceFileName));
    if (!panels) return 1;
    vantrel::PosixSerialPorts port;
    vantrel::SteadyClock clock;
    vantrel::testing::ScriptedDialogs dialogs;
    vantrel::Application app(*panels, {port, clock, dialogs, dir});
    app.Startup();

    dialogs.fileAnswers.push_back(
        {vantrel::FileSelectResult::kExistingFileChosen, dir + "/Demo.ini"});
    dialogs.fileAnswers.push_back({vantrel::FileSelectResult::kNewFileNameTyped, backupFile});
    const auto click = [&panels](const char* name) {
        panels->updatePanel->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    };
    click("ButtonReadFW");
    click("ButtonArmPL");
    if (app.LastResult().outcome != vantrel::ServiceOutcome::kSucceeded) return 1;

    QTest::qWait(300);  // let the display draw once
    return panels->mainWindow->grab().save(output) ? 0 : 1;
}
