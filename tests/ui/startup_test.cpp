// Start-up, panels and the busy set, with the real panels from the resource file
// and a port that has nothing behind it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"
#include "vantrel_version.h"

namespace vantrel {
namespace {

// Checks the program from start-up to close with the panels of the real resource file, while the
// port, the clock and the message boxes are fakes. SetUp builds the Application without starting
// it, so a test can set port hooks or prepare the program directory before it calls Startup, which
// shows the window and makes the first connect. Tests then work the widgets by name and read the
// outcome from the widgets, the fakes or the settings file. Those about closing also run the event
// loop, whose end they check. The ProgramStart tests run the built executable as a child process
// and look only at how it ends.
class StartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        // The service log goes to a directory of the test's own, never to the user's.
        qputenv("XDG_STATE_HOME", stateDir.path().toUtf8());
        auto panels = LoadPanels(QString::fromStdString(BinDir() + "/VantrelV11.uir"));
        // A fatal failure in SetUp makes the test framework skip the test body, so a body can
        // count on app being set.
        ASSERT_TRUE(panels.has_value());
        app = std::make_unique<Application>(
            *panels, Services{port, clock, dialogs, programDir.path().toStdString()});
    }

    template <typename W>
    W* Fwudp(const char* name) {
        // Gives null when the update panel has no child of this name and type; most callers use
        // the result unchecked, so a renamed control shows up as a crash here.
        return app->panels().updatePanel->findChild<W*>(QString::fromLatin1(name));
    }

    // Picks COM n in the selector, as the operator picks a listed port.
    void ChooseComPort(int number) {
        auto* box = Fwudp<QComboBox>("EditSelectComPort");
        // The items depend on the ports of the machine, so a port that is not listed is added
        // first. The port number is the item's data, and the choice goes by that, not by row or
        // label: without a COM3 in the list, 3 appends an item with data 3, and findData then
        // gives its row.
        if (box->findData(number) < 0) box->addItem(QStringLiteral("COM%1").arg(number), number);
        box->setCurrentIndex(box->findData(number));
    }

    std::string StatusText() {
        return Fwudp<QPlainTextEdit>("StatusWindow")->toPlainText().toStdString();
    }

    QTemporaryDir programDir;
    QTemporaryDir stateDir;
    UnpluggedPort port;
    testing::ManualClock clock;
    testing::ScriptedDialogs dialogs;
    // Declared last and so destroyed first, while the port, clock and dialogs handed to it still
    // exist.
    std::unique_ptr<Application> app;
};

TEST_F(StartupTest, ShowsUpdatePanelInsideMainWindowAndHidesEditor) {
    app->Startup();
    const Panels& panels = app->panels();
    EXPECT_EQ(panels.mainWindow->windowTitle(), QStringLiteral("Vantrel V1.1"));
    EXPECT_EQ(panels.mainWindow->toolTip(),
              QStringLiteral("Vantrel V1.1, version ") + QString::fromLatin1(kVersion));
    EXPECT_TRUE(panels.mainWindow->isVisible());
    EXPECT_TRUE(panels.updatePanel->isVisible());
    EXPECT_EQ(panels.updatePanel->parentWidget(), panels.mainWindow);
    EXPECT_EQ(panels.editorPanel->parentWidget(), panels.mainWindow);
    EXPECT_FALSE(panels.editorPanel->isVisible());
    EXPECT_FALSE(panels.passwordPanel->isVisible());
    // Positions are relative to the main window. Both panels have the same place, so only their
    // visibility decides which one the operator sees.
    EXPECT_EQ(panels.updatePanel->pos(), QPoint(7, 5));
    EXPECT_EQ(panels.editorPanel->pos(), QPoint(7, 5));
}

