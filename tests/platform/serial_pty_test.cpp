// The termios layer against a real pseudo-terminal: the test holds the master side and
// plays the peer; the port under test opens the slave through a COM<n> link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "link/frame_texts.h"
#include "link/link.h"
#include "platform/com_ports.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the serial port and the Link above it against a kernel pseudo-terminal, so flow control,
// hang-ups and exclusive opening are the operating system's own behaviour. The fixture links COM3
// in a temporary directory to the slave and points a Link at it; a test then opens the port. The
// Link opens through TappedPorts, which lets the test read and write on the same port through
// Port() while Peer works the other end. Several tests run a second thread, process or Link
// against the same slave. Time limits are real, so upper bounds leave room for a slow machine.
constexpr int kPort = 3;
// The peer sends these as ordinary bytes. The slave's line discipline acts on them only while IXON
// is set; on a line opened with OpenPort they pass through as data.
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// Measured on the steady clock, so a change of the system time cannot shorten or stretch a limit.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The master side of a pseudo-terminal.
class Peer {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // leaves all waiting to poll in Receive. If a step fails, the slave path stays empty, which
    // SetUp checks.
    Peer() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slavePath_ = ptsname(master_);
        }
    }
    // Does nothing more when the test has already hung up, because HangUp resets the descriptor.
    ~Peer() { HangUp(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const std::string& SlavePath() const { return slavePath_; }

    // Expects the kernel to take all bytes in one write. A failed ASSERT leaves only this
    // function, so the calling test goes on with the failure recorded.
    void Send(const Bytes& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What arrives within the time, up to count bytes.
    Bytes Receive(std::size_t count, double seconds) {
        Bytes received;
        const auto start = std::chrono::steady_clock::now();
        while (received.size() < count) {
            const double left = seconds - SecondsSince(start);
            if (left <= 0) break;
            pollfd watch{master_, POLLIN, 0};
            // The added millisecond rounds up: with 0.0004 s left the cast gives 0, and poll would
            // return at once and spin. A poll that times out or fails goes back to the check of
            // the time left.
            if (poll(&watch, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            std::uint8_t chunk[512];
            // Never reads more than was asked for, so later bytes stay in the master for the next
            // Receive.
            const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - received.size()));
            // A failed read adds nothing; the loop tries again until the time is up, and the
            // caller gets what came before.
            if (n > 0) received.insert(received.end(), chunk, chunk + n);
        }
        return received;
    }

    termios SlaveAttributes() const {
        termios attributes{};
        tcgetattr(master_, &attributes);  // a pty master reports the slave's settings
        return attributes;
    }

    // Closing the master is what the slave sees as a vanished device. The -1 makes a second call
    // harmless and stops a reused descriptor number from being closed by mistake.
    void HangUp() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// The 256 values include CR, LF, XON, XOFF and the usual signal characters, so a translation or
// special character left switched on would change or swallow something.
Bytes EveryByteValue() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Stands in for the program's directory, where the COM<n> links live.
fs::path MakeProgramDirectory() {
    // A writable array, because mkdtemp replaces the X characters in place. An empty path reports
    // failure to SetUp.
    char pattern[] = "/tmp/vantrel-pty-XXXXXX";
    return mkdtemp(pattern) == nullptr ? fs::path{} : fs::path{pattern};
}

// The real opener, keeping track of the port open now: the test talks to the line as the
// link configured it.
class TappedPorts final : public SerialPorts {
public:
    // The given ports are only referenced and must outlive this object.
    explicit TappedPorts(SerialPorts& ports) : ports_(ports), closed_(ports) {}

    // A failed open is handed back unwrapped and leaves Current() as it was. A successful one is
    // wrapped, so that the wrapper's lifetime tells which port is current.
    OpenedPort Open(const std::string& devicePath, const LineSettings& line) override {
        auto opened = ports_.Open(devicePath, line);
        if (!opened) return opened;
        return std::make_unique<Tapped>(*this, std::move(*opened));
    }
    void WaitWithoutPort(double maxSeconds) override { ports_.WaitWithoutPort(maxSeconds); }

    // The port open now, or a stand-in that is never open.
    SerialPort& Current() { return current_ != nullptr ? *current_ : closed_; }

private:
    // The Link owns this wrapper, while the test talks directly to the inner port. The constructor
    // registers that port and the destructor takes it back.
    class Tapped final : public ForwardingPort {
    public:
        Tapped(TappedPorts& tap, std::unique_ptr<SerialPort> port)
            : ForwardingPort(std::move(port)), tap_(tap) {
            tap_.current_ = &Inner();
        }
        ~Tapped() override {
            // Another port may already have been registered when this wrapper goes, and its entry
            // must stay; hence the comparison. The inner port still exists here, since the base
            // class is destroyed after this body.
            if (tap_.current_ == &Inner()) tap_.current_ = nullptr;
        }
        Tapped(const Tapped&) = delete;
        Tapped& operator=(const Tapped&) = delete;

    private:
        TappedPorts& tap_;
    };

    SerialPorts& ports_;
    ClosedPort closed_;
    // Not owned. It is valid as long as the wrapper that set it lives, and that wrapper clears it.
    SerialPort* current_ = nullptr;
};

class SerialPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.empty());
        // mkdtemp gives access to the owner only. The tests that open the port as nobody must be
        // able to follow the COM3 link in this directory, so it becomes 0755.
        fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
        ASSERT_FALSE(peer.SlavePath().empty());
        fs::create_symlink(peer.SlavePath(), directory / ("COM" + std::to_string(kPort)));
        link.Select(ComPortAddress(directory.string(), kPort), 0);
    }
    // Runs before the members are destroyed, so the link's port may still be open. Removing the
    // symlink affects neither the slave nor an open descriptor.
    void TearDown() override { fs::remove_all(directory); }

    // Lets the port work (push, read the line) until the condition holds or 2 s pass.
    template <typename Condition>
    bool Eventually(Condition condition) {
        // The condition is checked before the first wait, so one that already holds costs no time.
        // Otherwise it is tried again after each wait of up to 10 ms.
        const auto start = std::chrono::steady_clock::now();
        while (!condition()) {
            if (SecondsSince(start) > 2.0) return false;
            Port().WaitForInput(0.01);
        }
        return true;
    }

    void Write(const Bytes& bytes) {
        // Checks only that the port accepted all bytes. They may still be queued, as on a stalled
        // line, so tests look at OutputWaiting or at the peer for delivery.
        EXPECT_EQ(Port().Write(bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }

    Bytes Read(int count) {
        Bytes bytes(static_cast<std::size_t>(count));
        const int n = Port().Read(bytes.data(), count);
        // Cuts the buffer to what came. A negative error code becomes an empty result, so a test
        // that must tell an error from a time-out calls Port().Read itself.
        bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
        return bytes;
    }

    // Holds the port's output with an XOFF; the byte sent after it proves that the XOFF
    // has gone through the line discipline.
    void StallLine() {
        // Needs software flow control on the port. The line discipline then swallows the XOFF and
        // only 'x' counts as input; without it two bytes would be waiting and the check for
        // exactly one would fail.
        peer.Send({kXoff, 'x'});
        ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 1; }));
        // Takes the marker byte out again, so the test starts with an empty input queue.
        EXPECT_EQ(Read(1), Bytes{'x'});
    }

    // The order of these members matters. The link refers to tap, clock, status and events, and
    // tap refers to ports, so each is built first and destroyed later. In particular tap must
    // still exist when the link destroys a wrapper, which writes to it.
    fs::path directory = MakeProgramDirectory();
    Peer peer;
    PosixSerialPorts ports;
    TappedPorts tap{ports};
    SteadyClock clock;
    testing::RecordingStatusWindow status;
    testing::CountingEventPump events;
    Link link{tap, clock, status, events};
    std::unique_ptr<SerialPort> own;  // a port a test opened itself, else the link's

    // A port put into own takes precedence over the link's. The reference is good only until that
    // port is closed or replaced, so tests ask again for each call.
    SerialPort& Port() { return own ? *own : tap.Current(); }
    std::string DevicePath() const { return ComPortDevicePath(directory.string(), kPort); }
};

