// Takes the picture of the project editor for the README: the program as it starts, the
// gate opened with the shipped password and an example project loaded from a folder whose
// name says nothing of the machine that took the picture.
// Usage: editor_screenshot OUTPUT.png   (run under a display, e.g. xvfb-run)

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "files/ini_document.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"

namespace {

const QString kExampleFolder = QStringLiteral("Projects/Type B 2.1");

std::string WriteExampleProject(const QString& directory) {
    vantrel::IniDocument project;
    project.PutString("Comment", "Comment",
                      "Field update 2.1 for type B sensors.\r\nRestore calibration pages only.");
    project.PutInt("Microcontroller", "Number", 8322);
    project.PutInt("Program Memory", "Program Memory First", 0);
    project.PutInt("EEPROM", "Create EEPROM Backup", 1);
    project.PutString("File Names", "P.S Record File", "progmem_8322.s19");
    project.PutString("File Names", "S Record File", "firmware_v2_1.s19");
    for (int page = 0; page < 64; ++page) {
        project.PutInt("Page", "Page " + std::to_string(page), page < 4 ? page : -1);
    }
    const std::string path = (directory + "/IniFile.ini").toStdString();
    project.WriteToFile(path);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: editor_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    QApplication runtime(argc, argv);
    // The start-up makes the program's directory the working directory.
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir programDir;
    const auto panels = vantrel::LoadPanels(
        QString::fromStdString(vantrel::BinDir() + "/" + vantrel::kResourceFileName));
    if (!panels) return 1;
    vantrel::UnpluggedPort port;
    vantrel::testing::ManualClock clock;
    vantrel::testing::ScriptedDialogs dialogs;
    vantrel::Application app(*panels, {port, clock, dialogs, programDir.path().toStdString()});
    app.Startup();

    QTest::mouseDClick(panels->updatePanel, Qt::RightButton, {}, QPoint(2, 2));
    auto* entry = panels->passwordPanel->findChild<QLineEdit*>(QStringLiteral("StringEnterPW"));
    QTest::keyClicks(entry, QStringLiteral("tupvex"));
    QTest::keyClick(entry, Qt::Key_Return);
    const QDir temporary(QDir::tempPath());
    if (!temporary.mkpath(kExampleFolder)) return 1;
    const QString folder = temporary.filePath(kExampleFolder);
    const std::string project = WriteExampleProject(folder);
    dialogs.fileAnswers.push_back({vantrel::FileSelectResult::kExistingFileChosen, project});
    panels->editorPanel->findChild<QAbstractButton*>(QStringLiteral("ButtonLoadInifile"))->click();
    QFile::remove(QString::fromStdString(project));
    temporary.rmpath(kExampleFolder);  // only the folders left empty
    if (!panels->editorPanel->isVisible()) return 1;

    QTest::qWait(300);  // let the display draw once
    return panels->mainWindow->grab().save(output) ? 0 : 1;
}