TEST_F(StartupTest, FillsPageGridWithPageNumbersInBothRows) {
    app->Startup();
    auto* grid = app->panels().editorPanel->findChild<QTableWidget*>(QStringLiteral("GridPage"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columnCount(), 64);
    ASSERT_EQ(grid->rowCount(), 2);
    for (int column = 0; column < 64; ++column) {
        for (int row = 0; row < 2; ++row) {
            ASSERT_NE(grid->item(row, column), nullptr);
            // Both rows hold the column's number: column 5 has 5 above and below. An empty item
            // would also read as 0, so columns 1 to 63 are the ones that prove the filling.
            EXPECT_EQ(grid->item(row, column)->data(Qt::EditRole).toInt(), column)
                << "row " << row << " column " << column;
        }
    }
}

TEST_F(StartupTest, FirstConnectReportsOnlyTheOpenErrorAfterTheRecommendation) {
    app->Startup();
    // The whole text is compared, so any further line written during start-up fails the test.
    EXPECT_EQ(StatusText(),
              "IT IS STRONGLY RECOMMENDED TO UPDATE THE FIRMWARE ACCORDING TO THE MANUAL!\n\n"
              "Cannot open port\n");
    // The fake records the attempt although the open fails. One entry means that the connect did
    // not try again, and 1 is the port used when no settings file names another.
    EXPECT_EQ(port.openedPorts, std::vector<int>{1});
}

TEST_F(StartupTest, PasswordEntryMasksAndTakesAtMostTwentyCharacters) {
    app->Startup();
    auto* entry =
        app->panels().passwordPanel->findChild<QLineEdit*>(QStringLiteral("StringEnterPW"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(entry->maxLength(), 20);
}

TEST_F(StartupTest, SetBusyDimsExactlyTheFiveOperatingButtons) {
    app->Startup();
    const std::vector<const char*> busySet = {"ButtonTryToConnect", "ButtonReadEEPROM",
                                              "ButtonSaveEEPROM", "ButtonReadFW", "ButtonArmPL"};
    // These must still answer while an operation runs, so dimming the whole panel would be wrong.
    const std::vector<const char*> neverDimmed = {"ButtonDisarmPL", "ButtonClearWindow"};

    // Set by hand with no operation running, which tests the dimming alone; the connect tests
    // check that an operation switches it on and off.
    app->SetBusy(true);
    for (const char* name : busySet)
        EXPECT_FALSE(Fwudp<QAbstractButton>(name)->isEnabled()) << name;
    for (const char* name : neverDimmed)
        EXPECT_TRUE(Fwudp<QAbstractButton>(name)->isEnabled()) << name;

    app->SetBusy(false);
    for (const char* name : busySet) EXPECT_TRUE(Fwudp<QAbstractButton>(name)->isEnabled()) << name;
}

TEST_F(StartupTest, ConnectButtonTakesSelectorsAndRunsWhileBusySetIsDimmed) {
    app->Startup();
    ChooseComPort(3);
    bool dimmedDuringOpen = false;
    // The hook runs inside the connect, the one place where the dimmed state can be seen: click()
    // returns after the connect has ended and the buttons are enabled again. It is set after
    // Startup, so the first connect does not trigger it.
    port.onOpen = [&] {
        dimmedDuringOpen = !Fwudp<QAbstractButton>("ButtonTryToConnect")->isEnabled();
    };

    Fwudp<QAbstractButton>("ButtonTryToConnect")->click();

    EXPECT_TRUE(dimmedDuringOpen);
    EXPECT_TRUE(Fwudp<QAbstractButton>("ButtonTryToConnect")->isEnabled());
    // The last entry counts, since the connect at start-up has already recorded port 1.
    EXPECT_EQ(port.openedPorts.back(), 3);
    EXPECT_EQ(app->link().Address().name, "COM3");
}

TEST_F(StartupTest, ClearButtonLeavesOnlyTheRecommendation) {
    app->Startup();
    // At this point the window also holds the open error from start-up, so there is something to
    // clear.
    Fwudp<QAbstractButton>("ButtonClearWindow")->click();
    EXPECT_EQ(StatusText(),
              "IT IS STRONGLY RECOMMENDED TO UPDATE THE FIRMWARE ACCORDING TO THE MANUAL!\n\n");
}

TEST_F(StartupTest, RightClickOnAnUpdatePanelControlShowsItsHelp) {
    app->Startup();
    struct Case {
        const char* control;
        const char* help;
    };
    // The texts are compared character by character, so spelling, trailing blanks and line breaks
    // have to match what the panel shows.
    const Case cases[] = {
        {"ButtonTryToConnect", "Try to connect sensor."},
        {"EditSelectBaudrate",
         "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust "
         "work with the same Baudrate. "},
        {"ButtonDisarmPL", "Cancle backup.\nWait at least 30 seconds before you use this button!"},
        {"StatusWindow", "Displays status of firmware update."},
    };
    for (const Case& c : cases) {
        // The fake keeps collecting messages, so it is emptied for each case; the size of 1 below
        // then means one box for this click.
        dialogs.messages.clear();
        QWidget* control = Fwudp<QWidget>(c.control);
        // The status window's viewport is what the mouse actually hits.
        QWidget* target = control->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
        // A control without a viewport gets the click itself.
        if (target == nullptr) target = control;
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                                target->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers before it returns, so the message can be checked without running an
        // event loop.
        QApplication::sendEvent(target, &click);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.control;
        EXPECT_EQ(dialogs.messages[0].first, "INFO!");
        EXPECT_EQ(dialogs.messages[0].second, c.help);
        // Hovering and a screen reader tell the same text.
        EXPECT_EQ(control->toolTip().toStdString(), c.help) << c.control;
        EXPECT_EQ(control->accessibleDescription().toStdString(), c.help) << c.control;
    }
    // Help goes to a message box and leaves the log of the update untouched.
    EXPECT_EQ(StatusText().find("Try to connect"), std::string::npos);
}

// The update panel's callback takes its double-clicks; the main window's does not run too.
TEST_F(StartupTest, ADoubleClickOnTheUpdatePanelDoesNotReachTheMainWindow) {
    app->Startup();
    struct DoubleClicks : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonDblClick) ++seen;
            // False lets the event go on as usual; the filter only counts.
            return false;
        }
    } onMainWindow;
    // Qt offers a mouse event that a widget ignores to its parent, here the main window. A count
    // of 0 therefore shows that the update panel accepted the double-clicks.
    app->panels().mainWindow->installEventFilter(&onMainWindow);
    for (const auto button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mouseDClick(app->panels().updatePanel, button, {}, QPoint(2, 2));
    }
    app->panels().mainWindow->removeEventFilter(&onMainWindow);
    EXPECT_EQ(onMainWindow.seen, 0);
}

