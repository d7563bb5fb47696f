/*
 * Checks which port calls a Link makes, and with what arguments, when it opens or closes its
 * serial port. The Link works on a recording port that does no input or output and writes each
 * call down as a line of text. A test fills LinkSettings, the port number followed by the baud
 * index, calls the method and compares the lines. Only the result of OpenComConfig can be chosen,
 * so a failure is played through at that step alone.
 */
#include "link/port_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "support/fakes.h"

namespace vantrel {
namespace {

// Records the port operations in order; OpenComConfig gives openResult.
class RecordingRs232 final : public Rs232 {
public:
    int OpenComConfig(int port, const std::string& deviceName, long baudRate, int parity,
                      int dataBits, int stopBits, int inputQueueSize,
                      int outputQueueSize) override {
        // The quotes make an empty device name visible in the record, as ''.
        Record("OpenComConfig " + std::to_string(port) + " '" + deviceName + "' " +
               std::to_string(baudRate) + " " + std::to_string(parity) + " " +
               std::to_string(dataBits) + " " + std::to_string(stopBits) + " " +
               std::to_string(inputQueueSize) + " " + std::to_string(outputQueueSize));
        return openResult;
    }
    int CloseCom(int port) override { return Record("CloseCom", port); }
    // std::to_string writes a double with six decimals, which is why the tests expect "2.000000"
    // and not "2".
    int SetComTime(int port, double seconds) override {
        return Record("SetComTime", port, std::to_string(seconds));
    }
    int SetCTSMode(int port, int mode) override {
        return Record("SetCTSMode", port, std::to_string(mode));
    }
    int SetXMode(int port, int mode) override {
        return Record("SetXMode", port, std::to_string(mode));
    }
    int FlushInQ(int port) override { return Record("FlushInQ", port); }
    int FlushOutQ(int port) override { return Record("FlushOutQ", port); }
    int ComWrt(int port, const std::uint8_t*, int) override { return Record("ComWrt", port); }
    int ComRd(int port, std::uint8_t*, int) override { return Record("ComRd", port); }
    int ComRdTerm(int port, std::uint8_t*, int, int) override { return Record("ComRdTerm", port); }
    int GetInQLen(int port) override { return Record("GetInQLen", port); }
    int GetOutQLen(int port) override { return Record("GetOutQLen", port); }
    int GetComStat(int port) override { return Record("GetComStat", port); }
    void WaitForInput(int port, double) override { Record("WaitForInput", port); }