TEST_F(SerialPtyTest, OpenPortGivesRawLineAtTheSelectedRateWithoutXonXoff) {
    const struct {
        std::uint16_t baudIndex;
        // Indexes 4 and 5 both select 115200.
        speed_t speed;
    } cases[] = {{0, B9600}, {1, B19200}, {2, B38400}, {3, B57600}, {4, B115200}, {5, B115200}};
    // The port is not closed between rounds, so each open after the first also has to replace the
    // settings of the one before.
    for (const auto& c : cases) {
        link.SelectBaudIndex(c.baudIndex);
        link.OpenPort();
        ASSERT_EQ(link.OpenError(), 0) << status.text;

        const termios line = peer.SlaveAttributes();
        EXPECT_EQ(cfgetospeed(&line), c.speed) << "baud index " << c.baudIndex;
        EXPECT_EQ(cfgetispeed(&line), c.speed) << "baud index " << c.baudIndex;
        // Any of these flags would alter input: the first two treat XON and XOFF as control, the
        // CR and LF flags translate or drop line ends, and ISTRIP clears the eighth bit.
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(line.c_oflag & OPOST, 0u);
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        // The mask also covers parity, a second stop bit and hardware flow control, so equality
        // shows them off. CLOCAL makes the line ignore modem control lines.
        EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
                  tcflag_t{CS8 | CLOCAL | CREAD});
    }
    EXPECT_EQ(status.text, "");
}