TEST_F(StartupTest, ADimmedControlShowsNoHelp) {
    app->Startup();
    app->SetBusy(true);
    for (const char* name : {"ButtonTryToConnect", "ButtonArmPL"}) {
        QWidget* button = Fwudp<QWidget>(name);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                                button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &click);
    }
    // Nothing was cleared beforehand, so this also holds start-up to showing no message box.
    EXPECT_TRUE(dialogs.messages.empty());
    app->SetBusy(false);
}

// A Connect pressed while the first identification waits would run a second, nested
// connect.
TEST_F(StartupTest, TheStartUpConnectRunsWithTheBusySetDimmed) {
    bool dimmedDuringOpen = false;
    // Set before Startup, because the first connect opens the port inside that call. One button
    // would not tell the busy set from a single dimmed control, so two are read.
    port.onOpen = [&] {
        dimmedDuringOpen = !Fwudp<QAbstractButton>("ButtonTryToConnect")->isEnabled() &&
                           !Fwudp<QAbstractButton>("ButtonArmPL")->isEnabled();
    };
    app->Startup();
    EXPECT_TRUE(dimmedDuringOpen);
    EXPECT_TRUE(Fwudp<QAbstractButton>("ButtonTryToConnect")->isEnabled());
    EXPECT_TRUE(Fwudp<QAbstractButton>("ButtonArmPL")->isEnabled());
}

