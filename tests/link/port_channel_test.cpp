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
        ~Port() override { CloseCom(); }
        Port(const Port&) = delete;
        Port& operator=(const Port&) = delete;
        int CloseCom() override { return Record("CloseCom"); }
        int SetComTime(double seconds) override {
            return Record("SetComTime", std::to_string(seconds));
        }
        int SetCTSMode(int mode) override { return Record("SetCTSMode", std::to_string(mode)); }
        int SetXMode(int mode) override { return Record("SetXMode", std::to_string(mode)); }
        int FlushInQ() override { return Record("FlushInQ"); }
        int FlushOutQ() override { return Record("FlushOutQ"); }
        int ComWrt(const std::uint8_t*, int) override { return Record("ComWrt"); }
        int ComRd(std::uint8_t*, int) override { return Record("ComRd"); }
        int ComRdTerm(std::uint8_t*, int, int) override { return Record("ComRdTerm"); }
        int GetInQLen() override { return Record("GetInQLen"); }
        int GetOutQLen() override { return Record("GetOutQLen"); }
        int GetComStat() override { return Record("GetComStat"); }
        void WaitForInput(double) override { Record("WaitForInput"); }

    private:
        int Record(const std::string& name, const std::string& argument = "") {
            ports_.calls.push_back(name + " " + device_ + (argument.empty() ? "" : " " + argument));
            return 0;
        }
        RecordingPorts& ports_;
        std::string device_;
    };

    std::unique_ptr<SerialPort> OpenComConfig(const std::string& devicePath,
                                              const LineSettings& line, int& error) override {
        calls.push_back("OpenComConfig " + devicePath + " " + std::to_string(line.baudRate) + " " +
                        std::to_string(line.parity) + " " + std::to_string(line.dataBits) + " " +
                        std::to_string(line.stopBits) + " " + std::to_string(line.inputQueueSize) +
                        " " + std::to_string(line.outputQueueSize));
        error = openResult;
        if (error != 0) return nullptr;
        return std::make_unique<Port>(*this, devicePath);
    }
    void WaitWithoutPort(double) override { calls.push_back("WaitWithoutPort"); }

    int openResult = 0;
    std::vector<std::string> calls;
};

class PortChannelTest : public ::testing::Test {
protected:
    RecordingPorts port;
    testing::ManualClock clock;
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{port, "/nonexistent/vantrel-test", clock, status, events};
};

TEST_F(PortChannelTest, OpenPortClosesTheOldPortAndRunsTheSevenStepsInOrder) {
    link.LinkSettings = {3, 1};
    port.openResult = kCannotOpenPort;
    link.OpenPort();
    ASSERT_EQ(link.OpenError(), kCannotOpenPort);
    port.openResult = 0;
    link.OpenPort();
    port.calls.clear();
    status.text.clear();

    EXPECT_TRUE(link.OpenPort());

    const std::vector<std::string> expected{
        "CloseCom /dev/ttyS2",
        "OpenComConfig /dev/ttyS2 19200 0 8 1 4096 4096",
        "SetComTime /dev/ttyS2 2.000000",
        "FlushInQ /dev/ttyS2",
        "FlushOutQ /dev/ttyS2",
        "SetCTSMode /dev/ttyS2 0",
        "SetXMode /dev/ttyS2 0",
    };
    EXPECT_EQ(port.calls, expected);
    EXPECT_EQ(link.OpenError(), 0);
    EXPECT_EQ(status.text, "");
}

TEST_F(PortChannelTest, OpenPortForDownloadUses115200SixtySecondsAndXonXoff) {
    link.LinkSettings = {2, 0};

    link.OpenPortForDownload();

    const std::vector<std::string> expected{
        "OpenComConfig /dev/ttyS1 115200 0 8 1 4096 4096",
        "SetComTime /dev/ttyS1 60.000000",
        "FlushInQ /dev/ttyS1",
        "FlushOutQ /dev/ttyS1",
        "SetCTSMode /dev/ttyS1 0",
        "SetXMode /dev/ttyS1 1",
    };
    EXPECT_EQ(port.calls, expected);
}

TEST_F(PortChannelTest, ADevicePathIsOpenedInsteadOfTheComNumbersDevice) {
    link.LinkSettings = {2, 0};
    link.DevicePath = "/dev/serial/by-id/usb-adapter";
    link.OpenPort();
    ASSERT_FALSE(port.calls.empty());
    EXPECT_EQ(port.calls.front(),
              "OpenComConfig /dev/serial/by-id/usb-adapter 9600 0 8 1 4096 4096");
}

TEST_F(PortChannelTest, BaudIndexSelectsBitRateAndAnyOtherIndexGives115200) {
    const struct {
        std::uint16_t index;
        long bitRate;
    } cases[] = {{0, 9600},   {1, 19200},  {2, 38400},  {3, 57600},
                 {4, 115200}, {5, 115200}, {9, 115200}, {65535, 115200}};
    for (const auto& c : cases) {
        port.calls.clear();
        link.LinkSettings = {1, c.index};
        link.OpenPort();
        link.ClosePort();
        ASSERT_GE(port.calls.size(), 1u);
        EXPECT_EQ(port.calls[0],
                  "OpenComConfig /dev/ttyS0 " + std::to_string(c.bitRate) + " 0 8 1 4096 4096")
            << "baud index " << c.index;
        EXPECT_EQ(BaudRateFor(c.index), c.bitRate) << "baud index " << c.index;
    }
    EXPECT_EQ(BaudRateFor(-1), 115200);
}

TEST_F(PortChannelTest, FailedOpenReportsItsTextWithOneLineBreakAndSkipsTheRest) {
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
            link.LinkSettings = {4, 0};

            const bool opened =
                download ? link.OpenPortForDownload().GetComStat() == 0 : link.OpenPort();

            const std::vector<std::string> expected{
                std::string("OpenComConfig /dev/ttyS3 ") + (download ? "115200" : "9600") +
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
    link.LinkSettings = {7, 2};
    link.OpenPort();
    port.calls.clear();
    link.ClosePort();
    link.ClosePort();
    EXPECT_EQ(port.calls, std::vector<std::string>{"CloseCom /dev/ttyS6"});

    EXPECT_FALSE(link.IsOpen());

    port.openResult = kCannotOpenPort;
    port.calls.clear();
    SerialPort& none = link.OpenPortForDownload();
    port.calls.clear();
    EXPECT_EQ(none.GetInQLen(), kPortNotOpen);
    none.WaitForInput(0.001);
    EXPECT_EQ(port.calls, std::vector<std::string>{"WaitWithoutPort"});
}

}  // namespace
}  // namespace vantrel
