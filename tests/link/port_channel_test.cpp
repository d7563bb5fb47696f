/*
 * Checks how a Link opens, configures, closes and reports on its serial port by comparing the
 * exact sequence of port operations with an expected list. The fixture hands the Link a recording
 * port factory together with test versions of the clock, status window and event pump. Each opened
 * port writes into the factory's one shared list, so the order across ports shows as well. Tests
 * select an address and a baud index, open or close, and then compare the list, clearing it first
 * where earlier steps would get in the way.
 */
#include "link/port_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"
#include "support/fakes.h"

namespace vantrel {
namespace {

// Records the port operations in order, each port's under its device path; an open gives
// openResult.
class RecordingPorts final : public SerialPorts {
public:
    class Port final : public SerialPort {
    public:
        Port(RecordingPorts& ports, std::string device)
            : ports_(ports), device_(std::move(device)) {}
        // Destruction counts as a close, so a port closed explicitly and then destroyed leaves two
        // entries. The single Close that the tests expect therefore also rules out a second one on
        // release.
        ~Port() override { Close(); }
        // A copy would add a Close of its own to the list when destroyed.
        Port(const Port&) = delete;
        Port& operator=(const Port&) = delete;
        bool Close() override { return Record("Close") == 0; }
        bool SetTimeout(double seconds) override {
            return Record("SetTimeout", std::to_string(seconds)) == 0;
        }
        bool SetHardwareFlowControl(bool on) override {
            return Record("SetHardwareFlowControl", std::to_string(on)) == 0;
        }
        bool SetSoftwareFlowControl(bool on) override {
            return Record("SetSoftwareFlowControl", std::to_string(on)) == 0;
        }
        bool DiscardInput() override { return Record("DiscardInput") == 0; }
        bool DiscardOutput() override { return Record("DiscardOutput") == 0; }
        int Write(const std::uint8_t*, int) override { return Record("Write"); }
        int Read(std::uint8_t*, int) override { return Record("Read"); }
        int ReadUntil(std::uint8_t*, int, std::uint8_t) override { return Record("ReadUntil"); }
        int InputWaiting() override { return Record("InputWaiting"); }
        int OutputWaiting() override { return Record("OutputWaiting"); }
        int LineStatus() override { return Record("LineStatus"); }
        void WaitForInput(double) override { Record("WaitForInput"); }

    private:
        // Joins name, device and optional argument with spaces, as in "SetTimeout /dev/ttyS2
        // 2.000000", where std::to_string gives six decimals. The 0 returned makes the bool
        // operations report success and the counts and line status read as zero.
        int Record(const std::string& name, const std::string& argument = "") {
            ports_.calls.push_back(name + " " + device_ + (argument.empty() ? "" : " " + argument));
            return 0;
        }
        RecordingPorts& ports_;
        std::string device_;
    };

    // Notes the request before looking at openResult, so a refused open is in the list too. The
    // numbers after the path are bit rate, parity, data bits, stop bits, input queue and output
    // queue.
    OpenedPort Open(const std::string& devicePath, const LineSettings& line) override {
        calls.push_back("Open " + devicePath + " " + std::to_string(line.baudRate) + " " +
                        std::to_string(line.parity) + " " + std::to_string(line.dataBits) + " " +
                        std::to_string(line.stopBits) + " " + std::to_string(line.inputQueueSize) +
                        " " + std::to_string(line.outputQueueSize));
        if (openResult != 0) return OpenFailure(openResult);
        return std::make_unique<Port>(*this, devicePath);
    }
    void WaitWithoutPort(double) override { calls.push_back("WaitWithoutPort"); }