TEST_F(SerialPtyTest, OpenPortForDownloadGives115200WithXonXoffWhateverTheBaudIndex) {
    // Index 0 would give 9600 on an ordinary open, so the 115200 below can only come from the
    // download open.
    link.SelectBaudIndex(0);
    link.OpenPortForDownload();
    ASSERT_EQ(link.OpenError(), 0) << status.text;

    const termios line = peer.SlaveAttributes();
    EXPECT_EQ(cfgetospeed(&line), tcflag_t{B115200});
    // IXANY is in the mask but not in the expected value. With it any byte would restart stalled
    // output, and the 'x' that StallLine sends would undo the stall.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF});
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

TEST_F(SerialPtyTest, EveryByteValuePassesBothWaysUnchanged) {
    link.OpenPort();
    // Reopening an open port works: the second open closes the first.
    link.OpenPort();
    ASSERT_EQ(link.OpenError(), 0) << status.text;

    peer.Send(EveryByteValue());
    EXPECT_EQ(Read(256), EveryByteValue());
    Write(EveryByteValue());
    EXPECT_EQ(peer.Receive(256, 2.0), EveryByteValue());
}

TEST_F(SerialPtyTest, ReadGivesUpAfterTheTimeOutOfThePort) {
    link.OpenPort();
    peer.Send({1, 2, 3});

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(8), (Bytes{1, 2, 3}));
    const double sensorTrafficWait = SecondsSince(start);
    // The read asks for 8 bytes and gets 3, so it lasts the full time-out, which is 2 s after the
    // link's open. The bytes that did come are still returned.
    EXPECT_GE(sensorTrafficWait, 2.0);
    EXPECT_LT(sensorTrafficWait, 3.0);

    Port().SetTimeout(0.2);
    start = std::chrono::steady_clock::now();
    // With nothing waiting the new time-out of 0.2 s applies, and the result is empty.
    EXPECT_EQ(Read(4), Bytes{});
    EXPECT_GE(SecondsSince(start), 0.2);
    EXPECT_LT(SecondsSince(start), 1.0);
}

TEST_F(SerialPtyTest, ReadReturnsAsSoonAsTheBytesAreThere) {
    link.OpenPort();
    peer.Send({1, 2, 3, 4});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(4), (Bytes{1, 2, 3, 4}));
    // Well under the 2 s time-out, so it was the count that ended the read.
    EXPECT_LT(SecondsSince(start), 1.0);
}

TEST_F(SerialPtyTest, ReadTermStopsAfterTheTerminationByteAndLeavesTheRest) {
    link.OpenPortForDownload();
    peer.Send({'o', 'k', 0, 'n', 'e', 'x', 't'});
    // Waits for all seven bytes, so the counts below do not depend on how they were split on
    // arrival.
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 7; }));

    std::uint8_t chunk[16] = {};
    // The terminating zero is consumed but not counted: of 7 bytes, 2 are returned and 1 is
    // dropped, which leaves the 4 of "next".
    EXPECT_EQ(Port().ReadUntil(chunk, 7, 0), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chunk), 2), "ok");
    EXPECT_EQ(Port().InputWaiting(), 4);
    // No zero is left in the input, so the count of 3 ends this read and 't' remains.
    EXPECT_EQ(Port().ReadUntil(chunk, 3, 0), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chunk), 3), "nex");
    EXPECT_EQ(Port().InputWaiting(), 1);
}