// Closed in the middle of an operation, the window stays in sight until the operation
// ends; the settings file gets the selectors while the link keeps its port.
TEST_F(StartupTest, ClosingDuringAnOperationWaitsForItsEndAndLeavesTheLinkAlone) {
    port.silentClock = &clock;  // a port opens, so that there is one to close
    app->Startup();
    ChooseComPort(3);
    bool visibleAfterClose = false;
    std::string portInUseAfterClose;
    // Runs in the middle of opening COM3. The selector moves on to 5 before the close, which makes
    // the port in use and the port to be saved differ.
    port.onOpen = [&] {
        ChooseComPort(5);
        app->panels().mainWindow->close();
        // Read straight after close() returns, while the operation is still on the stack; later
        // the window is gone in any case.
        visibleAfterClose = app->panels().mainWindow->isVisible();
        portInUseAfterClose = app->link().Address().name;
    };
    // Queued, so that the operation runs inside the event loop started below, as it does for an
    // operator's click.
    QTimer::singleShot(0, [&] { Fwudp<QAbstractButton>("ButtonTryToConnect")->click(); });
    bool stillRunning = false;
    QObject watchdog;  // its timer goes with the test, not into a later one's event loop
    // If the postponed close got lost, the loop would run forever. quit() ends it with code 0 too,
    // so the return value would look right and only the flag tells the two endings apart.
    QTimer::singleShot(5000, &watchdog, [&] {
        stillRunning = true;
        QApplication::quit();
    });

    EXPECT_EQ(app->RunUserInterface(), 0);
    EXPECT_FALSE(stillRunning);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(portInUseAfterClose, "COM3");
    // Traced through: 3 is chosen and connected, 5 is selected during the open, then the close
    // takes effect. The port closed last is 3, and the file says 5.
    EXPECT_EQ(port.closedPorts.back(), 3);
    QFile file(programDir.path() + "/PanelSettings.cfg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("COMPORT = 5"));
}

TEST_F(StartupTest, TheMainWindowIsAnnouncedByItsTitle) {
    app->Startup();
    // Asks Qt's accessibility layer, which is what a screen reader is told, and not the window
    // title itself.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(app->panels().mainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Vantrel V1.1"));
    EXPECT_EQ(window->role(), QAccessible::Window);
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheEventLoopAndClosesThePort) {
    port.silentClock = &clock;  // a port opens, so that there is one to close
    app->Startup();
    // Queued, so that the close happens inside the event loop entered on the next line and has a
    // loop to end.
    QMetaObject::invokeMethod(app->panels().mainWindow, "close", Qt::QueuedConnection);
    EXPECT_EQ(app->RunUserInterface(), 0);
    // The selector was not touched, so the port to close is the one from start-up, 1.
    EXPECT_EQ(port.closedPorts.back(), 1);
}

TEST_F(StartupTest, WithoutSettingsFileNoBackupFileIsShown) {
    app->Startup();
    EXPECT_EQ(Fwudp<QLineEdit>("DispEEPROMTransferFile")->text(), QString());
    // The index counts from 0, so the default is the fifth rate in the list; the settings test
    // below finds the same 4 in the file.
    EXPECT_EQ(Fwudp<QComboBox>("EditSelectBaudrate")->currentIndex(), 4);
}

// Labels name the adapter and why it cannot be opened; the panel shows such a label whole.
TEST_F(StartupTest, TheComSelectorHoldsALongLabelWhole) {
    app->Startup();
    auto* box = Fwudp<QComboBox>("EditSelectComPort");
    const QString label = QStringLiteral(
        "COM5  FTDI FT232R USB UART (A10K1ABC)  (no permission: join the dialout group)");
    box->addItem(label, 5);
    box->setCurrentIndex(box->count() - 1);
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The style reports the part of the box that is left for text once the frame and the arrow are
    // taken off. The label has to fit there, not just in the whole width.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);

    // Two pixels of the field are held back: a label 400 pixels wide needs a field of at least
    // 402.
    EXPECT_GE(field.width() - 2, box->fontMetrics().horizontalAdvance(label));
}

TEST_F(StartupTest, ClosingWritesTheSettingsBeforeThePortIsClosed) {
    port.silentClock = &clock;  // a port opens, so that there is one to close
    app->Startup();
    const QString settings = programDir.path() + "/PanelSettings.cfg";
    ChooseComPort(4);
    bool writtenBeforeClose = false;
    // The order can be seen only from inside the port's close, since after the loop both steps are
    // done whichever came first.
    port.onClose = [&] { writtenBeforeClose = QFile::exists(settings); };

    QMetaObject::invokeMethod(app->panels().mainWindow, "close", Qt::QueuedConnection);
    EXPECT_EQ(app->RunUserInterface(), 0);

    EXPECT_TRUE(writtenBeforeClose);
    EXPECT_EQ(port.closedPorts.back(), 1);  // the port in use; the selector's goes to the file
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file is opened without text translation, so the carriage returns are checked as they are
    // on disk.
    EXPECT_TRUE(text.startsWith("[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n"));
    // COMPORT holds the port number picked above, whatever its row in the selector, while BAUDRATE
    // holds the row, here the untouched default.
    for (const char* item : {"SCOPE VERSION:", "MAINPANEL LEFT", "MAINPANEL TOP", "INI FILE",
                             "EEPROM FILE", "COMPORT = 4", "BAUDRATE = 4"}) {
        EXPECT_TRUE(text.contains(item)) << item;
    }
}

TEST_F(StartupTest, SettingsThatCannotBeWrittenAreNamedWithTheReasonWhenTheWindowCloses) {
    // A directory where the file would go: the write fails, the window still closes.
    const QString settings = programDir.path() + "/PanelSettings.cfg";
    // Made before Startup, so the directory is in the way when the settings are read as well as
    // when they are written.
    ASSERT_TRUE(QDir().mkdir(settings));
    app->Startup();
    // Drops whatever start-up reported, so that the one message counted below comes from the
    // close.
    dialogs.messages.clear();
    QMetaObject::invokeMethod(app->panels().mainWindow, "close", Qt::QueuedConnection);
    // The failed write changes neither the end of the loop nor its result.
    EXPECT_EQ(app->RunUserInterface(), 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].first, "ATTENTION!");
    // The message carries the full path and the system's text for EISDIR, the error for opening a
    // directory to write.
    EXPECT_EQ(dialogs.messages[0].second, "The panel settings could not be saved! \n" +
                                              settings.toStdString() + "\n" +
                                              std::strerror(EISDIR));
}

