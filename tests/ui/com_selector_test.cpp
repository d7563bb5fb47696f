// The COM-port selector: ports listed when it is opened and only then, labels as texts and
// numbers as data, and numbers that are not listed still shown and chosen.

#include "ui/com_selector.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

// Drives a ComSelector on a real combo box through a fake lister, then goes on to label fitting, a
// connect of the whole application and the system lister. The selector calls the lister when its
// list is opened or refreshed, and the lister counts the call and hands back the present entries.
// A test therefore plugs or unplugs a device by editing the entries, and the box shows the change
// after the next listing. The last two tests use links in a temporary program directory instead of
// the fake entries.
class ComSelectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // Setting the number before any listing leaves the box with the bare label COM1. The box is
    // shown because the tests open its list with real mouse and key events.
    ComSelectorTest() {
        selector = new ComSelector(&box, [this] {
            ++listings;
            return entries;
        });
        selector->SetNumber(1);
        box.show();
    }

    QStringList Texts() const {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
        return texts;
    }

    QComboBox box;
    ComSelector* selector;  // owned by the box
    // One entry for each form of label: the path stands in when there is no description, a serial
    // number follows the description in parentheses, and a note on why the port cannot be used
    // comes last.
    std::vector<ComEntry> entries{
        {1, true, "/dev/ttyS0"},
        {5, true, "/dev/ttyUSB0", "FTDI FT232R USB UART", "A10K1ABC"},
        {6, false, "/dev/ttyUSB1", "USB-Serial Controller", "",
         {"no permission: join the dialout group"}},
    };
    int listings = 0;
};

TEST_F(ComSelectorTest, ListsThePortsWhenOpenedAndOnlyThen) {
    EXPECT_EQ(Texts(), QStringList{"COM1"});
    QTest::keyClick(&box, Qt::Key_Down);  // moves the choice, opens nothing
    // The wait runs the event loop, so a listing that was merely queued by the key press would be
    // counted too.
    QTest::qWait(50);
    EXPECT_EQ(listings, 0) << "listed without being opened";

    // Closing the list straight away lets the next opening start from a closed box; one opening
    // must give exactly one listing.
    QTest::mousePress(&box, Qt::LeftButton);
    box.hidePopup();
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(Texts(), (QStringList{"COM1  /dev/ttyS0", "COM5  FTDI FT232R USB UART (A10K1ABC)",
                                    "COM6  USB-Serial Controller  (no permission: join the "
                                    "dialout group)"}));
    // These are the two keyboard ways to open the list. Each pass adds another COM7 entry, so the
    // three items become four and then five, and the count of listings goes from one to three.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
        entries.push_back({7, true, "/dev/ttyUSB3"});
        QTest::keyClick(&box, key, modifiers);
        box.hidePopup();
    }
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(box.count(), 5);
}

TEST_F(ComSelectorTest, NumbersAreTheItemsDataAndTheChoiceSurvivesARefresh) {
    selector->Refresh();
    selector->SetNumber(5);
    EXPECT_EQ(box.currentText(), QStringLiteral("COM5  FTDI FT232R USB UART (A10K1ABC)"));
    EXPECT_EQ(selector->Number(), 5);

    // The index is moved on the box and not through the selector, so Number has to follow the box.
    // The refresh after it rebuilds the labels and must keep COM6.
    box.setCurrentIndex(2);  // the operator picks COM6
    EXPECT_EQ(selector->Number(), 6);
    selector->Refresh();
    EXPECT_EQ(selector->Number(), 6);
}