TEST_F(SerialPtyTest, InputQueueCountsWaitingBytesAndFlushEmptiesIt) {
    link.OpenPort();
    EXPECT_EQ(Port().InputWaiting(), 0);
    peer.Send({9, 8, 7, 6, 5});
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 5; }));

    EXPECT_TRUE(Port().DiscardInput());
    EXPECT_EQ(Port().InputWaiting(), 0);
    // Reading exactly the new byte shows that the five old ones are gone and not merely left out
    // of the count.
    peer.Send({1});
    EXPECT_EQ(Read(1), Bytes{1});
}

// Bytes already waiting do not end a wait: it sleeps until the next one arrives, and the
// bytes taken ahead meanwhile are read, counted and flushed as the driver's would be.
TEST_F(SerialPtyTest, WaitSleepsPastWaitingBytesUntilANewOneArrives) {
    link.OpenPort();
    peer.Send({1, 2, 3});
    // Asking for the count also tells the port that the caller knows of these three bytes; the
    // wait below must not end for them.
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 3; }));

    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer.Send({4});
    });
    const auto start = std::chrono::steady_clock::now();
    Port().WaitForInput(5.0);
    const double waited = SecondsSince(start);
    // Joined before any check that could leave the test, since destroying a running std::thread
    // ends the program.
    later.join();
    // Less than the 150 ms of the sleep, because the other thread starts before the clock is read
    // here.
    EXPECT_GE(waited, 0.1);
    EXPECT_LT(waited, 2.0);
    EXPECT_TRUE(Eventually([&] { return Port().InputWaiting() == 4; }));
    EXPECT_EQ(Read(2), (Bytes{1, 2}));

    peer.Send({5});
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 3; }));
    Port().WaitForInput(0.0);  // takes the waiting bytes ahead
    // The count stays 3 although the bytes have moved from the driver into the port.
    EXPECT_EQ(Port().InputWaiting(), 3);
    EXPECT_EQ(Read(3), (Bytes{3, 4, 5}));
    peer.Send({6, 7});
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 2; }));
    Port().WaitForInput(0.0);
    // The two bytes were taken ahead by the wait, so discarding has to empty the port's own buffer
    // as well as the driver's.
    EXPECT_TRUE(Port().DiscardInput());
    EXPECT_EQ(Port().InputWaiting(), 0);
}

// The descriptor an event loop watches is ready only for input that came after it was armed,
// and a port that cannot receive anything says so.
TEST_F(SerialPtyTest, InputSignalIsReadyOnlyForLaterInput) {
    EXPECT_EQ(Port().ArmInputSignal().kind, InputSignal::Kind::kNever);
    link.OpenPort();
    peer.Send({1, 2});
    ASSERT_TRUE(Eventually([&] { return Port().InputWaiting() == 2; }));

    const InputSignal signal = Port().ArmInputSignal();
    ASSERT_EQ(signal.kind, InputSignal::Kind::kDescriptor);
    EXPECT_FALSE(signal.outputPending);
    pollfd watch{static_cast<int>(signal.value), POLLIN, 0};
    // Two bytes are still unread, yet the descriptor must stay quiet; otherwise an event loop
    // would wake again and again for input it already knows of.
    EXPECT_EQ(poll(&watch, 1, 50), 0);
    peer.Send({3});
    EXPECT_EQ(poll(&watch, 1, 2000), 1);
    // The bytes from before and after arming come out in one sequence.
    EXPECT_EQ(Read(3), (Bytes{1, 2, 3}));

    peer.HangUp();
    EXPECT_GT(Port().LineStatus(), 0);
    EXPECT_EQ(Port().ArmInputSignal().kind, InputSignal::Kind::kNever);
}

