// The Qt file dialog behind FileSelectPopup, answered as an operator answers it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>

#include "ui/qt_platform.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

// Drives the real modal dialog that QtDialogs opens and checks both the result code and the path
// handed back. Each test gives Ask a callback, which Ask queues before it opens the dialog, so
// that the dialog's own event loop runs it. The callback has to close the dialog, through Type or
// reject, because FileSelectPopup returns only after that. The directory is new for each test, so
// a file exists there only if the test wrote it.
class FileDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    std::string PathIn(const char* name) const { return directory.filePath(name).toStdString(); }

    // Opens the dialog and lets `answer` work it once it shows.
    FileSelectResult Ask(const std::function<void(QFileDialog*)>& answer, std::string& chosen) {
        // Queued before the popup opens, because the call below blocks until the dialog closes; a
        // timer set after it would come too late to answer.
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
        });
        const FileSelectRequest request{directory.path().toStdString(), "EEPROM_Backup.dat",
                                        "*.dat", "Select EEPROM Backup File "};
        return dialogs.FileSelectPopup(request, chosen);
    }

    static void Type(QFileDialog* dialog, const QString& name) {
        // Qt gives the name field of its own dialog this object name; a native dialog would have
        // no such child.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // accept is a protected slot of QFileDialog, so it is called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QTemporaryDir directory;
    QtDialogs dialogs{nullptr};
};

TEST_F(FileDialogTest, AnExistingFileIsOneEvenWhenItsNameWasTyped) {
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog looks for it.
    std::ofstream(PathIn("old.dat")) << "1\n";
    std::string chosen;
    EXPECT_EQ(Ask([](QFileDialog* d) { Type(d, QStringLiteral("old.dat")); }, chosen),
              FileSelectResult::kExistingFileChosen);
    EXPECT_EQ(chosen, PathIn("old.dat"));
}

TEST_F(FileDialogTest, ANewNameIsTwo) {
    std::string chosen;
    EXPECT_EQ(Ask([](QFileDialog* d) { Type(d, QStringLiteral("new.dat")); }, chosen),
              FileSelectResult::kNewFileNameTyped);
    EXPECT_EQ(chosen, PathIn("new.dat"));
}

TEST_F(FileDialogTest, CancelIsZeroAndLeavesThePath) {
    // Preset, so that a path cleared on cancel would show as well as one overwritten.
    std::string chosen = "unchanged";
    EXPECT_EQ(Ask([](QFileDialog* d) { d->reject(); }, chosen), FileSelectResult::kNoFileChosen);
    EXPECT_EQ(chosen, "unchanged");
}

TEST_F(FileDialogTest, TheDialogShowsItsTitleFolderAndDefaultName) {
    std::string chosen;
    QString title;
    QString folder;
    QString name;
    Ask(
        [&](QFileDialog* d) {
            // Copied out while the dialog is open; it need not exist any more once Ask returns.
            title = d->windowTitle();
            folder = d->directory().absolutePath();
            name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            d->reject();
        },
        chosen);
    EXPECT_EQ(title, QStringLiteral("Select EEPROM Backup File "));
    EXPECT_EQ(folder, directory.path());
    EXPECT_EQ(name, QStringLiteral("EEPROM_Backup.dat"));
}

// The firmware files are looked up beside the chosen project file: its path is whole.
TEST_F(FileDialogTest, TheChosenFileComesWithItsFolder) {
    // The folder comes first, since ofstream creates no directories.
    QDir(directory.path()).mkdir(QStringLiteral("projects"));
    std::ofstream(PathIn("projects/Demo.ini")) << "[Comment]\n";
    std::string chosen;
    Ask([](QFileDialog* d) { Type(d, QStringLiteral("projects/Demo.ini")); }, chosen);
    EXPECT_EQ(chosen, PathIn("projects/Demo.ini"));
}

}  // namespace
}  // namespace vantrel