TEST_F(StartupTest, ClosingDuringTheFirstConnectEndsTheProgramWithoutWaiting) {
    // The close arrives while Startup is still running and before there is an event loop to end.
    // The request has to be remembered until RunUserInterface, or the loop would start with
    // nothing left to stop it.
    port.onOpen = [&] { app->panels().mainWindow->close(); };
    bool stillRunning = false;
    QObject watchdog;  // its timer goes with the test, not into a later one's event loop
    QTimer::singleShot(3000, &watchdog, [&] {
        stillRunning = true;
        QApplication::quit();
    });
    app->Startup();
    EXPECT_EQ(app->RunUserInterface(), 0);
    EXPECT_FALSE(stillRunning);
    // Even a run closed this early writes its settings.
    EXPECT_TRUE(QFile::exists(programDir.path() + "/PanelSettings.cfg"));
}

// Two runs of the program on one program directory: what the first leaves, the second finds.
TEST_F(StartupTest, NextStartRestoresWindowPlaceSelectorsAndPaths) {
    app->Startup();
    // Each value set here differs from its default, so finding it again after the restart proves
    // that it was stored: port 6 instead of 1, rate 1 instead of 4.
    app->panels().mainWindow->move(123, 77);
    ChooseComPort(6);
    Fwudp<QComboBox>("EditSelectBaudrate")->setCurrentIndex(1);
    // The blanks in the path check that it comes back whole and is not cut at the first one.
    app->paths().SetEepromBackupFile("/tmp/backups with blanks/EEPROM_Backup.dat");
    QMetaObject::invokeMethod(app->panels().mainWindow, "close", Qt::QueuedConnection);
    app->RunUserInterface();
    // Ends the first run completely before the second is built on the same port, clock and
    // dialogs.
    app.reset();

    // Loaded anew, so that the widgets start with the resource's values and whatever is restored
    // can only come from the settings file.
    auto panels = LoadPanels(QString::fromStdString(BinDir() + "/VantrelV11.uir"));
    ASSERT_TRUE(panels.has_value());
    app = std::make_unique<Application>(
        *panels, Services{port, clock, dialogs, programDir.path().toStdString()});
    app->Startup();

    EXPECT_EQ(app->panels().mainWindow->pos(), QPoint(123, 77));
    EXPECT_EQ(Fwudp<QComboBox>("EditSelectComPort")->currentData().toInt(), 6);
    EXPECT_EQ(Fwudp<QComboBox>("EditSelectComPort")->currentText(), QStringLiteral("COM6"))
        << "a stored port that is not listed stays shown";
    EXPECT_EQ(Fwudp<QComboBox>("EditSelectBaudrate")->currentIndex(), 1);
    EXPECT_EQ(Fwudp<QLineEdit>("DispEEPROMTransferFile")->text(),
              QStringLiteral("/tmp/backups with blanks/EEPROM_Backup.dat"));
    EXPECT_EQ(port.openedPorts.back(), 6);  // the first connect uses the restored selector
}

