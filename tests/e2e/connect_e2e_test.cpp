// Connect and identify with the tool's own serial layer and link over a real
// pseudo-terminal, against the simulated sensor, on the real clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/port_channel.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "sim_process.h"
#include "support/fakes.h"

namespace vantrel::testing {
namespace {

// Checks the exact status text a connection leaves behind, for good answers, faulty ones, port
// switches and a sensor that goes away. Except where nothing is to be plugged in, a test starts a
// SimProcess whose --link path is a COM name in the scratch directory and waits for Ready(). It
// then calls the fixture's Connect, which points the controls at that port, runs link.Connect and
// returns the recorded text. The number given to SimArgs and the one given to Connect must
// therefore agree. Calling link.Identify() afterwards reuses the open port and adds to the same
// text.
const std::string kHeaderTimeout =
    "TIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!\n\n";

// COM port of the program directory.
struct Controls : LinkControls {
    explicit Controls(std::string programDirectory) : directory(std::move(programDirectory)) {}
    // Built from the current field on every call, so a test can change port or baud between two
    // connects.
    PortAddress Port() const override { return ComPortAddress(directory, port); }
    std::uint16_t BaudIndex() const override { return baud; }
    std::string directory;
    std::uint16_t port = 1;
    std::uint16_t baud = 0;
};

// The tool's side: the real termios layer in a scratch program directory.
class ConnectE2e : public ::testing::Test {
protected:
    // Runs before any member is destroyed, so the port is closed while the link, the serial layer
    // and the scratch directory still exist.
    ~ConnectE2e() override { link.ClosePort(); }

    std::string Com(int n) const { return scratch.File("COM" + std::to_string(n)); }
    std::vector<std::string> SimArgs(int com, std::vector<std::string> more) const {
        std::vector<std::string> args{"--link", Com(com)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Connects on the port and gives what it appended to the status window.
    std::string Connect(std::uint16_t number) {
        // The text is cleared first, so the result holds this attempt alone. Later link.Identify()
        // calls append to it until the next Connect.
        controls.port = number;
        status.text.clear();
        identified = link.Connect(controls).has_value();
        return status.text;
    }
    // Whether this process holds the device open (any descriptor leading to it).
    static bool HoldsOpen(const std::string& device) {
        // Entries here are symlinks to the opened file with links resolved, so the device must be
        // given as the simulator's SlavePath(); the COM1 link itself would not match.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            // With an error code a descriptor that cannot be read does not throw; it yields an
            // empty path, which matches no device.
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) == device) return true;
        }
        return false;
    }

