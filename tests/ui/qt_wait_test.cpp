// The window's waits: asleep in the event dispatcher until the port, an event or the
// deadline wakes them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "link/link.h"
#include "platform/serial_posix.h"
#include "support/pty_line.h"
#include "ui/qt_platform.h"
#include "ui_test_support.h"

namespace vantrel {
namespace {

class QtWaitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    template <typename Wait>
    static double Timed(Wait wait) {
        const auto start = std::chrono::steady_clock::now();
        wait();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    QtEventPump events;
    PosixSerialPorts ports;
    ClosedPort noPort{ports};
};

TEST_F(QtWaitTest, AnEventEndsAnEventWaitAfterRunning) {
    events.ProcessSystemEvents();  // what the application start left pending
    int passes = 0;
    const double idle = Timed([&] {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
             std::chrono::steady_clock::now() < end; ++passes) {
            events.Wait(noPort, 0.2, Waking::kInputOrEvent);
        }
    });
    EXPECT_GE(idle, 0.2);
    EXPECT_LE(passes, 2) << "a wait with nothing happening sleeps to its deadline";

    bool ran = false;
    QTimer::singleShot(50, [&] { ran = true; });
    const double waited = Timed([&] {
        while (!ran) events.Wait(noPort, 5.0, Waking::kInputOrEvent);
    });
    EXPECT_LT(waited, 2.0);
}

// A click handled by a loop's own event point may have changed what the loop checks (a
// Disarm): the wait after it returns at once, so that the loop looks again.
TEST_F(QtWaitTest, EventsThatRanBeforeTheWaitEndItAtOnce) {
    bool disarmed = false;
    QObject button;
    QMetaObject::invokeMethod(
        &button, [&] { disarmed = true; }, Qt::QueuedConnection);
    events.ProcessSystemEvents();
    ASSERT_TRUE(disarmed);
    EXPECT_LT(Timed([&] { events.Wait(noPort, 5.0, Waking::kInputOrEvent); }), 1.0);
}

TEST_F(QtWaitTest, APauseRunsEventsAndLastsItsTime) {
    bool ran = false;
    QTimer::singleShot(20, [&] { ran = true; });
    EXPECT_GE(Timed([&] { events.Wait(noPort, 0.2, Waking::kDeadline); }), 0.2);
    EXPECT_TRUE(ran);
}

TEST_F(QtWaitTest, InputOnThePortEndsTheWait) {
    const testing::PtyLine line;
    const auto port = line.Open(ports);
    ASSERT_NE(port, nullptr);
    std::thread peer([&line] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line.Send(0x5A);
    });
    const double waited = Timed([&] {
        while (port->InputWaiting() < 1) events.Wait(*port, 5.0, Waking::kInputOrEvent);
    });
    peer.join();
    EXPECT_LT(waited, 2.0);
}

// A port that cannot signal, as the Win32 one: its wait sleeps through its time.
class UnsignallingPort final : public ForwardingPort {
public:
    explicit UnsignallingPort(SerialPorts& ports)
        : ForwardingPort(std::make_unique<ClosedPort>(ports)) {}
    void WaitForInput(double seconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    InputSignal ArmInputSignal() override { return {}; }
};

// The window stays usable while such a port is waited on: a click runs within a slice.
TEST_F(QtWaitTest, AnEventRunsSoonDuringTheWaitOfAPortThatCannotSignal) {
    UnsignallingPort port{ports};
    bool ran = false;
    QTimer::singleShot(50, [&] { ran = true; });
    const double waited = Timed([&] {
        while (!ran) events.Wait(port, 5.0, Waking::kInputOrEvent);
    });
    EXPECT_LT(waited, 1.0);
}

// A byte that came after the loop looked is new to it: the wait ends at once, and the wait
// after that sleeps, since the byte is now known.
TEST_F(QtWaitTest, InputThatCameBetweenTheLookAndTheWaitEndsItAtOnce) {
    QCoreApplication::processEvents();  // what the application start left pending
    const testing::PtyLine line;
    const auto port = line.Open(ports);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(line.LookThenSend(*port, 0x5A), 0);
    EXPECT_LT(Timed([&] { events.Wait(*port, 5.0, Waking::kInputOrEvent); }), 2.0);
    EXPECT_GE(Timed([&] { events.Wait(*port, 0.3, Waking::kInputOrEvent); }), 0.25);
    EXPECT_EQ(port->InputWaiting(), 1);
}

}  // namespace
}  // namespace vantrel
