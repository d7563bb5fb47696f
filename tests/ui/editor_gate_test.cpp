// The password gate and the project editor with the real panels: the pop-up and the main
// window's mode, the editor's buttons on the real page grid, the effect on the update
// panel, a byte-true round trip of a project file, and the change-password dialog.

#include "ui/editor_gate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "files/ini_document.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

using Box = std::pair<std::string, std::string>;
// Title and text are compared whole with what the scripted dialogs recorded, so even the space
// before the line break counts.
const Box kWrongPassword{"ATTENTION!", "Wrong password. \nPlease try again."};
const Box kSaved{"Info!", "File has been saved!"};

// The file is opened without text translation, so CR LF stays as stored. A file that cannot be
// opened gives a marker text, which keeps it from passing for an empty one.
std::string ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
}

// Records, in order, which of the watched panels were shown or hidden.
class PanelEventRecorder : public QObject {
public:
    // Only events sent to the panel itself are recorded, not those of the controls in it.
    void Watch(QWidget* panel) { panel->installEventFilter(this); }
    std::vector<std::string> events;

protected:
    // Returning false lets each event go on to the panel, so recording does not change how the
    // panel behaves.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) events.push_back("show " + Name(watched));
        if (event->type() == QEvent::Hide) events.push_back("hide " + Name(watched));
        return false;
    }

private:
    static std::string Name(QObject* object) { return object->objectName().toStdString(); }
};

// Starts the whole application for each test on a temporary program directory, with an unplugged
// port and scripted dialogs. The tests work the real controls, which they find by object name, and
// read the outcome from the panels, the recorded dialogs, the project settings and the files
// written. A restart replaces the application alone: the directory, the port hook, and the
// recorded messages and queued answers of the dialogs carry over, so a test clears what it does
// not want to see again.
class EditorGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override { StartProgram(); }

    // A fresh application object on the same program directory, as after a restart.
    void StartProgram() {
        // The old application is gone before the panels are loaded anew, so what the new one knows
        // of earlier changes has to come from the program directory.
        app.reset();
        auto panels = LoadPanels(QString::fromStdString(BinDir() + "/VantrelV11.uir"));
        ASSERT_TRUE(panels.has_value());
        app = std::make_unique<Application>(
            *panels, Services{port, clock, dialogs, programDir.path().toStdString()});
        // The application is stored in app before this call because the start-up connect runs
        // port.onOpen when it is set, and a hook there reaches the panels through app.
        app->Startup();
    }

    const Panels& P() const { return app->panels(); }
    // Gives null when no child has both this name and this type. Callers use the result at once,
    // so a name here must match the control in the panel file.
    template <typename W>
    W* Editor(const char* name) {
        return P().editorPanel->findChild<W*>(QString::fromLatin1(name));
    }
    QLineEdit* Entry() { return P().passwordPanel->findChild<QLineEdit*>("StringEnterPW"); }
    QTableWidget* Grid() { return Editor<QTableWidget>("GridPage"); }
    std::string StatusText() {
        const auto* status = P().updatePanel->findChild<QPlainTextEdit*>("StatusWindow");
        return status->toPlainText().toStdString();
    }
    QString PathIn(const char* name) const { return programDir.path() + "/" + name; }

    // Types text as key presses; a Latin-1 letter presses its own key.
    static void TypeText(QWidget* target, const QString& text) {
        // For these letters the Qt key code is the code of the capital letter: U+00E9 becomes
        // U+00C9, which is Key_Eacute. The text sent with the event still carries the small
        // letter.
        for (const QChar character : text) {
            const auto key = static_cast<Qt::Key>(character.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Click, target, key, QString(character), Qt::NoModifier);
        }
    }
    static void RightDoubleClick(QWidget* target) {
        QTest::mouseDClick(target, Qt::RightButton, {}, QPoint(2, 2));
    }
    // The text is added to whatever the entry already holds, so after a refused password the entry
    // has to be cleared first.
    void TypeAndConfirm(const QString& text) {
        QTest::keyClicks(Entry(), text);
        QTest::keyClick(Entry(), Qt::Key_Return);
    }
    // Both panels are checked here and in InUpdateMode. If both or neither were visible, both
    // functions would return false and a test of either mode would fail.
    bool InEditorMode() const {
        return P().editorPanel->isVisible() && !P().updatePanel->isVisible();
    }
    bool InUpdateMode() const {
        return P().updatePanel->isVisible() && !P().editorPanel->isVisible();
    }
    bool PopupInstalled() const { return P().passwordPanel->isVisible(); }

    // Needs update mode, because the double-click goes to the update panel. The messages are
    // cleared so that a test sees only those of its own steps.
    void OpenEditor() {
        RightDoubleClick(P().updatePanel);
        TypeAndConfirm(QStringLiteral("tupvex"));
        ASSERT_TRUE(InEditorMode());
        dialogs.messages.clear();
    }
    void Click(const char* button) { Editor<QAbstractButton>(button)->click(); }
    void SaveAs(const QString& path,
                FileSelectResult result = FileSelectResult::kNewFileNameTyped) {
        // The file dialog is asked for during the click, so its answer has to be queued first. The
        // result, and not just the path, tells the editor how the file was picked.
        dialogs.fileAnswers.push_back({result, path.toStdString()});
        Click("ButtonSaveInifile");
    }
    void LoadFrom(const QString& path,
                  FileSelectResult result = FileSelectResult::kExistingFileChosen) {
        dialogs.fileAnswers.push_back({result, path.toStdString()});
        Click("ButtonLoadInifile");
    }

    QTemporaryDir programDir;
    UnpluggedPort port;
    testing::ManualClock clock;
    testing::ScriptedDialogs dialogs;
    // Declared last and so destroyed first: the application ends while the port, clock, dialogs
    // and directory it was given still exist.
    std::unique_ptr<Application> app;
};

