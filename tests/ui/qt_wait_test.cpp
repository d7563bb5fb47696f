// The window's waits: asleep in the event dispatcher until the port, an event or the
// deadline wakes them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "link/link.h"
#include "platform/com_ports.h"
#include "platform/serial_posix.h"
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
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    char pattern[] = "/tmp/vantrel-qtwait-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    std::filesystem::create_symlink(ptsname(master), directory / "COM1");
    int error = 0;
    auto port = ports.Open(ComPortDevicePath(directory.string(), 1),
                           LineSettings{115200, 0, 8, 1, 4096, 4096}, error);
    ASSERT_NE(port, nullptr) << error;

    std::thread peer([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const unsigned char byte = 0x5A;
        (void)!write(master, &byte, 1);
    });
    const double waited = Timed([&] {
        while (port->InputWaiting() < 1) events.Wait(*port, 5.0, Waking::kInputOrEvent);
    });
    peer.join();
    EXPECT_LT(waited, 2.0);
    port.reset();
    close(master);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vantrel