TEST_F(SerialPtyTest, XoffStallKeepsTheOutputQueuedUntilXon) {
    link.OpenPortForDownload();
    StallLine();

    Write(Bytes(100, 'S'));
    // Gives the port a chance to push, so the 100 bytes still counted below show a line that holds
    // them, not a port that never tried.
    Port().WaitForInput(0.2);
    EXPECT_EQ(Port().OutputWaiting(), 100);
    EXPECT_EQ(peer.Receive(1, 0.2), Bytes{});

    peer.Send({kXon});
    // Each pass of Eventually lets the port work, which moves the queued bytes out once the XON
    // has arrived.
    EXPECT_TRUE(Eventually([&] { return Port().OutputWaiting() == 0; }));
    EXPECT_EQ(peer.Receive(100, 2.0), Bytes(100, 'S'));
}

TEST_F(SerialPtyTest, FlushOutQDiscardsWhatAStalledLineHolds) {
    link.OpenPortForDownload();
    StallLine();
    Write(Bytes(50, 'D'));
    ASSERT_GT(Port().OutputWaiting(), 0);

    EXPECT_TRUE(Port().DiscardOutput());
    EXPECT_EQ(Port().OutputWaiting(), 0);
    // Releasing the line shows that the bytes were really dropped: had they only been left out of
    // the count, they would reach the peer now.
    peer.Send({kXon});
    EXPECT_EQ(peer.Receive(1, 0.3), Bytes{});
}

TEST_F(SerialPtyTest, FullOutputQueueTakesWhatFitsWithinTheTimeOut) {
    // The last setting limits the output queue to 16 bytes. The port is opened without the link,
    // so flow control and time-out have to be set here, and own makes Port() and StallLine use it.
    auto opened = ports.Open(DevicePath(), LineSettings{115200, 0, 8, 1, 4096, 16});
    ASSERT_TRUE(opened) << opened.Code();
    own = std::move(*opened);
    Port().SetSoftwareFlowControl(true);
    Port().SetTimeout(0.2);
    StallLine();

    const Bytes bytes(40, 'F');
    const auto start = std::chrono::steady_clock::now();
    // The stalled line drains nothing, so 16 of the 40 bytes fit. The call waits 0.2 s for more
    // room and then reports the part it took.
    EXPECT_EQ(Port().Write(bytes.data(), 40), 16);
    EXPECT_GE(SecondsSince(start), 0.2);
    EXPECT_EQ(Port().OutputWaiting(), 16);
}

TEST_F(SerialPtyTest, SwitchingXonXoffOffReleasesAStalledLine) {
    link.OpenPortForDownload();
    StallLine();
    Write(Bytes(10, 'R'));

    // The peer sends no XON here; switching flow control off has to restart the output by itself.
    EXPECT_TRUE(Port().SetSoftwareFlowControl(false));
    EXPECT_TRUE(Eventually([&] { return Port().OutputWaiting() == 0; }));
    EXPECT_EQ(peer.Receive(10, 2.0), Bytes(10, 'R'));
}

TEST_F(SerialPtyTest, ReopeningAfterAStallGivesAWorkingLine) {
    link.OpenPortForDownload();
    StallLine();
    Write(Bytes(10, 'R'));

    // The ten 'R' bytes are still held when the port is reopened. Since the peer then receives
    // only 'N', the reopen must drop them and must not inherit the stall.
    link.OpenPort();  // as after a download
    Write(Bytes(10, 'N'));
    EXPECT_TRUE(Eventually([&] { return Port().OutputWaiting() == 0; }));
    EXPECT_EQ(peer.Receive(10, 2.0), Bytes(10, 'N'));
}

TEST_F(SerialPtyTest, HungUpDeviceReportsAnErrorAndNeverBlocks) {
    link.OpenPort();
    ASSERT_EQ(Port().LineStatus(), 0);
    peer.HangUp();

    EXPECT_GT(Port().LineStatus(), 0);
    EXPECT_LT(Port().InputWaiting(), 0);
    EXPECT_LT(Port().OutputWaiting(), 0);
    const auto start = std::chrono::steady_clock::now();
    // An empty result here may stand for an error code or for no bytes; what matters is that the
    // call does not wait out the 2 s time-out.
    EXPECT_EQ(Read(8), Bytes{});
    std::uint8_t chunk[8];
    EXPECT_EQ(Port().ReadUntil(chunk, 8, 0), 0);
    Port().WaitForInput(0.1);
    // One limit for both reads and the wait of 0.1 s together.
    EXPECT_LT(SecondsSince(start), 0.5);
    const Bytes request(8, 0x55);
    EXPECT_LT(Port().Write(request.data(), 8), 0);
}

