// The COM selector's list of the ports found: the numbering rule over fake device lists,
// as the selector labels its entries, then the file-system side over a scratch program
// directory and a fake by-id directory, and over the places of installed use.

#include "operations/com_port_plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/installed_places.h"
#include "support/temporary_directory.h"
#include "ui/com_label.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Sorts before kByIdB, which the case with two new adapters relies on: the lower name gets COM5,
// whatever order the ports are listed in.
const std::string kByIdA = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0";
const std::string kByIdB = "/dev/serial/by-id/usb-Prolific_PL2303_USB_Serial_B77-if00-port0";

// The same adapter under whichever system name it got this time; by-id path, description and the
// text shown in brackets stay the same. The final 0 means that opening it met no error.
FoundPort AdapterA(const std::string& systemPath) {
    return {systemPath, kByIdA, "FTDI FT232R USB UART", "A10K1ABC", 0};
}
FoundPort AdapterB(const std::string& systemPath) {
    return {systemPath, kByIdB, "USB-Serial Controller", "B77", 0};
}
// Has neither by-id path nor description. Index 0 is /dev/ttyS0 and is expected as COM1, so the
// number is the index plus one.
FoundPort BuiltIn(int index) { return {"/dev/ttyS" + std::to_string(index), "", "", "", 0}; }

// The part of an entry that the user notices. Comparing this and not the whole entry keeps the
// expected tables short.
struct Shown {
    int number;
    std::string label;
    bool mayOpen;
    // Lets GoogleTest compare whole vectors, so that a missing, extra or misplaced entry fails as
    // well.
    bool operator==(const Shown&) const = default;
};

// Keeps the order of the entries, so the comparisons also check that the list is sorted by number.
std::vector<Shown> ShownOf(const std::vector<ComEntry>& entries) {
    std::vector<Shown> shown;
    for (const auto& entry : entries) {
        shown.push_back({entry.number, ComLabel(entry), entry.mayOpen});
    }
    return shown;
}

// GoogleTest finds this by the argument's namespace and prints readable values in a failure; it
// has to stay in the same namespace as Shown.
void PrintTo(const Shown& s, std::ostream* out) {
    *out << "{" << s.number << ", \"" << s.label << "\", " << s.mayOpen << "}";
}

// A link the plan asks for: its number and where it is to point.
struct Made {
    int number;
    std::string target;
    bool operator==(const Made&) const = default;
};

// Empty when the plan wants no new link, which is what a known adapter must lead to.
std::vector<Made> MadeOf(const std::vector<ComLinkToMake>& links) {
    std::vector<Made> made;
    for (const auto& link : links) made.push_back({link.number, link.target});
    return made;
}

void PrintTo(const Made& m, std::ostream* out) {
    *out << "{" << m.number << ", \"" << m.target << "\"}";
}