// ---- the gate ----

TEST_F(EditorGateTest, TheGateOpensForThePasswordAloneAndLeavesTheModeOtherwise) {
    enum class Then { kConfirm, kClose };
    struct Case {
        const char* name;
        bool fromEditorMode;
        QString typed;
        Then then;
        QString entryAfter;
        bool wrongPasswordBox;
        bool editorModeAfter;
        bool popupAfter;
        // The exact order of events. In the last case the editor is shown before the update panel
        // is hidden, so at no point are both hidden.
        std::vector<std::string> panelEvents;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> popupRemoved = {"hide PASSWORDP"};
    // A refused entry keeps its text and its pop-up, while the right one empties the entry and
    // removes the pop-up. In the third case 23 characters are typed and the first 20 stay; that
    // they begin with the right password does not help, as the whole entry is compared.
    const Case cases[] = {
        {"empty entry", false, "", Then::kConfirm, "", true, false, true, none},
        {"wrong letter case", false, "TUPVEX", Then::kConfirm, "TUPVEX", true, false, true, none},
        {"21st character refused", false, "tupvex-and-fifteen-more", Then::kConfirm,
         "tupvex-and-fifteen-m", true, false, true, none},
        {"closed in update mode", false, "tupvex", Then::kClose, "tupvex", false, false, false,
         popupRemoved},
        {"closed in editor mode", true, "tup", Then::kClose, "tup", false, true, false,
         popupRemoved},
        {"the password",
         false,
         "tupvex",
         Then::kConfirm,
         "",
         false,
         true,
         false,
         {"show INIFILEP", "hide FWUDP", "hide PASSWORDP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new application, so the mode and the entry left by the case before do
        // not matter.
        StartProgram();
        if (c.fromEditorMode) OpenEditor();
        dialogs.messages.clear();
        PanelEventRecorder recorder;
        // The cast gives the three list elements one type, without which the loop's list would not
        // compile.
        for (QWidget* panel :
             {P().editorPanel, P().updatePanel, static_cast<QWidget*>(P().passwordPanel)}) {
            recorder.Watch(panel);
        }
        // The main window where the editor does not cover it, or the update panel.
        RightDoubleClick(c.fromEditorMode ? P().mainWindow : P().updatePanel);
        ASSERT_TRUE(PopupInstalled());
        EXPECT_EQ(P().passwordPanel->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), P().passwordPanel);
        // Opening the pop-up has recorded its own show event, which is not part of what the case
        // expects.
        recorder.events.clear();

        QTest::keyClicks(Entry(), c.typed);
        if (c.then == Then::kConfirm) QTest::keyClick(Entry(), Qt::Key_Return);
        if (c.then == Then::kClose) P().passwordPanel->close();

        EXPECT_EQ(Entry()->text(), c.entryAfter);
        EXPECT_EQ(dialogs.messages,
                  c.wrongPasswordBox ? std::vector{kWrongPassword} : std::vector<Box>{});
        EXPECT_EQ(InEditorMode(), c.editorModeAfter);
        EXPECT_EQ(InUpdateMode(), !c.editorModeAfter);
        EXPECT_EQ(PopupInstalled(), c.popupAfter);
        EXPECT_EQ(recorder.events, c.panelEvents);

        // Opening again starts with an empty entry.
        RightDoubleClick(P().mainWindow);
        // After a wrong password the pop-up is still up at this point, and the double-click must
        // empty its entry all the same.
        EXPECT_TRUE(PopupInstalled());
        EXPECT_TRUE(Entry()->text().isEmpty());
        EXPECT_EQ(Entry()->echoMode(), QLineEdit::Password);
        P().passwordPanel->close();
    }
}

TEST_F(EditorGateTest, ARightDoubleClickOnTheEditorItselfDoesNothing) {
    OpenEditor();
    RightDoubleClick(P().editorPanel);
    // Qt passes a mouse event that a widget ignores on to its parent. A double-click on a label
    // could thus climb through the editor to the main window, which does open the gate.
    RightDoubleClick(P().editorPanel->findChild<QLabel*>("labelComment"));
    EXPECT_FALSE(PopupInstalled());
    EXPECT_TRUE(InEditorMode());
}

// An operation reads the project that the editor would change under it, and the modal
// pop-up would hold Disarm: while one runs, a right double-click opens nothing.
TEST_F(EditorGateTest, TheGateStaysShutWhileAnOperationRuns) {
    enum class Operation { kStartUpConnect, kConnectButton };
    struct Case {
        const char* name;
        Operation operation;
        bool onMainWindow;
    };
    const Case cases[] = {
        {"start-up connect, update panel", Operation::kStartUpConnect, false},
        {"connect button, update panel", Operation::kConnectButton, false},
        {"connect button, main window", Operation::kConnectButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values are the failing ones, apart from ran, which is asserted on its own.
        // A hook that stops halfway therefore cannot pass.
        bool ran = false;
        bool popupDuring = true;
        bool modalDuring = true;
        bool disarmUsable = false;
        // The hook runs inside the attempt to open the port, so the double-click comes while the
        // operation is under way.
        port.onOpen = [&] {
            ran = true;
            RightDoubleClick(c.onMainWindow ? P().mainWindow : P().updatePanel);
            popupDuring = PopupInstalled();
            modalDuring = QApplication::activeModalWidget() != nullptr;
            disarmUsable =
                P().updatePanel->findChild<QAbstractButton*>("ButtonDisarmPL")->isEnabled();
            // A pop-up that did open is closed here, so that one failure does not hold up the rest
            // of the operation or the cases after it.
            if (PopupInstalled()) P().passwordPanel->close();
        };
        // The hook has to be in place before either branch. The first case builds a new
        // application and connects as it starts; the others press the button in the one already
        // running.
        if (c.operation == Operation::kStartUpConnect) {
            StartProgram();
        } else {
            P().updatePanel->findChild<QAbstractButton*>("ButtonTryToConnect")->click();
        }
        // The hook refers to variables of this pass of the loop, so it must not outlast them.
        port.onOpen = nullptr;

        ASSERT_TRUE(ran);
        EXPECT_FALSE(popupDuring);
        EXPECT_FALSE(modalDuring);
        EXPECT_TRUE(disarmUsable);
        // Once the operation has ended, the gate opens again.
        RightDoubleClick(c.onMainWindow ? P().mainWindow : P().updatePanel);
        EXPECT_TRUE(PopupInstalled());
        P().passwordPanel->close();
    }
}

// ---- the editor ----

TEST_F(EditorGateTest, TheSelectButtonsSetRowTwoAndTheSaveWritesIt) {
    struct Case {
        const char* button;
        // A plain function pointer is enough because the lambdas below capture nothing. It gives
        // the target expected for a page.
        std::int32_t (*expected)(int page);
    };
    const Case cases[] = {
        {"ButtonSelectNone", [](int) { return -1; }},
        {"ButtonSelectAll", [](int page) { return page; }},
    };
    OpenEditor();
    Editor<QSpinBox>("EditSelectMc")->setValue(8365);  // every page its own target
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        dialogs.messages.clear();
        Click(c.button);
        const QString target = PathIn("pages.ini");
        SaveAs(target);
        EXPECT_EQ(dialogs.messages, std::vector{kSaved});
        const std::string bytes = ReadBytes(target);
        for (int page = 0; page < 64; ++page) {
            // The line breaks on both sides make the match cover the whole line. Without the last
            // one, "Page 1 = 1" would also be found in "Page 1 = 10".
            const std::string line = "\r\nPage " + std::to_string(page) + " = " +
                                     std::to_string(c.expected(page)) + "\r\n";
            EXPECT_NE(bytes.find(line), std::string::npos) << line;
            // The first row holds the page numbers themselves, and the buttons must leave it
            // alone.
            EXPECT_EQ(Grid()->item(0, page)->data(Qt::EditRole).toInt(), page);
        }
    }
}

TEST_F(EditorGateTest, ACellStillBeingTypedIntoIsSaved) {
    OpenEditor();
    Grid()->setCurrentCell(1, 9);
    Grid()->editItem(Grid()->item(1, 9));
    // While a cell is being edited, the spin box that takes the typing is the index widget of that
    // cell.
    auto* cell = qobject_cast<QSpinBox*>(Grid()->indexWidget(Grid()->currentIndex()));
    ASSERT_NE(cell, nullptr);
    // Selecting everything makes the typed text replace the old value. The later click() on the
    // save button does not move the focus, so the cell is still open when the save begins and the
    // save has to take its value over.
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("-1"));
    // No Enter: the save button takes the typed value all the same.
    SaveAs(PathIn("typed.ini"));
    EXPECT_NE(ReadBytes(PathIn("typed.ini")).find("\r\nPage 9 = -1\r\n"), std::string::npos);
    EXPECT_EQ(app->projectFiles().settings.pageMap[9], -1);
    // The next page keeps its own number, which shows that the value went into one entry alone.
    EXPECT_EQ(app->projectFiles().settings.pageMap[10], 10);
    // Row 1 takes no typing.
    EXPECT_FALSE(Grid()->item(0, 9)->flags() & Qt::ItemIsEditable);
}

TEST_F(EditorGateTest, ReturningShowsTheUpdatePanelWithItsStatusWindowUnchanged) {
    const std::string before = StatusText();
    // The start has written to the status window already. Were it empty, the comparisons below
    // would show little.
    ASSERT_FALSE(before.empty());
    OpenEditor();
    Click("ButtonSelectNone");
    SaveAs(PathIn("r.ini"));
    LoadFrom(PathIn("r.ini"));
    EXPECT_EQ(StatusText(), before) << "the editor's save and load show nothing there";
    PanelEventRecorder recorder;
    recorder.Watch(P().updatePanel);
    recorder.Watch(P().editorPanel);

    Click("ButtonReturnToFWUDP");

    EXPECT_TRUE(InUpdateMode());
    // As on the way in, the panel to come is shown before the other is hidden.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"show FWUDP", "hide INIFILEP"}));
    EXPECT_EQ(StatusText(), before);
}

// The editor's file takes the project's fields, but not the S-record paths that only "Read
// project file" forms: after a save or a load no project is in force, and Arm says so as
// it does before any project was read, rather than mix two projects.
TEST_F(EditorGateTest, AnEditorSaveOrLoadLeavesNoProjectInForce) {
    // This refers into the running application, so the test must not restart the program while it
    // is in use.
    ProjectFiles& project = app->projectFiles();
    // The named S-record file really exists beside the project file, so a path that stays as it
    // was cannot be put down to a missing file.
    QFile srecord(PathIn("new.s19"));
    ASSERT_TRUE(srecord.open(QIODevice::WriteOnly));
    srecord.write("S0");
    srecord.close();
    OpenEditor();
    Editor<QSpinBox>("EditSelectMc")->setValue(8365);
    Editor<QLineEdit>("EditSrecFileNameC")->setText(QStringLiteral("new.s19"));
    Click("ButtonSelectNone");
    // Page 3 gets a target other than itself, so that it can be followed through the settings and
    // the file.
    Grid()->item(1, 3)->setData(Qt::EditRole, 7);

    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "save");
        // Both values are planted again before each pass: the first must be cleared by the save or
        // load, the second must survive it.
        project.ready = true;
        project.settings.firmwareSrecPath = "/chosen/earlier/fw.s19";
        if (load) {
            // This sets page 3 back to 3, so the 7 seen after the load can only have come from the
            // file.
            Click("ButtonSelectAll");
            LoadFrom(PathIn("complete.ini"));
            EXPECT_EQ(Grid()->item(1, 3)->data(Qt::EditRole).toInt(), 7);
        } else {
            SaveAs(PathIn("complete.ini"));
        }
        EXPECT_FALSE(project.ready);
        EXPECT_EQ(project.settings.pageCount, 64);
        EXPECT_EQ(project.settings.pageMap[3], 7);
        EXPECT_EQ(project.settings.firmwareSrecPath, "/chosen/earlier/fw.s19");
    }

    Click("ButtonReturnToFWUDP");
    const std::string before = StatusText();
    // With no project in force Arm adds its message to the status window and nothing else.
    P().updatePanel->findChild<QAbstractButton*>(QStringLiteral("ButtonArmPL"))->click();
    EXPECT_EQ(StatusText(), before + " \nATTENTION! \nNO FIRMWARE FILE WAS SPECIFIED. \n");
}