TEST_F(SerialPtyTest, HangUpEndsAReadThatIsWaiting) {
    link.OpenPort();
    // Far longer than the 1 s allowed below, so a quick return can only come from the hang-up.
    Port().SetTimeout(5.0);
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.HangUp();
    });
    const auto start = std::chrono::steady_clock::now();
    const Bytes received = Read(8);
    const double waited = SecondsSince(start);
    // Peer's descriptor is a plain int, so the other thread must have finished before this one
    // touches the peer again.
    unplug.join();
    EXPECT_EQ(received, Bytes{});
    EXPECT_LT(waited, 1.0);
    EXPECT_GT(Port().LineStatus(), 0);
}

TEST_F(SerialPtyTest, PortThatIsNotOpenRefusesEverythingHarmlessly) {
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_FALSE(Port().Close());
    EXPECT_EQ(Port().InputWaiting(), kPortNotOpen);
    EXPECT_EQ(Port().OutputWaiting(), kPortNotOpen);
    EXPECT_EQ(Port().Write(buffer, 4), kPortNotOpen);
    EXPECT_EQ(Port().Read(buffer, 4), kPortNotOpen);
    EXPECT_EQ(Port().ReadUntil(buffer, 4, 0), kPortNotOpen);
    EXPECT_FALSE(Port().DiscardInput());
    EXPECT_FALSE(Port().DiscardOutput());
    EXPECT_FALSE(Port().SetSoftwareFlowControl(true));
    EXPECT_GT(Port().LineStatus(), 0);
    const auto start = std::chrono::steady_clock::now();
    Port().WaitForInput(0.1);
    EXPECT_LT(SecondsSince(start), 0.5);

    // After an open and a close the answer is the same as for a port that was never opened.
    link.OpenPort();
    link.ClosePort();
    EXPECT_EQ(Port().InputWaiting(), kPortNotOpen);
}

TEST_F(SerialPtyTest, OpenFailuresReportTheirTextWithOneLineBreak) {
    // Three links or files that exist but lead to no serial port: one points at nothing, one is a
    // plain file, and one opens but is not a terminal.
    fs::create_symlink(directory / "unplugged", directory / "COM10");
    std::ofstream(directory / "COM11") << "a plain file";
    fs::create_symlink("/dev/null", directory / "COM12");
    const struct {
        std::uint16_t portNumber;
        int code;
        const char* text;
    } cases[] = {
        {10, kNoSerialPortFound, "No serial port found\n"},
        {200, kNoSerialPortFound, "No serial port found\n"},  // /dev/ttyS199
        {11, kNoSerialPortFound, "No serial port found\n"},
        {12, kNoSerialPortFound, "No serial port found\n"},
        {0, kInvalidPortNumber, "Invalid port number\n"},
        {256, kInvalidPortNumber, "Invalid port number\n"},
    };
    for (const auto& c : cases) {
        for (const bool download : {false, true}) {
            // Cleared each time, so a text left by the previous round cannot pass for this one's.
            status.text.clear();
            link.Select(ComPortAddress(directory.string(), c.portNumber), link.BaudIndex());
            if (download) {
                link.OpenPortForDownload();
            } else {
                link.OpenPort();
            }
            EXPECT_EQ(link.OpenError(), c.code) << "COM" << c.portNumber;
            EXPECT_EQ(status.text, c.text) << "COM" << c.portNumber;
            EXPECT_GT(Port().LineStatus(), 0);
        }
    }
}

TEST_F(SerialPtyTest, DeviceWithoutPermissionCannotBeOpened) {
    // The COM link still resolves and the device exists, so this gives a different error from a
    // missing port: permission is what stops the open.
    ASSERT_EQ(chmod(peer.SlavePath().c_str(), 0), 0);
    constexpr int kSkipped = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root passes any permission check, so the open is tried as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kSkipped);
        // The child opens through its own objects and leaves with _exit, so neither the fixture's
        // clean-up nor gtest's reporting runs a second time there.
        PosixSerialPorts unprivileged;
        testing::RecordingStatusWindow text;
        Link childLink(unprivileged, clock, text, events);
        childLink.Select(ComPortAddress(directory.string(), kPort), 0);
        childLink.OpenPort();
        _exit(childLink.OpenError() == kCannotOpenPort && text.text == "Cannot open port\n" ? 0
                                                                                            : 1);
    }
    int wait = 0;
    ASSERT_EQ(waitpid(child, &wait, 0), child);
    ASSERT_TRUE(WIFEXITED(wait));
    if (WEXITSTATUS(wait) == kSkipped) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(WEXITSTATUS(wait), 0) << "expected \"Cannot open port\\n\" and -7";
}