    ScratchDirectory scratch;
    PosixSerialPorts port;
    SteadyClock clock;
    RecordingStatusWindow status;
    CountingEventPump events;
    // Takes the four members above by name, so it must stay declared after them. In the same way
    // controls needs scratch first.
    Link link{port, clock, status, events};
    bool identified = false;  // what the last Connect gave
    Controls controls{scratch.Path()};
};

TEST_F(ConnectE2e, ShowsTheIdentificationText) {
    struct Case {
        const char* argument;
        std::string shown;
    };
    // A program argument cannot carry a NUL, so the second case passes a backslash and a 0 as two
    // characters; the shown text ends there. An empty identification still gives its line end.
    const Case cases[] = {
        {"SENSOR E2E V1.00", "SENSOR E2E V1.00\n"},
        {"FRONT\\0BEHIND", "FRONT\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) {
        SimProcess sim(SimArgs(1, {"--ident", c.argument}));
        ASSERT_TRUE(sim.Ready());
        EXPECT_EQ(Connect(1), c.shown) << c.argument;
        EXPECT_EQ(link.OpenError(), 0);
    }
}

TEST_F(ConnectE2e, ShortensAnIdentificationTextBeyondTheMessageBuffer) {
    // Ten characters 30 times make 300, more than the 255 accepted below.
    SimProcess sim(SimArgs(1, {"--ident", "0123456789", "--ident-repeat", "30"}));
    ASSERT_TRUE(sim.Ready());
    const std::string shown = Connect(1);
    // Stops the test here on an empty text, for which back() and size() - 1 below would be
    // invalid.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\n');
    // Shortened to what the message buffer holds; the start of the text is kept.
    const std::string text = shown.substr(0, shown.size() - 1);
    EXPECT_GE(text.size(), 1U);
    EXPECT_LE(text.size(), 255U);
    // Rebuilds the sent text in tens until it covers what was shown: for 255 characters it grows
    // to 260, and the comparison takes its first 255.
    std::string sent;
    while (sent.size() < text.size()) sent += "0123456789";
    EXPECT_EQ(text, sent.substr(0, text.size()));
}

TEST_F(ConnectE2e, APortWithNothingBehindItShowsOnlyTheErrorText) {
    // The link's target is never created, so COM5 exists but leads nowhere, while COM200 has no
    // entry at all.
    std::filesystem::create_symlink(scratch.File("unplugged"), Com(5));
    for (const std::uint16_t number : {std::uint16_t{5}, std::uint16_t{200}}) {
        const std::string shown = Connect(number);
        EXPECT_LT(link.OpenError(), 0) << "COM" << number;
        EXPECT_EQ(shown, std::string(OpenErrorText(link.OpenError())) + "\n") << "COM" << number;
    }
}

TEST_F(ConnectE2e, ASilentSensorGivesTheHeaderTimeoutAfterAboutThreeSeconds) {
    SimProcess sim(SimArgs(1, {"--fault", "silence"}));
    ASSERT_TRUE(sim.Ready());
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = Connect(1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(shown, kHeaderTimeout);
    EXPECT_FALSE(identified);
    // The 3 s wait, then the read that waits up to the port's 2 s I/O time-out.
    EXPECT_GT(took.count(), 3.0);
    // The two waits add up to about 5 s, which leaves some 2 s for a slow machine.
    EXPECT_LT(took.count(), 7.0);
}

TEST_F(ConnectE2e, SwitchingFromPortOneToPortThreeClosesOneAndOpensThree) {
    SimProcess first(SimArgs(1, {"--ident", "SENSOR ON COM1"}));
    SimProcess third(SimArgs(3, {"--ident", "SENSOR ON COM3"}));
    ASSERT_TRUE(first.Ready() && third.Ready());

    EXPECT_EQ(Connect(1), "SENSOR ON COM1\n");
    EXPECT_TRUE(HoldsOpen(first.SlavePath()));
    EXPECT_EQ(Connect(3), "SENSOR ON COM3\n");
    // Both simulators are still running, so the descriptor is gone because the link closed it on
    // the switch.
    EXPECT_FALSE(HoldsOpen(first.SlavePath()));
    EXPECT_TRUE(HoldsOpen(third.SlavePath()));
    EXPECT_EQ(link.Address().name, "COM3");
}

TEST_F(ConnectE2e, ConnectingTwiceReopensTheSamePort) {
    SimProcess sim(SimArgs(1, {"--ident", "AGAIN"}));
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(Connect(1), "AGAIN\n");
    EXPECT_EQ(Connect(1), "AGAIN\n");
}

// Each row of the failure table, as the sensor produces it on a real line.
TEST_F(ConnectE2e, ReportsEachMisbehaviourOfTheSensor) {
    struct Case {
        const char* fault;
        std::string shown;
    };
    const std::string ident = "IDENT";
    const Case cases[] = {
        {"refuse-order", "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!\n\n"},
        {"refuse-comm",
         "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!\n\n"},
        {"refuse-other", ident + "\n"},
        {"bad-header-crc", "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!\n\n"},
        {"bad-start-byte", "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!\n\n"},
        {"huge-length", "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!\n\n"},
        {"bad-data-crc", "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!\n\n"},
        {"split-header", ident + "\n"},
        {"delay=500", ident + "\n"},
        {"short-data",
         "TIMEOUT! \nNO DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
         "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!\n\n"},
    };
    for (const auto& c : cases) {
        // The suffix ties the fault to the first exchange, as in bad-data-crc@1, the one that
        // Connect makes.
        SimProcess sim(SimArgs(1, {"--ident", ident, "--fault", std::string(c.fault) + "@1"}));
        ASSERT_TRUE(sim.Ready());
        EXPECT_EQ(Connect(1), c.shown) << c.fault;
        // Only refuse-other, split-header and delay=500 expect the plain identification, so
        // identified must be true for exactly these three rows.
        EXPECT_EQ(identified, c.shown == ident + "\n") << c.fault;
    }
}

TEST_F(ConnectE2e, SurplusBytesDoNotDisturbTheNextExchange) {
    SimProcess sim(SimArgs(1, {"--ident", "SURPLUS", "--fault", "surplus"}));
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(Connect(1), "SURPLUS\n");
    // Sent on the port as Connect left it, so stray bytes behind the first answer could be taken
    // for the start of the second.
    link.Identify();
    EXPECT_EQ(status.text, "SURPLUS\nSURPLUS\n");
}

TEST_F(ConnectE2e, APacedSensorIsIdentifiedAtEachBitRate) {
    SimProcess sim(SimArgs(1, {"--ident", "PACED", "--pace"}));
    ASSERT_TRUE(sim.Ready());
    for (std::uint16_t baud = 0; baud <= 4; ++baud) {
        // Set before Connect so that the reopened port uses the new index; one simulator serves
        // all five.
        controls.baud = baud;
        EXPECT_EQ(Connect(1), "PACED\n") << "baud index " << baud;
    }
}

TEST_F(ConnectE2e, AVanishedSensorTimesOutAndIsFoundAgainWhenBack) {
    {
        // The fault waits for the second exchange: Connect is answered, and the Identify after it
        // meets the hang-up.
        SimProcess sim(SimArgs(1, {"--fault", "hangup@2", "--ident", "BEFORE"}));
        ASSERT_TRUE(sim.Ready());
        EXPECT_EQ(Connect(1), "BEFORE\n");
        link.Identify();
        EXPECT_EQ(status.text, "BEFORE\n" + kHeaderTimeout);
        EXPECT_TRUE(sim.ExitsWithin(2.0));
    }
    // The first simulator went with its block, which frees the COM1 name. The link is not closed
    // in between, so Connect must cope with a port whose device has gone.
    SimProcess back(SimArgs(1, {"--ident", "AFTER"}));
    ASSERT_TRUE(back.Ready());
    EXPECT_EQ(Connect(1), "AFTER\n");
}

}  // namespace
}  // namespace vantrel::testing