    int openResult = 0;
    std::vector<std::string> calls;

private:
    // The other overload builds its text and ends here, so the calls stay in one list in the order
    // made. Its answer of 0 lets the Link go on to its next step.
    int Record(std::string call) {
        calls.push_back(std::move(call));
        return 0;
    }
    int Record(const std::string& name, int port, const std::string& argument = "") {
        return Record(name + " " + std::to_string(port) + (argument.empty() ? "" : " " + argument));
    }
};

class PortChannelTest : public ::testing::Test {
protected:
    RecordingRs232 port;
    testing::ManualClock clock;
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    // Has to stay the last member: members are built in the order they are declared, and the Link
    // is given the four above it.
    Link link{port, clock, status, events};
};

TEST_F(PortChannelTest, OpenPortRunsTheSevenStepsInOrder) {
    link.LinkSettings = {3, 1};
    // Starts as an error so that the 0 checked below must have been written by OpenPort.
    link.PortStatus = -7;
    port.openResult = 0;

    link.OpenPort();

    // Baud index 1 gives 19200. After it come parity 0, 8 data bits, 1 stop bit and 4096 for each
    // of the two queues.
    const std::vector<std::string> expected{
        "CloseCom 3",
        "OpenComConfig 3 '' 19200 0 8 1 4096 4096",
        "SetComTime 3 2.000000",
        "FlushInQ 3",
        "FlushOutQ 3",
        "SetCTSMode 3 0",
        "SetXMode 3 0",
    };
    EXPECT_EQ(port.calls, expected);
    EXPECT_EQ(link.PortStatus, 0);
    EXPECT_EQ(status.text, "");
}

TEST_F(PortChannelTest, OpenPortForDownloadUses115200SixtySecondsAndXonXoff) {
    // Index 0 would give 9600 in an ordinary opening, so the 115200 below shows that a download
    // does not use the index.
    link.LinkSettings = {2, 0};

    link.OpenPortForDownload();

    // Against OpenPort, the bit rate, the time of 60 seconds instead of 2 and the final SetXMode
    // of 1 instead of 0 differ; the order of steps is the same.
    const std::vector<std::string> expected{
        "CloseCom 2",
        "OpenComConfig 2 '' 115200 0 8 1 4096 4096",
        "SetComTime 2 60.000000",
        "FlushInQ 2",
        "FlushOutQ 2",
        "SetCTSMode 2 0",
        "SetXMode 2 1",
    };
    EXPECT_EQ(port.calls, expected);
}

TEST_F(PortChannelTest, BaudIndexSelectsBitRateAndAnyOtherIndexGives115200) {
    // Indexes 0 to 4 have their own rates; 5, 9 and 65535 lie beyond the table and get the rate of
    // index 4.
    const struct {
        std::uint16_t index;
        long bitRate;
    } cases[] = {{0, 9600},   {1, 19200},  {2, 38400},  {3, 57600},
                 {4, 115200}, {5, 115200}, {9, 115200}, {65535, 115200}};
    for (const auto& c : cases) {
        port.calls.clear();
        link.LinkSettings = {1, c.index};
        link.OpenPort();
        // Stops here if the opening was not recorded, since calls[1] would then read past the end.
        ASSERT_GE(port.calls.size(), 2u);
        EXPECT_EQ(port.calls[1],
                  "OpenComConfig 1 '' " + std::to_string(c.bitRate) + " 0 8 1 4096 4096")
            << "baud index " << c.index;
        EXPECT_EQ(BaudRateFor(c.index), c.bitRate) << "baud index " << c.index;
    }
    // The index in LinkSettings is unsigned here, so a negative one is tried on the function
    // directly.
    EXPECT_EQ(BaudRateFor(-1), 115200);
}

TEST_F(PortChannelTest, FailedOpenReportsItsTextWithOneLineBreakAndSkipsTheRest) {
    // The codes -8, -98 and -100 lie beside named ones but have no text of their own, so they get
    // the one of -5.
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
            // Set to 1 so that a failed opening that cleared it would show.
            link.SequenceOk = 1;
            link.LinkSettings = {4, 0};

            download ? link.OpenPortForDownload() : link.OpenPort();

            // Nothing follows the failed opening: no time, flush or mode is set, and the port is
            // not closed a second time.
            const std::vector<std::string> expected{
                "CloseCom 4",
                std::string("OpenComConfig 4 '' ") + (download ? "115200" : "9600") +
                    " 0 8 1 4096 4096",
            };
            EXPECT_EQ(status.text, std::string(c.text) + "\n") << "code " << c.code;
            EXPECT_EQ(port.calls, expected) << "code " << c.code;
            EXPECT_EQ(link.PortStatus, c.code);
            EXPECT_EQ(link.SequenceOk, 1) << "a failed open leaves SequenceOk alone";
            // OpenErrorText gives the bare text; the line break seen in the status window is added
            // on the way there.
            EXPECT_EQ(OpenErrorText(c.code), c.text);
        }
    }
}

TEST_F(PortChannelTest, ClosePortClosesThePortOfLinkSettings) {
    // Only the port number counts for closing; the baud index 2 leaves no trace in the record.
    link.LinkSettings = {7, 2};
    link.ClosePort();
    EXPECT_EQ(port.calls, std::vector<std::string>{"CloseCom 7"});
}

}  // namespace
}  // namespace vantrel