// ---- one program at a time ----

// Runs `check` in a child process, as nobody when asNobody; gives its exit code, or
// kSkipped when root cannot be dropped here.
constexpr int kSkipped = 77;
// The check runs on a copy of the test's memory, so a gtest failure inside it would be lost; it
// must return its verdict as a bool. True gives 0, false 1, and -1 means that the child could not
// be started or did not exit normally.
template <typename Check>
int InChildProcess(bool asNobody, Check check) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer change it.
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(kSkipped);
        }
        _exit(check() ? 0 : 1);
    }
    int wait = 0;
    if (waitpid(child, &wait, 0) != child || !WIFEXITED(wait)) return -1;
    return WEXITSTATUS(wait);
}

// Returns 1 or 0 for the terminal's exclusive flag, or -1 if the open or the query fails. Without
// root privileges a set flag would itself refuse this open, so callers check for root first.
int ExclusiveFlagOf(const std::string& slavePath) {
    const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // as root
    int flag = -1;
    if (fd >= 0) ioctl(fd, TIOCGEXCL, &flag);
    if (fd >= 0) close(fd);
    return flag;
}

TEST_F(SerialPtyTest, APortHeldByOneObjectCannotBeOpenedByAnother) {
    link.OpenPort();
    ASSERT_EQ(link.OpenError(), 0) << status.text;

    // Both port objects live in one process, so a lock that belongs to the process as a whole
    // would not keep them apart.
    PosixSerialPorts secondProgram;
    testing::RecordingStatusWindow secondStatus;
    Link secondLink(secondProgram, clock, secondStatus, events);
    secondLink.Select(ComPortAddress(directory.string(), kPort), 0);
    secondLink.OpenPort();
    EXPECT_EQ(secondLink.OpenError(), kCannotOpenPort);
    EXPECT_EQ(secondStatus.text, "Cannot open port\n");

    // The refused open left the holder's line alone.
    peer.Send({1, 2});
    EXPECT_EQ(Read(2), (Bytes{1, 2}));
    if (geteuid() == 0) {
        EXPECT_EQ(ExclusiveFlagOf(peer.SlavePath()), 1);
    }

    link.ClosePort();
    if (geteuid() == 0) {
        // The peer keeps the pseudo-terminal alive after the port closes, so the flag would
        // outlast the port unless closing cleared it.
        EXPECT_EQ(ExclusiveFlagOf(peer.SlavePath()), 0);
    }
    secondStatus.text.clear();
    secondLink.OpenPort();
    EXPECT_EQ(secondLink.OpenError(), 0) << secondStatus.text;
}

TEST_F(SerialPtyTest, APortHeldByOneProcessCannotBeOpenedByAnother) {
    // Everyone may open the device, so a refusal below comes from the port being held and not from
    // its permissions.
    ASSERT_EQ(chmod(peer.SlavePath().c_str(), 0666), 0);
    const auto opensWith = [&](int expected) {
        // The returned lambda outlives the call, so expected is copied into it; a reference to the
        // parameter would dangle.
        return [&, expected] {
            PosixSerialPorts other;
            return other.Open(DevicePath(), LineSettings{9600, 0, 8, 1, 4096, 4096}).Code() ==
                   expected;
        };
    };
    link.OpenPort();
    ASSERT_EQ(link.OpenError(), 0) << status.text;
    // Root passes TIOCEXCL, so it is the lock that stops it; nobody is stopped by both.
    EXPECT_EQ(InChildProcess(false, opensWith(kCannotOpenPort)), 0);
    const int asNobody = InChildProcess(true, opensWith(kCannotOpenPort));
    // A skip here would also drop the checks after the close, which work without changing user; it
    // is therefore left to the end.
    if (asNobody != kSkipped) {
        EXPECT_EQ(asNobody, 0);
    }

    // Closed, the port is free again for everyone, although the other end is still open.
    link.ClosePort();
    EXPECT_EQ(InChildProcess(false, opensWith(0)), 0);
    const int nobodyAfterClose = InChildProcess(true, opensWith(0));
    if (nobodyAfterClose == kSkipped) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(nobodyAfterClose, 0);
}

