/*
 * Checks how a COM number becomes a device path, how the many paths to one device reduce to a
 * single key, and how errno values become RS-232 codes. The fixture makes a fresh scratch
 * directory for each test, and the tests lay links such as COM3 directly in it. The resulting path
 * is then compared as text or handed to PosixSerialPorts to be opened.
 */
#include "platform/com_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/serial_port.h"
#include "platform/serial_posix.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class ComPortPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to the literal.
        char pattern[] = "/tmp/vantrel-com-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    // remove_all deletes the links themselves and never follows them, so targets outside the
    // directory, such as /dev/null, are untouched.
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
};

// Every name of one device gives one key: the adapter's stable name when it has one, else
// the device itself; an unplugged adapter keeps its stable name.
TEST_F(ComPortPathTest, EveryNameOfADeviceGivesOneKey) {
    const fs::path dev = directory / "dev";
    const fs::path byId = dev / "serial/by-id";
    fs::create_directories(byId);
    std::ofstream(dev / "ttyUSB0") << "stands in for the device";
    std::ofstream(dev / "pts1") << "a pseudo-terminal";
    // A relative target counts from the folder that holds the link: two steps up from
    // dev/serial/by-id is dev, so this one reaches dev/ttyUSB0.
    fs::create_symlink("../../ttyUSB0", byId / "usb-Maker_Cable_A10K-if00");
    fs::create_symlink(byId / "usb-Maker_Cable_A10K-if00", directory / "COM3");
    fs::create_symlink(dev / "pts1", directory / "COM4");
    fs::create_symlink(byId / "usb-Gone_Cable-if00", directory / "COM5");  // unplugged
    fs::create_symlink(directory / "COM4", directory / "COM6");            // a link to a link

    const std::string stable = (byId / "usb-Maker_Cable_A10K-if00").string();
    // COM6 is followed through COM4 to pts1, which no by-id link names, so its key is the pts1
    // path. The spelling with ".." has to match the plain ttyUSB0, and ttyS9, which does not
    // exist, comes back as given.
    const struct {
        fs::path path;
        std::string key;
    } cases[] = {
        {directory / "COM3", stable},
        {dev / "ttyUSB0", stable},
        {dev / "serial/../ttyUSB0", stable},
        {stable, stable},
        {directory / "COM4", (dev / "pts1").string()},
        {directory / "COM6", (dev / "pts1").string()},
        {directory / "COM5", (byId / "usb-Gone_Cable-if00").string()},
        {dev / "ttyS9", (dev / "ttyS9").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceKeyOf(c.path.string(), byId.string()), c.key) << c.path;
    }
    EXPECT_EQ(DeviceKeyOf((dev / "ttyUSB0").string(), (directory / "none").string()),
              (dev / "ttyUSB0").string())
        << "without a by-id folder the device itself";
}

TEST_F(ComPortPathTest, EntryInProgramDirectoryWinsElseTtySOfPortMinusOne) {
    fs::create_symlink("/dev/null", directory / "COM3");
    fs::create_symlink(directory / "no-such-device", directory / "COM4");  // dangling
    std::ofstream(directory / "COM5") << "not a device";

    // The path of the entry itself comes back, not its target, and what lies behind it is not
    // judged here: the dangling COM4 and the plain file COM5 are returned like COM3.
    EXPECT_EQ(ComPortDevicePath(directory, 3), (directory / "COM3").string());
    EXPECT_EQ(ComPortDevicePath(directory, 4), (directory / "COM4").string());
    EXPECT_EQ(ComPortDevicePath(directory, 5), (directory / "COM5").string());
    // With no COM1 or COM255 entry the number less one picks the tty: 1 gives ttyS0 and 255 gives
    // ttyS254.
    EXPECT_EQ(ComPortDevicePath(directory, 1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevicePath(directory, 255), "/dev/ttyS254");
}

// An unplugged adapter, or a simulator killed, leaves its link pointing nowhere: no port is
// found under that number, and no other device is tried in its place.
TEST_F(ComPortPathTest, AComLinkThatPointsNowhereFindsNoSerialPort) {
    fs::create_symlink(directory / "unplugged", directory / "COM1");
    fs::create_symlink(directory / "hop", directory / "COM2");  // COM2 -> hop -> nowhere
    fs::create_symlink(directory / "unplugged", directory / "hop");
    // Opening a link to itself fails with ELOOP rather than ENOENT; both must end as the same
    // code.
    fs::create_symlink(directory / "COM3", directory / "COM3");  // goes round
    PosixSerialPorts ports;
    for (int number : {1, 2, 3}) {
        const auto opened = ports.Open(ComPortDevicePath(directory, number), LineSettings{});
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.Code(), kNoSerialPortFound) << "COM" << number;
    }
}

TEST_F(ComPortPathTest, PortNumbersOutsideOneTo255HaveNoDevice) {
    // The empty path is the answer for a number out of range; 0 must not run on to a "ttyS-1".
    for (int port : {0, -1, 256, 65535}) {
        EXPECT_FALSE(IsValidComPort(port)) << port;
        EXPECT_EQ(ComPortDevicePath(directory, port), "") << port;
    }
    EXPECT_TRUE(IsValidComPort(1));
    EXPECT_TRUE(IsValidComPort(255));
}

TEST(ErrnoMappingTest, SystemErrorsBecomeRs232Codes) {
    // An errno of 0 does not mean success here: it gives kUnknownSystemError, as EMFILE and ENOMEM
    // do.
    const struct {
        int errorNumber;
        int code;
    } cases[] = {
        {ENOENT, kNoSerialPortFound},  {ENODEV, kNoSerialPortFound}, {ENXIO, kNoSerialPortFound},
        {ENOTTY, kNoSerialPortFound},  {ELOOP, kNoSerialPortFound},  {EACCES, kCannotOpenPort},
        {EPERM, kCannotOpenPort},      {EBUSY, kCannotOpenPort},     {EIO, kUnknownIoError},
        {EINVAL, kRs232Error},         {ETIMEDOUT, kRs232Timeout},   {EMFILE, kUnknownSystemError},
        {ENOMEM, kUnknownSystemError}, {0, kUnknownSystemError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rs232ErrorFromErrno(c.errorNumber), c.code) << "errno " << c.errorNumber;
    }
}

}  // namespace
}  // namespace vantrel