// A screen reader names an input by its buddy label and a button by its caption.
TEST_F(StartupTest, EveryInputHasABuddyLabelAndEveryButtonADistinctCaption) {
    app->Startup();
    const Panels& p = app->panels();
    // The password panel has a type of its own; the cast gives the list one common element type.
    for (QWidget* panel : {p.updatePanel, p.editorPanel, static_cast<QWidget*>(p.passwordPanel)}) {
        QSet<QWidget*> buddies;
        // Labels without a buddy add a null entry, which does no harm because only existing inputs
        // are looked up.
        for (const QLabel* label : panel->findChildren<QLabel*>()) buddies.insert(label->buddy());
        for (QWidget* input : panel->findChildren<QWidget*>()) {
            const bool isInput =
                qobject_cast<QLineEdit*>(input) || qobject_cast<QSpinBox*>(input) ||
                qobject_cast<QComboBox*>(input) || qobject_cast<QPlainTextEdit*>(input) ||
                qobject_cast<QTableWidget*>(input);
            // Names starting with qt_ belong to parts that Qt builds into its widgets, such as the
            // line edit inside a spin box. They need no label of their own, as the outer widget
            // has one.
            if (!isInput || input->objectName().startsWith("qt_")) continue;
            EXPECT_TRUE(buddies.contains(input)) << input->objectName().toStdString();
            EXPECT_FALSE(input->accessibleName().isEmpty()) << input->objectName().toStdString();
        }
        // Collected anew for each panel, so two panels may use the same caption, but one panel may
        // not use it twice.
        QSet<QString> captions;
        for (const QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            // Buttons without a name are Qt's own too, for example the corner button of a table.
            if (button->objectName().isEmpty() || button->objectName().startsWith("qt_")) continue;
            // The ampersand only marks the shortcut letter, so "&Load" and "Load" count as the
            // same caption.
            const QString caption = button->text().remove('&');
            EXPECT_FALSE(caption.isEmpty()) << button->objectName().toStdString();
            EXPECT_FALSE(captions.contains(caption)) << caption.toStdString();
            captions.insert(caption);
        }
    }
}

// The real executable in a directory of its own, with a resource file that is missing
// or broken: no window, exit code -1.
int ExitCodeOfCopyWithResource(const QByteArray* resourceContent) {
    // Returns the exit code of the copy, or -1000 if the copy could not be prepared, did not
    // finish within 20 seconds or crashed. An exit code lies between 0 and 255 here, so -1000
    // cannot pass for a result.
    QTemporaryDir dir;
    // The build directory holds the working resource file; a copy in an empty directory sees only
    // what is put beside it.
    const QString copy = dir.path() + "/VantrelV11";
    if (!QFile::copy(QString::fromStdString(BinDir() + "/VantrelV11"), copy)) return -1000;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    // Null means no resource file at all, whereas an empty array would create an empty one.
    if (resourceContent != nullptr) {
        // The file object ends with this block, which flushes and closes it before the program
        // starts to read.
        QFile resource(dir.path() + "/VantrelV11.uir");
        if (!resource.open(QIODevice::WriteOnly)) return -1000;
        resource.write(*resourceContent);
    }
    QProcess program;
    program.start(copy, {});
    if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit)
        return -1000;
    return program.exitCode();
}

TEST(ProgramStart, EndsWithMinusOneWithoutAUsableResourceFile) {
    EXPECT_EQ(ExitCodeOfCopyWithResource(nullptr), 255);  // -1 as the system reports it
    const QByteArray notAResource("not a resource file");
    EXPECT_EQ(ExitCodeOfCopyWithResource(&notAResource), 255);
}

// Each lacks one control the program names, or holds it as another kind.
TEST(ProgramStart, EndsWithMinusOneWhenTheResourceLacksAControl) {
    const QStringList resources = QString::fromLatin1(VANTREL_BROKEN_RESOURCES).split(',');
    // Guards the loop below: with a shortened list it would pass while testing less than it
    // should.
    ASSERT_EQ(resources.size(), 5);
    for (const QString& path : resources) {
        QFile broken(path);
        ASSERT_TRUE(broken.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray content = broken.readAll();
        // The content is written under the regular resource name, so it is the only thing that
        // differs from a normal start.
        EXPECT_EQ(ExitCodeOfCopyWithResource(&content), 255) << path.toStdString();
    }
}

TEST(ProgramStart, EndsWithMinusOneWhenTheUserInterfaceCannotStart) {
    QProcess program;
    // Starts from the current environment and changes one variable, so the program still finds its
    // libraries and the failure comes from the platform alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(BinDir() + "/VantrelV11"), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    // Qt itself aborts the process when it finds no usable platform plugin, which would count as a
    // crash. A normal exit shows that the program ended in its own way, with the same code as for
    // a bad resource file.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 255);
}

}  // namespace
}  // namespace vantrel
