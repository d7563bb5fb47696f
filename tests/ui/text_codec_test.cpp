// Bytes shown in controls and taken back: a table for the conversion, and the editor's
// controls with the real panel, unedited and edited.

#include "ui/text_codec.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/panels.h"
#include "ui/qt_platform.h"
#include "ui/views.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

// Checks that bytes shown in a control come back unchanged, first with a table over the conversion
// functions, then through the editor's view, and last for the status window's line breaks. The
// fixture loads fresh panels for each test and puts a view on the editor panel. Its tests write
// and read through the view, and stand in for the user by setting a control's text directly, past
// the view.
TEST(TextCodec, BytesShowAsUtf8WhenTheyAreAndAsWindows1252Otherwise) {
    const struct {
        const char* name;
        // A hex escape takes in every hex digit that follows it, so a literal is split where the
        // next character is one: "\xB5C" would be a single escape, not a byte and a C.
        std::string bytes;
        QString shown;
    } cases[] = {
        {"ASCII with CR LF", "line 1\r\nline 2", QStringLiteral("line 1\r\nline 2")},
        {"Windows-1252 micro sign",
         "SENSOR \xB5"
         "C",
         QStringLiteral("SENSOR µC")},
        {"UTF-8 micro sign",
         "SENSOR \xC2\xB5"
         "C",
         QStringLiteral("SENSOR µC")},
        {"Windows-1252 letters", "M\xFCller \x80 \x96 \x9F", QStringLiteral("Müller € – Ÿ")},
        {"unassigned Windows-1252 byte", "\x81\x8D", QString(QChar(0x81)) + QChar(0x8D)},
        {"UTF-8 euro sign", "\xE2\x82\xAC", QStringLiteral("€")},
    };
    // The unassigned bytes 0x81 and 0x8D show as the characters of the same number, so they too
    // survive the way back.
    for (const auto& c : cases) {
        EXPECT_EQ(BytesToControlText(c.bytes), c.shown) << c.name;
        EXPECT_EQ(ToQString(c.bytes), c.shown) << c.name;
        // Taken back in the encoding it came in, the text gives the same bytes.
        EXPECT_EQ(ControlTextToBytes(c.shown, EncodingOf(c.bytes)), c.bytes) << c.name;
    }
    // No encoding is passed here, and the result is UTF-8: two bytes for the micro sign, where
    // Windows-1252 has one.
    EXPECT_EQ(ToStdString(QStringLiteral("µ")), "\xC2\xB5");
    // A letter that Windows-1252 has no place for makes the text UTF-8.
    EXPECT_EQ(ControlTextToBytes(QStringLiteral("µ→"), TextEncoding::kWindows1252),
              "\xC2\xB5\xE2\x86\x92");
}

std::string BinDir() {
    const char* dir = std::getenv("VANTREL_BIN_DIR");
    return dir != nullptr ? dir : VANTREL_BUILT_BIN_DIR;
}

class EditorTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        auto loaded = LoadPanels(QString::fromStdString(BinDir() + "/VantrelV11.uir"));
        ASSERT_TRUE(loaded.has_value());
        panels = *loaded;
        view = std::make_unique<EditorPanelView>(panels.editorPanel);
    }
    // The view goes first, while the panel it was built on still exists.
    void TearDown() override {
        view.reset();
        delete panels.mainWindow;
        delete panels.passwordPanel;
    }
    // Both the object name and the widget type have to match; findChild gives null otherwise.
    template <typename W>
    W* Control(const char* name) {
        return panels.editorPanel->findChild<W*>(QString::fromLatin1(name));
    }

    Panels panels;
    std::unique_ptr<EditorPanelView> view;
};

TEST_F(EditorTextTest, UneditedControlsGiveBackTheirBytes) {
    const std::string comments[] = {
        "Kunde M\xFC"
        "ller\r\nSensor 5 \xB5m\r\n",  // Windows-1252 with CR LF
        "UTF-8 \xC2\xB5m\nLF only",
        "mixed\r\nbreaks\nand a lone\rCR",
        "",
    };
    // The control keeps one kind of line break, so its text alone cannot tell CR LF, LF and a lone
    // CR apart; the mixed case passes only if the original breaks are kept elsewhere.
    for (const auto& comment : comments) {
        view->EmptyComment();
        view->AppendComment(comment);
        EXPECT_EQ(view->Comment(), comment);
    }
    const std::string names[] = {
        "Firmware_\xB5"
        "C.s19",
        "Firmware_\xC2\xB5"
        "C.s19"};
    for (const auto& name : names) {
        view->SetProgramMemoryFileName(name);
        view->SetFirmwareFileName(name);
        EXPECT_EQ(view->ProgramMemoryFileName(), name);
        EXPECT_EQ(view->FirmwareFileName(), name);
    }
    // The loop ended with the UTF-8 name, whose two bytes C2 B5 have to show as one character.
    EXPECT_EQ(Control<QLineEdit>("EditSrecFileNameC")->text(), QStringLiteral("Firmware_µC.s19"));
}

TEST_F(EditorTextTest, AnEditedTextKeepsTheEncodingAndLineBreaksItReplaced) {
    view->EmptyComment();
    view->AppendComment(
        "M\xFC"
        "ller\r\nalt");
    // The new text has a bare LF and a new micro sign; they come back as CR LF and the single byte
    // B5, because the replaced comment had CR LF and was Windows-1252.
    Control<QPlainTextEdit>("TextboxComment")->setPlainText(QStringLiteral("Müller\nneu µ"));
    EXPECT_EQ(view->Comment(),
              "M\xFC"
              "ller\r\nneu \xB5");

    view->EmptyComment();
    view->AppendComment("UTF-8 \xC2\xB5");
    Control<QPlainTextEdit>("TextboxComment")->setPlainText(QStringLiteral("edited µ"));
    EXPECT_EQ(view->Comment(), "edited \xC2\xB5");

    view->SetFirmwareFileName(
        "fw_\xB5"
        ".s19");
    Control<QLineEdit>("EditSrecFileNameC")->setText(QStringLiteral("fw_µ2.s19"));
    EXPECT_EQ(view->FirmwareFileName(),
              "fw_\xB5"
              "2.s19");
}

// The boot loader's CR LF may come in two reads; either way it is one line break.
TEST(StatusWindowText, CrLfIsOneLineBreakAlsoWhenSplitOverTwoPieces) {
    EnsureApplication();
    QPlainTextEdit box;
    QtStatusWindow status(&box);
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        const char* shown;
    } cases[] = {
        {"in one piece", {"S1 OK\r\nS1 OK\r\n"}, "S1 OK\nS1 OK\n"},
        {"split between CR and LF", {"S1 OK\r", "\nS1 OK\r", "\n"}, "S1 OK\nS1 OK\n"},
        {"our own LF texts", {"\nFILE READ OK! \n", "\n"}, "\nFILE READ OK! \n\n"},
        {"Windows-1252 after a held CR", {"A\r", "\n\xB5"}, "A\n\u00B5"},
    };
    for (const auto& c : cases) {
        // One window serves all cases, so each starts by dropping the text of the one before.
        status.Reset("");
        for (const auto& piece : c.pieces) status.Append(piece);
        EXPECT_EQ(box.toPlainText(), QString::fromUtf8(c.shown)) << c.name;
    }
}

}  // namespace
}  // namespace vantrel