// Every field set, texts in Windows-1252 with CR LF: loaded into the real controls and saved
// again without an edit, the file comes back byte for byte.
TEST_F(EditorGateTest, AProjectFileLoadedAndSavedUneditedKeepsEveryByte) {
    IniDocument document;
    // The text is split after some of the hex escapes because an escape takes in every hex digit
    // that follows: the f of "fung" would otherwise become part of the character before it. The
    // same goes for the C in the file name below.
    document.PutString("Comment", "Comment",
                       "Kunde M\xFC"
                       "ller, \"Typ B\"\r\nSensor 5 \xB5m\r\nPr\xFC"
                       "fung \x80 ok");
    document.PutInt("Microcontroller", "Number", 8366);
    document.PutInt("Program Memory", "Program Memory First", 1);
    document.PutInt("EEPROM", "Create EEPROM Backup", 1);
    document.PutString("File Names", "P.S Record File",
                       "progmem_\xB5"
                       "C.s19");
    document.PutString("File Names", "S Record File", "firmware_\xE9t\xE9.s19");
    for (int page = 0; page < 64; ++page) {
        // This mixes three kinds of target: page 5 goes to 40, pages divisible by 3 go to
        // themselves, and the others get -1. Page 6 is thus 6 and page 7 is -1, as checked further
        // down.
        const std::int32_t value = page == 5 ? 40 : (page % 3 == 0 ? page : -1);
        document.PutInt("Page", "Page " + std::to_string(page), value);
    }
    const QString original = PathIn("original.ini");
    ASSERT_TRUE(document.WriteToFile(original.toStdString()));

    OpenEditor();
    LoadFrom(original);
    // The byte 0x80 is the euro sign in Windows-1252, and CR LF is a single line break in the text
    // box. The save has to turn both back to match the original.
    EXPECT_EQ(Editor<QPlainTextEdit>("TextboxComment")->toPlainText(),
              QStringLiteral("Kunde Müller, \"Typ B\"\nSensor 5 µm\nPrüfung € ok"));
    EXPECT_EQ(Editor<QSpinBox>("EditSelectMc")->value(), 8366);
    EXPECT_TRUE(Editor<QAbstractButton>("EditProgMemFirst")->isChecked());
    EXPECT_TRUE(Editor<QAbstractButton>("EditCreateEEBackup")->isChecked());
    EXPECT_EQ(Editor<QLineEdit>("EditSrecFileNameP")->text(), QStringLiteral("progmem_µC.s19"));
    EXPECT_EQ(Editor<QLineEdit>("EditSrecFileNameC")->text(), QStringLiteral("firmware_été.s19"));
    EXPECT_EQ(Grid()->item(1, 5)->data(Qt::EditRole).toInt(), 40);
    EXPECT_EQ(Grid()->item(1, 6)->data(Qt::EditRole).toInt(), 6);
    EXPECT_EQ(Grid()->item(1, 7)->data(Qt::EditRole).toInt(), -1);

    const QString again = PathIn("again.ini");
    SaveAs(again);
    EXPECT_EQ(dialogs.messages, std::vector{kSaved});
    // One comparison covers the encoding, the line ends, the order of the entries and every value.
    EXPECT_EQ(ReadBytes(again), ReadBytes(original));
}