    int openResult = 0;
    std::vector<std::string> calls;
};

class PortChannelTest : public ::testing::Test {
protected:
    // Declared before link and so destroyed after it: a Port that link still holds writes its
    // Close into calls on the way out.
    RecordingPorts port;
    testing::ManualClock clock;
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{port, clock, status, events};
};

TEST_F(PortChannelTest, OpenPortClosesTheOldPortAndRunsTheSevenStepsInOrder) {
    link.Select(vantrel::testing::TestComPort(3), 1);
    // One refused open first, so that there is an error code for the later opens to clear.
    port.openResult = kCannotOpenPort;
    link.OpenPort();
    ASSERT_EQ(link.OpenError(), kCannotOpenPort);
    port.openResult = 0;
    link.OpenPort();
    // The second open succeeded, so a port is held now; only what the third open does is compared.
    port.calls.clear();
    status.text.clear();

    EXPECT_TRUE(link.OpenPort());

    // COM 3 is /dev/ttyS2 and index 1 is 19200. The old port has to go before the open, since both
    // concern the same device.
    const std::vector<std::string> expected{
        "Close /dev/ttyS2",
        "Open /dev/ttyS2 19200 0 8 1 4096 4096",
        "SetTimeout /dev/ttyS2 2.000000",
        "DiscardInput /dev/ttyS2",
        "DiscardOutput /dev/ttyS2",
        "SetHardwareFlowControl /dev/ttyS2 0",
        "SetSoftwareFlowControl /dev/ttyS2 0",
    };
    EXPECT_EQ(port.calls, expected);
    EXPECT_EQ(link.OpenError(), 0);
    EXPECT_EQ(status.text, "");
}

TEST_F(PortChannelTest, OpenPortForDownloadUses115200SixtySecondsAndXonXoff) {
    // Index 0 gives 9600 through OpenPort; the download does not use it.
    link.Select(vantrel::testing::TestComPort(2), 0);

    link.OpenPortForDownload();

    const std::vector<std::string> expected{
        "Open /dev/ttyS1 115200 0 8 1 4096 4096",
        "SetTimeout /dev/ttyS1 60.000000",
        "DiscardInput /dev/ttyS1",
        "DiscardOutput /dev/ttyS1",
        "SetHardwareFlowControl /dev/ttyS1 0",
        "SetSoftwareFlowControl /dev/ttyS1 1",
    };
    EXPECT_EQ(port.calls, expected);
}

TEST_F(PortChannelTest, ADevicePathIsOpenedInsteadOfTheComNumbersDevice) {
    link.Select(DevicePathAddress("/dev/serial/by-id/usb-adapter"), 0);
    link.OpenPort();
    ASSERT_FALSE(port.calls.empty());
    EXPECT_EQ(port.calls.front(), "Open /dev/serial/by-id/usb-adapter 9600 0 8 1 4096 4096");
}

TEST_F(PortChannelTest, BaudIndexSelectsBitRateAndAnyOtherIndexGives115200) {
    const struct {
        std::uint16_t index;
        long bitRate;
    } cases[] = {{0, 9600},   {1, 19200},  {2, 38400},  {3, 57600},
                 {4, 115200}, {5, 115200}, {9, 115200}, {65535, 115200}};
    for (const auto& c : cases) {
        port.calls.clear();
        link.Select(vantrel::testing::TestComPort(1), c.index);
        link.OpenPort();
        // Without this close the next round's list would begin with a Close instead of the Open
        // that calls[0] is compared with.
        link.ClosePort();
        ASSERT_GE(port.calls.size(), 1u);
        EXPECT_EQ(port.calls[0],
                  "Open /dev/ttyS0 " + std::to_string(c.bitRate) + " 0 8 1 4096 4096")
            << "baud index " << c.index;
        EXPECT_EQ(BaudRateFor(c.index), c.bitRate) << "baud index " << c.index;
    }
    // The table's unsigned index cannot hold a negative, so this one goes to BaudRateFor directly.
    EXPECT_EQ(BaudRateFor(-1), 115200);
}

TEST_F(PortChannelTest, FailedOpenReportsItsTextWithOneLineBreakAndSkipsTheRest) {
    // The codes -8, -100 and -98 lie beside known ones but have no text of their own; they fall
    // back to the text of -5.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {-1, "Unknown system error"}, {-2, "Invalid port number"},
        {-3, "Port is not open"},     {-4, "Unknown I/0 error"},
        {-5, "RS-232 error!"},        {-6, "No serial port found"},
        {-7, "Cannot open port"},     {-99, "Timeout"},
        {-8, "RS-232 error!"},        {-100, "RS-232 error!"},
        {-98, "RS-232 error!"},
    };
    for (const auto& c : cases) {
        for (const bool download : {false, true}) {
            port.calls.clear();
            status.text.clear();
            port.openResult = c.code;
            link.Select(vantrel::testing::TestComPort(4), 0);

            // OpenPortForDownload returns a port reference even when the open fails, so success is
            // read from the line status: 0 from a recording Port, another value when none is open.
            const bool opened =
                download ? link.OpenPortForDownload().LineStatus() == 0 : link.OpenPort();

            // A lone Open: no setting follows a failure, and no Close precedes it because the
            // previous round left no port open.
            const std::vector<std::string> expected{
                std::string("Open /dev/ttyS3 ") + (download ? "115200" : "9600") +
                    " 0 8 1 4096 4096",
            };
            EXPECT_EQ(status.text, std::string(c.text) + "\n") << "code " << c.code;
            EXPECT_EQ(port.calls, expected) << "code " << c.code;
            EXPECT_EQ(link.OpenError(), c.code);
            EXPECT_FALSE(opened);
            EXPECT_FALSE(link.IsOpen());
            EXPECT_EQ(OpenErrorText(c.code), c.text);
        }
    }
}

TEST_F(PortChannelTest, ClosePortClosesTheOpenPortOnceAndAWaitWithoutOnePassesTheTime) {
    link.Select(vantrel::testing::TestComPort(7), 2);
    link.OpenPort();
    port.calls.clear();
    link.ClosePort();
    link.ClosePort();
    EXPECT_EQ(port.calls, std::vector<std::string>{"Close /dev/ttyS6"});

    EXPECT_FALSE(link.IsOpen());

    port.openResult = kCannotOpenPort;
    port.calls.clear();
    // With the open refused, the reference leads to a port object that answers kPortNotOpen and
    // passes its waits on to WaitWithoutPort.
    SerialPort& none = link.OpenPortForDownload();
    // Drops the refused Open, so the final list shows the wait alone; InputWaiting leaves no entry
    // there.
    port.calls.clear();
    EXPECT_EQ(none.InputWaiting(), kPortNotOpen);
    none.WaitForInput(0.001);
    EXPECT_EQ(port.calls, std::vector<std::string>{"WaitWithoutPort"});
}

}  // namespace
}  // namespace vantrel