// Each case is one call of the planner with made-up ports and links; no device or directory is
// touched. New adapters are numbered from COM5 up, skipping numbers held by a link or a listed
// ttyS port: with ttyS4 on 5 and a link on 6, the adapter gets 7.
TEST(PlanComPortsTest, NumbersFollowTheAdapterNotItsTtyUsbName) {
    const struct {
        const char* name;
        // The ports as a search would report them. A nonzero last field is the errno from trying
        // to open the port; EACCES and EPERM lead to the same words in the label.
        std::vector<FoundPort> ports;
        // The COM links that already exist: number, target, whether the target is gone, and the
        // error on access. A link belongs to an adapter if it points to its by-id path or to its
        // system path.
        std::vector<ComLink> links;
        std::vector<Shown> shown;
        // An adapter that may not be opened still gets its link, so its number is already fixed
        // when the permission is granted.
        std::vector<Made> made;
    } cases[] = {
        {"new adapter gets COM5 and a link to its by-id path",
         {BuiltIn(0), AdapterA("/dev/ttyUSB0")},
         {},
         {{1, "COM1  /dev/ttyS0", true}, {5, "COM5  FTDI FT232R USB UART (A10K1ABC)", true}},
         {{5, kByIdA}}},
        {"same adapter re-plugged as ttyUSB1 keeps COM5",
         {BuiltIn(0), AdapterA("/dev/ttyUSB1")},
         {{5, kByIdA, false, 0}},
         {{1, "COM1  /dev/ttyS0", true}, {5, "COM5  FTDI FT232R USB UART (A10K1ABC)", true}},
         {}},
        {"two new adapters numbered by their by-id names, whatever the listing order",
         {AdapterB("/dev/ttyUSB0"), AdapterA("/dev/ttyUSB1")},
         {},
         {{5, "COM5  FTDI FT232R USB UART (A10K1ABC)", true},
          {6, "COM6  USB-Serial Controller (B77)", true}},
         {{5, kByIdA}, {6, kByIdB}}},
        {"a second adapter beside a known one",
         {AdapterA("/dev/ttyUSB1"), AdapterB("/dev/ttyUSB0")},
         {{5, kByIdA, false, 0}},
         {{5, "COM5  FTDI FT232R USB UART (A10K1ABC)", true},
          {6, "COM6  USB-Serial Controller (B77)", true}},
         {{6, kByIdB}}},
        {"an unplugged adapter's dangling link keeps its number",
         {AdapterB("/dev/ttyUSB0")},
         {{5, kByIdA, true, ENOENT}},
         {{5, "COM5  " + kByIdA + "  (not connected)", false},
          {6, "COM6  USB-Serial Controller (B77)", true}},
         {{6, kByIdB}}},
        {"a link to something else keeps its number and shadows ttyS0",
         {BuiltIn(0), BuiltIn(1)},
         {{1, "/dev/pts/3", false, 0}},
         {{1, "COM1  /dev/pts/3", true}, {2, "COM2  /dev/ttyS1", true}},
         {}},
        {"a hand-made link to the ttyUSB name counts as the adapter's",
         {AdapterA("/dev/ttyUSB0")},
         {{3, "/dev/ttyUSB0", false, 0}},
         {{3, "COM3  FTDI FT232R USB UART (A10K1ABC)", true}},
         {}},
        {"free numbers skip links and listed ttyS ports",
         {BuiltIn(4), AdapterA("/dev/ttyUSB0")},
         {{6, "/dev/pts/9", false, 0}},
         {{5, "COM5  /dev/ttyS4", true},
          {6, "COM6  /dev/pts/9", true},
          {7, "COM7  FTDI FT232R USB UART (A10K1ABC)", true}},
         {{7, kByIdA}}},
        {"a port without a by-id path is linked by its system path",
         {{"/dev/ttyACM0", "", "", "", 0}},
         {},
         {{5, "COM5  /dev/ttyACM0", true}},
         {{5, "/dev/ttyACM0"}}},
        {"ports the system itself numbers (Windows) keep their numbers, and get no link",
         {{"COM3", "", "USB Serial Port", "", 0}, {"\\\\.\\COM12", "", "", "", 0}},
         {},
         {{3, "COM3  USB Serial Port", true}, {12, "COM12  \\\\.\\COM12", true}},
         {}},
        {"ports the user may not open say why",
         {{"/dev/ttyS0", "", "", "", EACCES},
          {"/dev/ttyUSB0", kByIdA, "FTDI FT232R USB UART", "A10K1ABC", EACCES}},
         {},
         {{1, "COM1  /dev/ttyS0  (no permission: join the dialout group)", false},
          {5, "COM5  FTDI FT232R USB UART (A10K1ABC)  (no permission: join the dialout group)",
           false}},
         {{5, kByIdA}}},
        {"a known adapter without permission",
         {{"/dev/ttyUSB3", kByIdA, "FTDI FT232R USB UART", "", EPERM}},
         {{5, kByIdA, false, EPERM}},
         {{5, "COM5  FTDI FT232R USB UART  (no permission: join the dialout group)", false}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries and links are compared separately: a known adapter has to be shown without being
        // linked again.
        const auto plan = PlanComPorts(c.ports, c.links);
        EXPECT_EQ(ShownOf(plan.entries), c.shown);
        EXPECT_EQ(MadeOf(plan.linksToMake), c.made);
    }
}

TEST(PlanComPortsTest, WhenEveryNumberIsTakenANewAdapterGetsNone) {
    std::vector<ComLink> links;
    // Takes 5 to 255. Numbers 1 to 4 are free here, but a new adapter is not given one of them.
    for (int n = 5; n <= 255; ++n) links.push_back({n, "/dev/pts/" + std::to_string(n), false, 0});
    const auto plan = PlanComPorts({AdapterA("/dev/ttyUSB0")}, links);
    EXPECT_TRUE(plan.linksToMake.empty());
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(plan.entries.empty());
    // Zero stands for "no number". Such an entry comes before the numbered ones, and its label
    // starts without "COM".
    EXPECT_EQ(plan.entries.front().number, 0);
    EXPECT_FALSE(plan.entries.front().mayOpen);
    EXPECT_EQ(ComLabel(plan.entries.front()),
              "FTDI FT232R USB UART (A10K1ABC)  (no free COM number)");
}

// A program directory and a by-id directory whose entries lead to plain files that stand
// in for devices.
class PortListFilesTest : public ::testing::Test {
protected:
    // Starts with an empty program directory, so the first adapter is a new one, and an empty
    // by-id directory.
    void SetUp() override {
        root = testing::MakeTemporaryDirectory("vantrel-ports-");
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "program");
        fs::create_directories(root / "by-id");
        program = (root / "program").string();
    }
    // remove_all deletes symbolic links themselves and does not follow them, so links to /dev/null
    // in these tests do no harm.
    void TearDown() override { fs::remove_all(root); }

    // Plugs the adapter in as the given ttyUSB name: a device file and its by-id link.
    std::string Plug(const std::string& deviceName, const std::string& byIdName) {
        const auto device = root / deviceName;
        std::ofstream(device) << "";
        // The by-id link may be left over from an earlier plugging, and create_symlink fails if
        // the name is taken. Removing a name that does not exist is no error.
        fs::remove(root / "by-id" / byIdName);
        fs::create_symlink(device, root / "by-id" / byIdName);
        return device.string();
    }
    // Takes away the device file but leaves the by-id link, which then leads nowhere, and so does
    // a COM link that points to it.
    void Unplug(const std::string& deviceName) { fs::remove(root / deviceName); }

    // Looks up the by-id path in the scratch directory, so the link made by Plug decides which
    // adapter this is.
    FoundPort Found(const std::string& device, const std::string& description) {
        return {device, FindByIdPath(device, (root / "by-id").string()), description, "", 0};
    }

    fs::path root;
    std::string program;
};

TEST_F(PortListFilesTest, AnAdapterKeepsItsNumberAcrossReplugging) {
    const auto first = Plug("ttyUSB0", "usb-A");
    const auto byId = (root / "by-id" / "usb-A").string();
    EXPECT_EQ(FindByIdPath(first, (root / "by-id").string()), byId);

    // The first listing also makes the link. The later listings in this test depend on it.
    auto entries = ListComPorts(PortablePlaces(program), {Found(first, "Adapter A")});
    EXPECT_EQ(ShownOf(entries), (std::vector<Shown>{{5, "COM5  Adapter A", true}}));
    // The link points to the by-id name and not to the device file. That is what keeps COM5 valid
    // when the device comes back under another name.
    EXPECT_EQ(fs::read_symlink(fs::path(program) / "COM5"), byId);

    Unplug("ttyUSB0");
    // No port is found, but the link remains and still holds its number. With no description to
    // show, the label falls back on the link's target.
    entries = ListComPorts(PortablePlaces(program), {});
    EXPECT_EQ(ShownOf(entries),
              (std::vector<Shown>{{5, "COM5  " + byId + "  (not connected)", false}}));

    // The same by-id name now leads to ttyUSB1, so COM5 reaches the new device without being
    // changed.
    const auto second = Plug("ttyUSB1", "usb-A");
    entries = ListComPorts(PortablePlaces(program), {Found(second, "Adapter A")});
    EXPECT_EQ(ShownOf(entries), (std::vector<Shown>{{5, "COM5  Adapter A", true}}));
    // Counts the directory's entries: still the one link, so replugging made no second number.
    EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator{}), 1);
}