// A switch is on only for 1, yet a file may hold 2 or -1 for it: loaded and saved without
// a turn of the switch, the value comes back as it was; a turned switch gives 1 or 0.
TEST_F(EditorGateTest, ASwitchValueComesBackUnchangedUnlessTheSwitchIsTurned) {
    struct Case {
        std::int32_t stored;
        bool turned;
        std::int32_t saved;
    };
    // A stored 2 or -1 shows as off, so one click turns the switch on and 1 is saved. A stored 1
    // shows as on, and a click saves 0.
    const Case cases[] = {
        {2, false, 2}, {-1, false, -1}, {0, false, 0}, {1, false, 1},
        {2, true, 1},  {-1, true, 1},   {1, true, 0},
    };
    OpenEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.turned ? " turned" : " unturned"));
        IniDocument document;
        document.PutInt("Microcontroller", "Number", 8322);
        document.PutInt("Program Memory", "Program Memory First", c.stored);
        document.PutInt("EEPROM", "Create EEPROM Backup", c.stored);
        ASSERT_TRUE(document.WriteToFile(PathIn("switches.ini").toStdString()));
        LoadFrom(PathIn("switches.ini"));
        for (const char* name : {"EditProgMemFirst", "EditCreateEEBackup"}) {
            // The state is checked before the click, as it is the loaded value that is meant here.
            EXPECT_EQ(Editor<QAbstractButton>(name)->isChecked(), c.stored == 1) << name;
            if (c.turned) Editor<QAbstractButton>(name)->click();
        }

        SaveAs(PathIn("saved.ini"));

        const std::string bytes = ReadBytes(PathIn("saved.ini"));
        const std::string value = std::to_string(c.saved);
        EXPECT_NE(bytes.find("\r\nProgram Memory First = " + value + "\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("\r\nCreate EEPROM Backup = " + value + "\r\n"), std::string::npos);
        // The settings in memory must hold the same value as the file, the odd ones such as 2
        // included.
        EXPECT_EQ(app->projectFiles().settings.programMemoryFirst, c.saved);
    }
}

