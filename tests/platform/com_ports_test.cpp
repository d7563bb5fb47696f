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
        char pattern[] = "/tmp/vantrel-com-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
};

TEST_F(ComPortPathTest, EntryInProgramDirectoryWinsElseTtySOfPortMinusOne) {
    fs::create_symlink("/dev/null", directory / "COM3");
    fs::create_symlink(directory / "no-such-device", directory / "COM4");  // dangling
    std::ofstream(directory / "COM5") << "not a device";

    EXPECT_EQ(ComPortDevicePath(directory, 3), (directory / "COM3").string());
    EXPECT_EQ(ComPortDevicePath(directory, 4), (directory / "COM4").string());
    EXPECT_EQ(ComPortDevicePath(directory, 5), (directory / "COM5").string());
    EXPECT_EQ(ComPortDevicePath(directory, 1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevicePath(directory, 255), "/dev/ttyS254");
}

// An unplugged adapter, or a simulator killed, leaves its link pointing nowhere: no port is
// found under that number, and no other device is tried in its place.
TEST_F(ComPortPathTest, AComLinkThatPointsNowhereFindsNoSerialPort) {
    fs::create_symlink(directory / "unplugged", directory / "COM1");
    fs::create_symlink(directory / "hop", directory / "COM2");  // COM2 -> hop -> nowhere
    fs::create_symlink(directory / "unplugged", directory / "hop");
    fs::create_symlink(directory / "COM3", directory / "COM3");  // goes round
    PosixSerialPorts ports;
    for (int number : {1, 2, 3}) {
        int error = 0;
        EXPECT_EQ(ports.OpenComConfig(ComPortDevicePath(directory, number), LineSettings{}, error),
                  nullptr);
        EXPECT_EQ(error, kNoSerialPortFound) << "COM" << number;
    }
}

TEST_F(ComPortPathTest, PortNumbersOutsideOneTo255HaveNoDevice) {
    for (int port : {0, -1, 256, 65535}) {
        EXPECT_FALSE(IsValidComPort(port)) << port;
        EXPECT_EQ(ComPortDevicePath(directory, port), "") << port;
    }
    EXPECT_TRUE(IsValidComPort(1));
    EXPECT_TRUE(IsValidComPort(255));
}

TEST(ErrnoMappingTest, SystemErrorsBecomeRs232Codes) {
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
