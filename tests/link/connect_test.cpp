/*
 * Checks connecting to a sensor against a scripted port and a fake clock, with no hardware.
 * Connect reads the port and baud rate from the controls, opens the port, sends the identify
 * request, and both returns the sensor's text and appends it to the status window. A reply has to
 * be queued before Connect is called, as the whole exchange runs inside that call. Calls and shown
 * text pile up in the fakes, so a test that connects twice clears them or expects both.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/link.h"
#include "support/fakes.h"
#include "support/scripted_port.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::SensorReply;

// Start byte, command, parameter and data length (two bytes each), the CRC of no data (0xAA), then
// the CRC of the seven bytes before it.
const Bytes kIdentifyRequest = {0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52};

class FakeLinkControls : public LinkControls {
public:
    PortAddress Port() const override { return vantrel::testing::TestComPort(comPort); }
    std::uint16_t BaudIndex() const override { return baudIndex; }
    std::uint16_t comPort = 1;
    std::uint16_t baudIndex = 4;
};

class ConnectTest : public ::testing::Test {
protected:
    // The sensor answers the next request with this identification text.
    void SensorAnswers(const Bytes& text) { port.QueueReply(SensorReply(1, 0, text), 0.05); }

    // The link is constructed from the fakes around it and the port from the clock, so the order
    // of these declarations matters.
    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{port, clock, status, events};
    FakeLinkControls controls;
};

TEST_F(ConnectTest, ShowsIdentificationText) {
    controls.comPort = 2;
    controls.baudIndex = 1;
    SensorAnswers(BytesOf("SENSOR CU 4.07"));

    EXPECT_EQ(link.Connect(controls), "SENSOR CU 4.07");

    EXPECT_EQ(link.Address().name, "COM2");
    EXPECT_EQ(link.BaudIndex(), 1);
    EXPECT_TRUE(port.IsOpen(2));
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], kIdentifyRequest);
    EXPECT_EQ(status.text, "SENSOR CU 4.07\n");
}

// `prefix` letters, then "µ" in UTF-8 and more letters up to `size` bytes.
Bytes Utf8Text(std::size_t prefix, std::size_t size) {
    // Size has to be at least prefix + 2, or the resize cuts the character away. Prefix 254 puts
    // its two bytes at 254 and 255, astride the cut after 255 bytes; prefix 253 puts them at 253
    // and 254, just inside.
    Bytes text(prefix, 'u');
    text.insert(text.end(), {0xC2, 0xB5});
    text.resize(size, 'u');
    return text;
}

// "µ" as the single byte 0xB5 at index 254, which no UTF-8 reading allows.
Bytes Windows1252Text(std::size_t size) {
    // 0xB5 is a UTF-8 continuation byte, and after a plain letter it has no lead byte to belong
    // to.
    Bytes text(254, 'w');
    text.push_back(0xB5);
    text.resize(size, 'w');
    return text;
}

TEST_F(ConnectTest, IdentificationTextShapes) {
    Bytes withZero = BytesOf("ABC");
    withZero.push_back(0);
    withZero.insert(withZero.end(), {'D', 'E', 'F'});
    struct Case {
        const char* name;
        Bytes data;
        std::string shown;
    };
    // The shown text ends at the first zero byte or at the cut, and a line end follows even when
    // it is empty. The last literal is written in two parts because the C would otherwise be read
    // as another hex digit of the escape.
    const Case cases[] = {
        {"no data", {}, "\n"},
        {"zero byte inside", withZero, "ABC\n"},
        {"300 characters", Bytes(300, 'x'), std::string(255, 'x') + "\n"},
        {"whole data area without zero", Bytes(kMaxDataLength, 'y'), std::string(255, 'y') + "\n"},
        // The cut never splits a UTF-8 character ...
        {"two-byte character across the cut", Utf8Text(254, 300), std::string(254, 'u') + "\n"},
        {"two-byte character before the cut", Utf8Text(253, 300),
         std::string(253, 'u') + "\xC2\xB5\n"},
        // ... while in a text that is not UTF-8 every byte is a character of its own.
        {"Windows-1252 text", Windows1252Text(300), std::string(254, 'w') + "\xB5\n"},
        {"sensor's own bytes",
         BytesOf("SENSOR \xB5"
                 "C"),
         "SENSOR \xB5"
         "C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status.text.clear();
        SensorAnswers(c.data);
        link.Connect(controls);
        EXPECT_EQ(status.text, c.shown);
    }
}

TEST_F(ConnectTest, PortThatFailsToOpenShowsOnlyItsErrorText) {
    controls.comPort = 7;
    port.FailOpen(7, kCannotOpenPort);

    EXPECT_FALSE(link.Connect(controls));

    EXPECT_EQ(link.OpenError(), kCannotOpenPort);
    EXPECT_FALSE(link.IsOpen());
    // A port that does not open adds one line end; a failed exchange adds two.
    EXPECT_EQ(status.text, "Cannot open port\n");
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(port.CallsStartingWith("Write").empty());
}

TEST_F(ConnectTest, NoSensorShowsHeaderTimeOut) {
    EXPECT_EQ(link.Connect(controls), std::nullopt);

    EXPECT_EQ(status.text,
              "TIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
              "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!\n\n");
}

TEST_F(ConnectTest, RefusedIdentifyShowsNoText) {
    port.QueueReply(SensorReply(0, 1, BytesOf("IGNORED")), 0.05);

    EXPECT_FALSE(link.Connect(controls));

    EXPECT_EQ(status.text, "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!\n\n");
}

TEST_F(ConnectTest, SwitchingPortClosesOldAndOpensNew) {
    controls.comPort = 1;
    SensorAnswers(BytesOf("ONE"));
    link.Connect(controls);
    ASSERT_TRUE(port.IsOpen(1));
    // Drops the first connect's calls, so that front() below is the first thing the second connect
    // does: closing COM1 before COM3 is opened.
    port.calls.clear();

    controls.comPort = 3;
    SensorAnswers(BytesOf("THREE"));
    link.Connect(controls);

    EXPECT_FALSE(port.IsOpen(1));
    EXPECT_TRUE(port.IsOpen(3));
    ASSERT_FALSE(port.calls.empty());
    EXPECT_EQ(port.calls.front(), "Close 1");
    EXPECT_EQ(port.CallsStartingWith("Open").size(), 1u);
    EXPECT_EQ(port.CallsStartingWith("Open 3").size(), 1u);
    EXPECT_EQ(status.text, "ONE\nTHREE\n");
}

TEST_F(ConnectTest, ConnectingTwiceReopensWithoutError) {
    SensorAnswers(BytesOf("FIRST"));
    link.Connect(controls);
    SensorAnswers(BytesOf("SECOND"));
    link.Connect(controls);

    EXPECT_EQ(link.OpenError(), 0);
    EXPECT_TRUE(port.IsOpen(1));
    EXPECT_EQ(port.CallsStartingWith("Open 1").size(), 2u);
    EXPECT_EQ(status.text, "FIRST\nSECOND\n");
}

}  // namespace
}  // namespace vantrel