// The file keeps at most 99 bytes of a name, in the encoding the name is stored in: the
// box takes no character past them, so nothing is ever cut on the way to the file.
TEST_F(EditorGateTest, TheFileNameBoxesTakeNoMoreBytesThanTheFileKeeps) {
    // This letter takes two bytes in UTF-8 and one in Windows-1252, so the same typing reaches the
    // limit at different lengths.
    const QString e = QStringLiteral("\u00E9");
    struct Case {
        const char* name;
        const char* control;
        const char* itemName;
        // A loaded name also settles the encoding: "x" followed by the lone byte 0xE9 is not valid
        // UTF-8, so that file is treated as Windows-1252.
        std::string loaded;  // the name in the file before typing; empty: none
        QString typed;
        int characters;      // what the box holds afterwards
        std::string stored;  // what the file then holds between the quotes
    };
    // 49 letters of two bytes make 98 bytes, and a fiftieth would make 100, one past the limit.
    // The loop is needed because the string constructor can repeat just a single byte.
    const std::string e98 = [] {
        std::string text;
        for (int i = 0; i < 49; ++i) text += "\xC3\xA9";
        return text;
    }();
    // In the last case the box starts with two characters and takes 97 of the 120 typed, which
    // gives 99 bytes: one x and 98 accented letters.
    const Case cases[] = {
        {"UTF-8: 49 of 60 two-byte letters", "EditSrecFileNameC", "S Record File", "",
         e.repeated(60), 49, e98},
        {"UTF-8: 99 one-byte letters, then none", "EditSrecFileNameP", "P.S Record File", "",
         QString(99, QLatin1Char('a')) + e, 99, std::string(99, 'a')},
        {"Windows-1252: one byte each, 99 letters", "EditSrecFileNameC", "S Record File", "x\xE9",
         e.repeated(120), 99, "x" + std::string(98, '\xE9')},
    };
    OpenEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument document;
        document.PutInt("Microcontroller", "Number", 8322);
        if (!c.loaded.empty()) document.PutString("File Names", c.itemName, c.loaded);
        ASSERT_TRUE(document.WriteToFile(PathIn("names.ini").toStdString()));
        LoadFrom(PathIn("names.ini"));
        auto* box = Editor<QLineEdit>(c.control);
        box->setFocus();
        // The cursor goes behind the loaded name, so the typed letters are added to it and do not
        // come in front.
        box->end(false);
        if (c.loaded.empty()) box->clear();
        TypeText(box, c.typed);
        EXPECT_EQ(box->text().size(), c.characters);

        dialogs.messages.clear();
        SaveAs(PathIn("saved.ini"));
        EXPECT_EQ(dialogs.messages, std::vector{kSaved});
        IniDocument saved;
        ASSERT_TRUE(saved.ReadFromFile(PathIn("saved.ini").toStdString()));
        std::string stored;
        // The size given is far above 99, so a name stored too long would be read in full and not
        // cut down to a passing one.
        saved.GetStringIntoBuffer("File Names", c.itemName, stored, 1000);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(EditorGateTest, ACommentTooLongForTheFileIsRefusedNamingIt) {
    OpenEditor();
    Editor<QSpinBox>("EditSelectMc")->setValue(8322);
    // 1024 letters of two bytes each in UTF-8 make 2048 bytes, one more than fits.
    Editor<QPlainTextEdit>("TextboxComment")->setPlainText(QString(1024, QChar(0x00E9)));
    SaveAs(PathIn("long.ini"));
    EXPECT_EQ(dialogs.messages,
              (std::vector<Box>{{"ATTENTION!",
                                 "File could not be saved! \nThe comment has 2048 bytes, at most "
                                 "2047 bytes fit."}}));
    // The refusal must leave no file behind, not even a partial one.
    EXPECT_FALSE(QFile::exists(PathIn("long.ini")));
}

// The restore reads the entries of the pages the sensor has and skips a target it lacks;
// such a cell is marked as it is typed, and the save asks first.
TEST_F(EditorGateTest, APageTargetTheRestoreWouldSkipIsMarkedWhereItIsTyped) {
    // A cell counts as marked when it has a background of its own, whatever the colour.
    const auto marked = [this](int page) {
        return Grid()->item(1, page)->data(Qt::BackgroundRole).isValid();
    };
    // Faint means that both rows of the column have a text colour of their own, the page number as
    // well as the target.
    const auto faint = [this](int page) {
        return Grid()->item(1, page)->data(Qt::ForegroundRole).isValid() &&
               Grid()->item(0, page)->data(Qt::ForegroundRole).isValid();
    };
    // Types into a cell as an operator would, by way of its spin box, so the marking is tested on
    // the path that real typing takes.
    const auto type = [this](int page, const QString& text) {
        Grid()->setCurrentCell(1, page);
        Grid()->editItem(Grid()->item(1, page));
        auto* cell = qobject_cast<QSpinBox*>(Grid()->indexWidget(Grid()->currentIndex()));
        ASSERT_NE(cell, nullptr);
        cell->selectAll();
        QTest::keyClicks(cell, text);
        QTest::keyClick(cell, Qt::Key_Return);
        QApplication::processEvents();  // Enter commits the cell through a queued call
    };
    OpenEditor();
    auto* number = Editor<QSpinBox>("EditSelectMc");
    number->setValue(8322);
    type(5, QStringLiteral("40"));
    type(20, QStringLiteral("99"));
    // Marking does not alter the value: 40 stays in the cell although this sensor has pages 0 to
    // 15.
    ASSERT_EQ(Grid()->item(1, 5)->data(Qt::EditRole).toInt(), 40);

    EXPECT_TRUE(marked(5));
    EXPECT_EQ(Grid()->item(1, 5)->toolTip(),
              QStringLiteral("Restore targets outside 0 to 15:\npage 5 into 40"));
    EXPECT_FALSE(marked(4));
    EXPECT_FALSE(marked(20));  // a page the sensor lacks is never read
    EXPECT_TRUE(faint(20));
    EXPECT_FALSE(faint(15));

    // A new sensor number judges the cells again without any of them being typed anew; the mark,
    // the tool tip and the faint text all go.
    number->setValue(8365);  // 64 pages: 40 is a page of the sensor
    EXPECT_FALSE(marked(5));
    EXPECT_FALSE(faint(20));
    EXPECT_TRUE(Grid()->item(1, 5)->toolTip().isEmpty());
    number->setValue(0);  // no page count to judge by
    EXPECT_FALSE(marked(5));
    EXPECT_FALSE(faint(20));

    // Here too the pages run from 0 to 15, so the 40 typed earlier is marked once more.
    number->setValue(8323);
    EXPECT_TRUE(marked(5));
    SaveAs(PathIn("skips.ini"));  // the question is declined
    // The question must begin with the same text as the tool tip. A search with rfind from
    // position 0 can match at the very start alone, so a result of 0 means "begins with".
    ASSERT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_EQ(
        dialogs.confirms[0].second.rfind("Restore targets outside 0 to 15:\npage 5 into 40\n", 0),
        0u);
    EXPECT_FALSE(QFile::exists(PathIn("skips.ini")));

    // A target of -1 is outside 0 to 15 as well, yet it is not marked, since it stands for no
    // target at all.
    type(5, QStringLiteral("-1"));
    EXPECT_EQ(Grid()->item(1, 5)->data(Qt::EditRole).toInt(), -1);
    EXPECT_FALSE(marked(5));
}

// The editor names the file it holds; it fills the window as the update panel does, and
// its page map shows sixteen pages across its width.
TEST_F(EditorGateTest, TheEditorNamesItsFileAndShowsSixteenPagesAcrossItsWidth) {
    OpenEditor();
    auto* shown = Editor<QLineEdit>("DispProjectFile");
    EXPECT_TRUE(shown->text().isEmpty());
    EXPECT_TRUE(shown->isReadOnly());
    Editor<QSpinBox>("EditSelectMc")->setValue(8322);

    SaveAs(PathIn("first.ini"));
    EXPECT_EQ(shown->text(), PathIn("first.ini"));
    // The copy has the same content, so a change in the box can come from nothing but the file's
    // name.
    ASSERT_TRUE(QFile::copy(PathIn("first.ini"), PathIn("second.ini")));
    LoadFrom(PathIn("second.ini"));
    EXPECT_EQ(shown->text(), PathIn("second.ini"));
    // Neither a declined overwrite nor a cancelled load changes what it holds.
    dialogs.confirmAnswers.push_back(false);
    // An existing file brings up the overwrite question, which is answered with no. The load after
    // it is cancelled, so the path passed along with it must be ignored.
    SaveAs(PathIn("first.ini"), FileSelectResult::kExistingFileChosen);
    LoadFrom(PathIn("first.ini"), FileSelectResult::kNoFileChosen);
    EXPECT_EQ(shown->text(), PathIn("second.ini"));

    // Pending layout work has to finish before the positions and sizes are read, here and after
    // each resize.
    QApplication::processEvents();
    EXPECT_EQ(P().editorPanel->geometry(), P().updatePanel->geometry());
    // As placed, and on a wider panel: pages 0 to 15 in view, page 16 not whole.
    for (const int wider : {0, 300}) {
        SCOPED_TRACE(wider);
        P().editorPanel->resize(P().updatePanel->width() + wider, P().editorPanel->height());
        QApplication::processEvents();
        const int viewWidth = Grid()->viewport()->width();
        EXPECT_EQ(Grid()->columnViewportPosition(0), 0);
        EXPECT_LE(Grid()->columnViewportPosition(15) + Grid()->columnWidth(15), viewWidth);
        // The right edge of page 16 lies beyond the view. Part of that column may still show, but
        // not the whole of it.
        EXPECT_GT(Grid()->columnViewportPosition(16) + Grid()->columnWidth(16), viewWidth);
    }
}

// ---- changing the password ----

// Fills the change-password dialog once it shows, and confirms or cancels it.
void AnswerPasswordChange(const QString& oldPassword, const QString& newPassword,
                          const QString& repeated, bool confirm, bool* allMasked) {
    // Must be called before the click that opens the dialog: the click does not return while the
    // dialog is up, and the timer fires in the dialog's own event loop. The arguments are captured
    // by value because this function has returned by then, so the flag behind allMasked has to
    // live until the dialog closes.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        const std::pair<const char*, QString> entries[] = {{"EditOldPassword", oldPassword},
                                                           {"EditNewPassword", newPassword},
                                                           {"EditRepeatPassword", repeated}};
        *allMasked = true;
        for (const auto& [name, text] : entries) {
            auto* entry = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
            if (entry == nullptr) {
                *allMasked = false;
                // A missing entry fails the check through the flag, while the others are still
                // filled and the dialog is still closed.
                continue;
            }
            *allMasked = *allMasked && entry->echoMode() == QLineEdit::Password;
            QTest::keyClicks(entry, text);
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

TEST(ChangePasswordDialogTest, APasswordFixedByTheAdministratorIsExplainedAndTakesNoEntries) {
    EnsureApplication();
    const std::string note = "set by the administrator in /etc/vantrel/GatePassword.cfg";
    bool shown = false;
    // Capturing by reference works here because the call below does not return until the dialog
    // has closed.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("LabelPasswordFixed"));
        shown =
            label != nullptr && label->isVisible() && label->text() == QString::fromStdString(note);
        for (const char* name : {"EditOldPassword", "EditNewPassword", "EditRepeatPassword"}) {
            // The result is carried from check to check, so a single entry that takes input makes
            // it false for good.
            shown = shown && !dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->isEnabled();
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        shown = shown && !buttons->button(QDialogButtonBox::Ok)->isEnabled();
        // Something has to close the dialog or the test would hang, and Cancel is the button left
        // for it.
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(AskForPasswordChange(nullptr, note));
    EXPECT_TRUE(shown);
}

TEST_F(EditorGateTest, TheChangedPasswordOpensTheGateAfterARestartAndTheOldOneNoLonger) {
    OpenEditor();
    bool masked = false;

    // The repeated entry differs from the new one in the case of its last letter, which is enough
    // for a mismatch.
    AnswerPasswordChange("tupvex", "Kal1brier", "Kal1brieR", true, &masked);
    Click("ButtonChangePassword");
    EXPECT_TRUE(masked);
    // The expected text is taken from the program itself, so a change of wording does not break
    // this test.
    const GateMessage mismatch = PasswordChangeMessage(PasswordChange::kMismatch);
    EXPECT_EQ(dialogs.messages,
              (std::vector<Box>{{std::string(mismatch.title), std::string(mismatch.text)}}));
    EXPECT_FALSE(QFile::exists(PathIn("GatePassword.cfg")));

    dialogs.messages.clear();
    // The entries would be accepted this time, but the dialog is cancelled, so no message at all
    // may appear.
    AnswerPasswordChange("tupvex", "Kal1brier", "Kal1brier", false, &masked);
    Click("ButtonChangePassword");
    EXPECT_TRUE(dialogs.messages.empty());

    AnswerPasswordChange("tupvex", "Kal1brier", "Kal1brier", true, &masked);
    Click("ButtonChangePassword");
    EXPECT_EQ(dialogs.messages, (std::vector<Box>{{"Info!", "The password has been changed."}}));
    // The new password must not be found in the file as plain text.
    EXPECT_EQ(ReadBytes(PathIn("GatePassword.cfg")).find("Kal1brier"), std::string::npos);

    // The new application shares nothing with the old one but the program directory, so the
    // changed password has to come from the file there.
    StartProgram();
    dialogs.messages.clear();
    RightDoubleClick(P().updatePanel);
    TypeAndConfirm(QStringLiteral("tupvex"));
    EXPECT_EQ(dialogs.messages, std::vector{kWrongPassword});
    EXPECT_FALSE(InEditorMode());
    // The refused text stays in the entry, and typing on would add to it.
    Entry()->clear();
    TypeAndConfirm(QStringLiteral("Kal1brier"));
    EXPECT_TRUE(InEditorMode());
    EXPECT_FALSE(PopupInstalled());
}

}  // namespace
}  // namespace vantrel