// A built-in port that the system gave a description still shows its path; each reason an
// entry cannot be opened stands in brackets of its own.
TEST(ComLabelTest, BuiltInPortsShowTheirPathAndEachReasonItsBrackets) {
    // The description is given but must not appear in the label. The label puts each reason in its
    // own brackets, while Reason() joins them with "; ".
    ComEntry entry{1, false, "/dev/ttyS0", "16550A UART", "", {"a", "b"}};
    EXPECT_EQ(ComLabel(entry), "COM1  /dev/ttyS0  (a)  (b)");
    EXPECT_EQ(entry.Reason(), "a; b");
}

TEST_F(PortListFilesTest, OnlyComEntriesOneTo255AreRead) {
    // Names that are close but not valid: out of range at either end, a leading zero, no digits,
    // lower case, and a suffix.
    for (const char* name : {"COM0", "COM05", "COM256", "COMx", "com3", "COM3.bak"}) {
        fs::create_symlink("/dev/null", fs::path(program) / name);
    }
    fs::create_symlink("/dev/null", fs::path(program) / "COM255");
    // Its target is never made, so this is the dangling link. COM9 below is a plain file and no
    // link at all.
    fs::create_symlink(root / "gone", fs::path(program) / "COM7");
    std::ofstream(fs::path(program) / "COM9") << "";

    const auto links = ReadComLinks(program);
    // Fatal, since the indexes below need three entries. They come in order of number: sorted as
    // text, COM255 would stand before COM7.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].number, 7);
    EXPECT_EQ(links[0].target, (root / "gone").string());
    EXPECT_TRUE(links[0].dangling);
    EXPECT_EQ(links[1].number, 9);
    // A plain file has no target to report, but its number still counts as taken.
    EXPECT_EQ(links[1].target, "");
    EXPECT_FALSE(links[1].dangling);
    EXPECT_EQ(links[2].number, 255);
    EXPECT_EQ(links[2].target, "/dev/null");
    EXPECT_EQ(links[2].accessError, 0);
}