// ---- line errors ----

// Error counts a test sets, as a UART driver would count them.
struct ScriptedLineErrors {
    // Atomic, because a test may count errors in its peer thread while the port reads the totals
    // in another. They are running totals and are not reset.
    std::atomic<long> framing{0};
    std::atomic<long> parity{0};
    std::atomic<long> overrun{0};
    std::atomic<long> breaks{0};
    LineErrorCounter Counter() {
        // Keeps a pointer to this object, so the errors must outlive the ports given this counter.
        // The descriptor it is called with is ignored.
        return [this](int) {
            return std::optional<LineErrorCounts>(
                LineErrorCounts{framing.load(), parity.load(), overrun.load(), breaks.load()});
        };
    }
};

TEST_F(SerialPtyTest, LineErrorsSinceTheLastCheckAreAnErrorCondition) {
    ScriptedLineErrors errors;
    PosixSerialPorts uartPorts(errors.Counter());
    // The total at the open is the starting point: framing stands at 5 then, and only the step to
    // 6 in the loop below is reported.
    errors.framing = 5;  // counted before the open: not ours
    auto opened = uartPorts.Open(DevicePath(), LineSettings{9600, 0, 8, 1, 4096, 4096});
    ASSERT_TRUE(opened) << opened.Code();
    const auto uart = std::move(*opened);
    EXPECT_EQ(uart->LineStatus(), 0);

    const struct {
        std::atomic<long> ScriptedLineErrors::*counter;
        int bit;
    } cases[] = {
        {&ScriptedLineErrors::framing, kComStatusFramingError},
        {&ScriptedLineErrors::parity, kComStatusParityError},
        {&ScriptedLineErrors::overrun, kComStatusOverrun},
        {&ScriptedLineErrors::breaks, kComStatusBreak},
    };
    for (const auto& c : cases) {
        ++(errors.*c.counter);
        EXPECT_EQ(uart->LineStatus(), c.bit);
        EXPECT_EQ(uart->LineStatus(), 0);  // reported once
    }
    // Errors of input that is discarded go with it.
    ++errors.parity;
    EXPECT_TRUE(uart->DiscardInput());
    EXPECT_EQ(uart->LineStatus(), 0);
}

TEST_F(SerialPtyTest, AQuietPseudoTerminalCountsNoLineErrors) {
    EXPECT_EQ(DriverLineErrorCounts(-1), std::nullopt);
    link.OpenPort();
    // With PARMRK set, termios puts these two bytes in front of a damaged one. Here they are plain
    // data and must arrive as they are, without an error.
    peer.Send({0xFF, 0x00});
    EXPECT_EQ(Read(2), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(Port().LineStatus(), 0);
}

// A sensor at another bit rate: its bytes arrive garbled with framing errors. The
// exchange reports the time-out that points at the COM settings, not a wrong frame.
TEST_F(SerialPtyTest, ASensorAtAnotherBitRateGivesTheTimeOutText) {
    ScriptedLineErrors errors;
    PosixSerialPorts uart(errors.Counter());
    Link uartLink(uart, clock, status, events);
    uartLink.Select(ComPortAddress(directory.string(), kPort), 0);
    uartLink.OpenPort();
    ASSERT_EQ(uartLink.OpenError(), 0);
    std::thread sensor([&] {
        // Answers only a complete request of 8 bytes. If it does not come within 2 s the thread
        // ends without a reply, so the join cannot hang.
        if (peer.Receive(8, 2.0).size() != 8) return;
        // Counted before the bytes are sent, so the errors are already there when the link looks
        // at the reply.
        errors.framing += 4;
        peer.Send({0xF0, 0x0F, 0xFE, 0x80, 0x00, 0xF8, 0x78, 0xE0});
    });
    // Blocks in this thread for the whole exchange, which is why the sensor needs one of its own.
    uartLink.Identify();
    sensor.join();
    EXPECT_EQ(status.text, std::string(frame_texts::kNoHeaderData) + "\n\n");
}

}  // namespace
}  // namespace vantrel