TEST_F(ComSelectorTest, ANumberThatIsNotListedIsShownAndChosenInItsPlace) {
    selector->Refresh();
    // No entry has the number 3, so the item has the bare label and is sorted in between COM1 and
    // COM5.
    selector->SetNumber(3);  // from PanelSettings.cfg, say
    EXPECT_EQ(Texts(),
              (QStringList{"COM1  /dev/ttyS0", "COM3", "COM5  FTDI FT232R USB UART (A10K1ABC)",
                           "COM6  USB-Serial Controller  (no permission: join the "
                           "dialout group)"}));
    EXPECT_EQ(selector->Number(), 3);

    // The adapter behind the chosen number is unplugged: it stays chosen all the same.
    entries.erase(entries.begin() + 1);
    // The box still lists the adapter here; the refresh then drops its name and leaves the number.
    selector->SetNumber(5);
    selector->Refresh();
    EXPECT_EQ(box.currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(selector->Number(), 5);
}

TEST_F(ComSelectorTest, AnAdapterWithoutANumberCannotBeChosen) {
    // Number 0 stands for an adapter that got no COM number. It is listed last, which is why the
    // check looks at the item at count minus one.
    entries.push_back(
        {0, false, "/dev/ttyUSB2", "USB-Serial Controller", "", {"no free COM number"}});
    selector->Refresh();
    // Whether a single item is enabled can be read from a QStandardItemModel, the model a
    // QComboBox has by default. The assertion stops the test before a null model is used.
    const auto* model = qobject_cast<QStandardItemModel*>(box.model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(box.count() - 1)->isEnabled());
    EXPECT_TRUE(model->item(0)->isEnabled());
}

// A long list needs a scroll bar; the longest label still shows whole beside it.
TEST_F(ComSelectorTest, TheListShowsTheLongestLabelWhole) {
    // This must match the label made from the fifth entry below, as the width is measured from
    // this text. A change to the form of the labels has to be made here as well.
    const QString longLabel = QStringLiteral(
        "COM5  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0  (not connected)");
    entries.clear();
    for (int number = 1; number <= 30; ++number) {
        entries.push_back({number, true, "/dev/ttyS" + std::to_string(number - 1)});
    }
    // Numbering starts at 1, so index 4 is COM5.
    entries[4] = {5, false, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0", "",
                  "", {"not connected"}};
    // The box is made far narrower than the label, so the list cannot get its width from the box.
    box.resize(120, box.height());

    QTest::mousePress(&box, Qt::LeftButton);
    QTest::qWait(50);
    QAbstractItemView* view = box.view();
    // The viewport leaves out the scroll bar, so this is the room the text really has. It is read
    // while the list is still open.
    const int shown = view->viewport()->width();
    box.hidePopup();

    EXPECT_EQ(box.count(), 30);
    EXPECT_GE(shown, view->fontMetrics().horizontalAdvance(longLabel));
}

// In the closed box a label too long for it keeps its COM number and its end.
TEST_F(ComSelectorTest, AClosedBoxTooNarrowKeepsTheNumberAndTheReason) {
    const QString label = QStringLiteral(
        "COM6  USB-Serial Controller (0001)  (no permission: join the dialout group)");
    const QFontMetrics metrics = box.fontMetrics();
    const int whole = metrics.horizontalAdvance(label);

    // With ten pixels to spare the label comes back as it was. At half its width something has to
    // go, and since both ends are checked, it must go from the middle.
    EXPECT_EQ(FitComLabel(label, metrics, whole + 10).toStdString(), label.toStdString());
    const QString fitted = FitComLabel(label, metrics, whole / 2);
    EXPECT_LT(fitted.size(), label.size());
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("COM6"))) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("dialout group)"))) << fitted.toStdString();
}

// A device that vanishes after the list was made: the connect finds no port, and the
// selector then says so instead of naming the device as before.
TEST_F(ComSelectorTest, AfterAConnectAVanishedDeviceShowsAsNotConnected) {
    QTemporaryDir programDir;
    const std::filesystem::path dir = programDir.path().toStdString();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // link to it is made.
    std::ofstream(dir / "device") << "a stand-in for the adapter";
    std::filesystem::create_symlink(dir / "device", dir / "COM1");
    auto panels = LoadPanels(QString::fromStdString(BinDir() + "/VantrelV11.uir"));
    ASSERT_TRUE(panels.has_value());
    PosixSerialPorts port;
    SteadyClock clock;
    testing::ScriptedDialogs dialogs;
    Application app(*panels, Services{port, clock, dialogs, dir.string()});
    app.Startup();
    auto* comPort = panels->updatePanel->findChild<QComboBox*>(QStringLiteral("EditSelectComPort"));
    const QString named =
        QStringLiteral("COM1  ") + QString::fromStdString((dir / "device").string());
    // The label names the target of the link, not the link itself.
    ASSERT_EQ(comPort->currentText(), named);

    // The target goes but the link COM1 stays, so the number and the old path can still be shown.
    std::filesystem::remove(dir / "device");
    panels->updatePanel->findChild<QAbstractButton*>(QStringLiteral("ButtonTryToConnect"))->click();

    const QString status =
        panels->updatePanel->findChild<QPlainTextEdit*>(QStringLiteral("StatusWindow"))
            ->toPlainText();
    EXPECT_TRUE(status.endsWith(QStringLiteral("No serial port found\n"))) << status.toStdString();
    EXPECT_EQ(comPort->currentText(), named + QStringLiteral("  (not connected)"));
    EXPECT_EQ(comPort->currentData().toInt(), 1);
}

// The system lister reads the links of the program's directory, whatever ports the machine
// itself has.
TEST_F(ComSelectorTest, SystemListerShowsTheLinksOfTheProgramsDirectory) {
    QTemporaryDir programDir;
    const std::filesystem::path dir = programDir.path().toStdString();
    std::filesystem::create_symlink("/dev/null", dir / "COM3");
    // This link has no target, while the one above leads to a device that exists.
    std::filesystem::create_symlink("/dev/serial/by-id/usb-gone-if00-port0", dir / "COM9");

    const std::vector<ComEntry> listed = SystemComPortLister(PortablePlaces(dir.string()))();

    // The machine's own ports may be in the list too, so entries are looked up by number. A
    // missing one gives a default entry, which fails the label check.
    const auto find = [&listed](int number) {
        for (const auto& entry : listed) {
            if (entry.number == number) return entry;
        }
        return ComEntry{};
    };
    EXPECT_EQ(ComLabel(find(3)), "COM3  /dev/null");
    EXPECT_TRUE(find(3).mayOpen);
    EXPECT_EQ(ComLabel(find(9)), "COM9  /dev/serial/by-id/usb-gone-if00-port0  (not connected)");
    EXPECT_FALSE(find(9).mayOpen);
}

}  // namespace
}  // namespace vantrel