TEST_F(PortListFilesTest, AnAdapterWhoseLinkCannotBeMadeCannotBeOpened) {
    const auto device = Plug("ttyUSB0", "usb-A");
    // The program directory does not exist, so making the link fails with ENOENT. The adapter is
    // still listed under the number it would have got.
    const auto entries =
        ListComPorts(PortablePlaces((root / "no-such-program-dir").string()), {Found(device, "Adapter A")});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 5);
    EXPECT_FALSE(entries[0].mayOpen);
    // The label names the link that could not be made and the system's reason.
    const auto missing = (root / "no-such-program-dir" / "COM5").string();
    // The reason is taken from the C++ library, so the test does not depend on how the system
    // words the error.
    EXPECT_EQ(ComLabel(entries[0]), "COM5  Adapter A  (COM number not recorded in " + missing +
                                        ": " + std::generic_category().message(ENOENT) + ")");
}

TEST_F(PortListFilesTest, ADeviceWithoutAByIdEntryHasNoByIdPath) {
    const auto device = root / "ttyACM0";
    std::ofstream(device) << "";
    // The by-id directory is there but empty. A missing device and a missing directory below give
    // the same empty answer and no exception.
    EXPECT_EQ(FindByIdPath(device.string(), (root / "by-id").string()), "");
    EXPECT_EQ(FindByIdPath((root / "missing").string(), (root / "by-id").string()), "");
    EXPECT_EQ(FindByIdPath(device.string(), (root / "no-by-id-dir").string()), "");
}

using InstalledComLinksTest = testing::InstalledPlacesTest;

TEST_F(InstalledComLinksTest, ANewAdaptersLinkIsMadeInTheUsersDirectoryOnly) {
    // Points to some other adapter, so COM5 is taken although the link is in the system directory
    // and not in the user's.
    fs::create_symlink("/dev/serial/by-id/elsewhere", system / "COM5");
    // /dev/null stands in for the device because it exists and anyone may open it.
    const FoundPort adapter{"/dev/null", "/dev/serial/by-id/usb-Adapter-if00", "Adapter", "", 0};

    const auto entries = ListComPorts(Installed(), {adapter});
    // COM5 from the system directory comes first, then the adapter, hence index 1 below.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].number, 6);  // COM5 is the administrator's
    EXPECT_TRUE(entries[1].mayOpen) << ComLabel(entries[1]);
    EXPECT_EQ(fs::read_symlink(user / "COM6"), adapter.byIdPath);
    // The user's directory must be open to its owner alone, mode 0700.
    EXPECT_EQ((fs::status(user).permissions() & fs::perms::all), fs::perms::owner_all);
    // symlink_status looks at the link itself. Plain exists would follow it, find the made-up
    // by-id target missing and overlook a link made in the wrong place.
    EXPECT_FALSE(fs::exists(fs::symlink_status(program / "COM6")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(system / "COM6")));

    // Without a directory of the user's the number is not kept, and the label says why.
    auto lost = Installed();
    lost.userDirectory.clear();
    lost.userDirectoryProblem = "neither XDG_CONFIG_HOME nor HOME names a directory";
    // Removes the COM6 link made above, so that the adapter is new again and a link would have to
    // be made.
    fs::remove_all(user);
    const auto unrecorded = ListComPorts(lost, {adapter});
    ASSERT_EQ(unrecorded.size(), 2u);
    EXPECT_FALSE(unrecorded[1].mayOpen);
    // With no directory to name, the label gives the bare link name and the problem text passed in
    // with the places.
    EXPECT_EQ(ComLabel(unrecorded[1]),
              "COM6  Adapter  (COM number not recorded in COM6: neither XDG_CONFIG_HOME nor "
              "HOME names a directory)");

    // A user directory that cannot be made: the file in the way and the reason.
    auto blocked = Installed();
    // A regular file where a directory is needed: creating "vantrel" below it fails with ENOTDIR,
    // and the label shows the full path of the link that was wanted.
    std::ofstream(root / "file") << "x";
    blocked.userDirectory = (root / "file" / "vantrel").string();
    const auto notMade = ListComPorts(blocked, {adapter});
    EXPECT_EQ(ComLabel(notMade[1]), "COM6  Adapter  (COM number not recorded in " +
                                    (root / "file" / "vantrel" / "COM6").string() + ": " +
                                    std::generic_category().message(ENOTDIR) + ")");
}

}  // namespace
}  // namespace vantrel
