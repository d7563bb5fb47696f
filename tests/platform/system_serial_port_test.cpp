// The port's own logic over a scripted device: queueing, the reads and their time-outs, line
// errors and a vanished device, on a clock that moves only when the port waits.

#include "platform/system_serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using TimePoint = WaitClock::TimePoint;

// Tests the port's queueing, waiting and error handling without a terminal. The port owns a
// ScriptedDevice, whose state lives in a ScriptedLine that the test keeps and changes: scheduled
// bytes become due, move into the driver's buffer and are then received, while sent bytes end up
// on the wire. The clock moves only when the device or the port waits, or when a test sets it, so
// elapsed times can be compared exactly. The line must outlive the port, since port and device
// keep references into it.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes the length from the count, so zero bytes inside the text are kept. The count must not be
// negative.
std::string TextOf(const std::uint8_t* bytes, int count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

class ManualWaitClock final : public WaitClock {
public:
    TimePoint Now() override { return now; }
    // Sleeping jumps straight to the deadline. One that has already passed leaves the time alone,
    // so the clock never runs backwards here.
    void SleepUntil(TimePoint deadline) override { now = std::max(now, deadline); }
    TimePoint now{std::chrono::seconds(1000)};
};

// The far end and the driver, as a test scripts them. The port owns the device; the line
// outlives it.
struct ScriptedLine {
    ManualWaitClock clock;
    std::map<TimePoint, Bytes> arrivals;  // bytes that arrive at a time
    Bytes arrived;                        // in the driver, not yet received
    std::size_t receiveChunk = 1000;      // most bytes one Receive gives
    std::size_t sendRoom = 1000;          // bytes the driver takes per Send
    Bytes wire;                           // what the driver sent
    int lineErrors = 0;                   // bits for the next TakeLineErrors
    std::optional<TimePoint> goneAt;
    bool closed = false;

    void ArriveAfter(std::chrono::milliseconds delay, std::string_view text) {
        const Bytes bytes = BytesOf(text);
        // Bytes scheduled for the same moment share one slot and keep the order of the calls.
        Bytes& slot = arrivals[clock.now + delay];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }
    bool Gone() const { return goneAt && clock.now >= *goneAt; }
    void Deliver() {
        // The map is sorted by time, so entries that are due, or overdue after a jump of the
        // clock, are handed over in order of arrival.
        while (!arrivals.empty() && arrivals.begin()->first <= clock.now) {
            const Bytes& bytes = arrivals.begin()->second;
            arrived.insert(arrived.end(), bytes.begin(), bytes.end());
            arrivals.erase(arrivals.begin());
        }
    }
    // The next moment something happens, at most until.
    TimePoint NextEventBy(TimePoint until) const {
        // Call Deliver first: an entry already due would give a time before now and turn the clock
        // back.
        if (!arrivals.empty()) until = std::min(until, arrivals.begin()->first);
        // A device that is already gone is no coming event, so its past time is left out.
        if (goneAt && *goneAt > clock.now) until = std::min(until, *goneAt);
        return until;
    }
};

class ScriptedDevice final : public SerialDevice {
public:
    explicit ScriptedDevice(ScriptedLine& line) : line_(line) {}
    // Lets a test see that the port has released its device.
    ~ScriptedDevice() override { line_.closed = true; }
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    std::optional<std::size_t> Send(std::span<const std::uint8_t> queued) override {
        // A vanished device gives no value at all, while a stalled one takes 0 bytes; the port has
        // to tell these apart.
        if (line_.Gone()) return std::nullopt;
        const std::size_t n = std::min(queued.size(), line_.sendRoom);
        line_.wire.insert(line_.wire.end(), queued.begin(), queued.begin() + static_cast<long>(n));
        return n;
    }
    std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override {
        if (line_.Gone()) return std::nullopt;
        line_.Deliver();
        // The smallest of the port's room, the bytes present and the scripted piece size. The rest
        // stays in the driver for the next call.
        const std::size_t n = std::min({into.size(), line_.arrived.size(), line_.receiveChunk});
        std::copy_n(line_.arrived.begin(), n, into.begin());
        line_.arrived.erase(line_.arrived.begin(), line_.arrived.begin() + static_cast<long>(n));
        return n;
    }
    DeviceWake Await(bool input, bool, std::chrono::nanoseconds bound) override {
        ++awaits;
        line_.Deliver();
        // Input that is wanted and already present ends the wait without any time passing.
        // Otherwise the clock jumps to the next event or to the bound: with 2 s allowed and a byte
        // due in 0.5 s, it moves by 0.5 s. The wish to wait for output room is ignored.
        if (!(input && !line_.arrived.empty())) {
            line_.clock.now = line_.NextEventBy(line_.clock.now + bound);
            line_.Deliver();
        }
        // Checked before the input, so a vanished device is reported even if bytes are left in the
        // driver.
        if (line_.Gone()) return DeviceWake::kGone;
        return input && !line_.arrived.empty() ? DeviceWake::kInput : DeviceWake::kOther;
    }
    std::optional<DeviceQueues> Queues() override {
        if (line_.Gone()) return std::nullopt;
        line_.Deliver();
        // The driver never holds output here, because Send puts it straight on the wire. What
        // OutputWaiting reports is therefore the port's own queue.
        return DeviceQueues{line_.arrived.size(), 0};
    }
    // Hands over the bits and clears them in one step, so each error is taken once.
    int TakeLineErrors() override { return std::exchange(line_.lineErrors, 0); }
    bool SetHardwareFlowControl(bool) override { return true; }
    bool SetSoftwareFlowControl(bool) override { return true; }
    bool DiscardInput() override {
        // Bytes that are due by now are dropped too; those scheduled for later still arrive.
        line_.Deliver();
        line_.arrived.clear();
        return true;
    }
    bool DiscardOutput() override { return true; }
    InputSignal Signal() override { return {InputSignal::Kind::kDescriptor, 7}; }

    int awaits = 0;

private:
    ScriptedLine& line_;
};

class SystemSerialPortTest : public ::testing::Test {
protected:
    SystemSerialPortTest() {
        auto owned = std::make_unique<ScriptedDevice>(line);
        // Kept so that tests can count the waits after ownership has moved to the port. It dangles
        // once the port has closed and destroyed the device.
        device = owned.get();
        port = std::make_unique<SystemSerialPort>(std::move(owned), kOutputLimit, line.clock);
        port->SetTimeout(2.0);
    }

    double Elapsed(TimePoint since) const {
        return std::chrono::duration<double>(line.clock.now - since).count();
    }

    static constexpr std::size_t kOutputLimit = 16;
    // Declared before the port and so destroyed after it: the device's destructor still writes to
    // the line.
    ScriptedLine line;
    ScriptedDevice* device = nullptr;
    std::unique_ptr<SystemSerialPort> port;
};

TEST_F(SystemSerialPortTest, ReadUntilEndsAtTheTerminatorTheCountOrTheTimeOut) {
    const struct {
        const char* name;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> arrivals;
        int count;
        std::string read;
        int left;        // InputWaiting afterwards
        double seconds;  // the time the read took
    } cases[] = {
        {"terminator", {{0ms, std::string("ok\0next", 7)}}, 7, "ok", 4, 0.0},
        {"terminator first", {{0ms, std::string("\0ab", 3)}}, 3, "", 2, 0.0},
        {"count before the terminator", {{0ms, std::string("abcdef\0", 7)}}, 3, "abc", 4, 0.0},
        {"terminator in a later piece",
         {{0ms, "o"}, {500ms, std::string("k\0x", 3)}},
         8,
         "ok",
         1,
         0.5},
        {"time-out", {{0ms, "ab"}}, 8, "ab", 0, 2.0},
        {"terminator after the time-out",
         {{0ms, "ab"}, {2500ms, std::string("c\0", 2)}},
         8,
         "ab",
         0,
         2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left unread; clearing the schedule then drops bytes that
        // were not due yet.
        ASSERT_TRUE(port->DiscardInput());
        line.arrivals.clear();
        for (const auto& [delay, text] : c.arrivals) line.ArriveAfter(delay, text);
        std::uint8_t buffer[16] = {};
        const TimePoint start = line.clock.now;
        const int got = port->ReadUntil(buffer, c.count, 0);
        EXPECT_EQ(TextOf(buffer, got), c.read);
        EXPECT_DOUBLE_EQ(Elapsed(start), c.seconds);
        // In the last case the read ends at 2.0 s and the rest is due at 2.5 s, so nothing is
        // waiting.
        EXPECT_EQ(port->InputWaiting(), c.left);
    }
}

// The driver hands over a byte or two at a time; the read gathers them up to its count.
TEST_F(SystemSerialPortTest, ReadGathersPartialPiecesUntilTheCountOrTheTimeOut) {
    // "abc" comes as "ab" and "c". The fourth byte is the 'd' due at 0.3 s, which ends the read
    // there and leaves 'e' for the next one.
    line.receiveChunk = 2;
    line.ArriveAfter(0ms, "abc");
    line.ArriveAfter(300ms, "de");
    std::uint8_t buffer[8] = {};
    TimePoint start = line.clock.now;
    EXPECT_EQ(TextOf(buffer, port->Read(buffer, 4)), "abcd");
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.3);

    ASSERT_TRUE(port->SetTimeout(0.25));
    start = line.clock.now;
    EXPECT_EQ(TextOf(buffer, port->Read(buffer, 4)), "e");
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.25);
    // A negative time-out is refused.
    EXPECT_FALSE(port->SetTimeout(-1.0));
}

TEST_F(SystemSerialPortTest, AFullQueueTakesWhatFitsWithinTheTimeOutAndDrainsInOrder) {
    line.sendRoom = 0;  // the line is stalled
    const Bytes first = BytesOf("0123456789abcdefXYZ");
    TimePoint start = line.clock.now;
    // Of the 19 bytes 16 fit. The stalled driver makes no room, so the call waits the full 2 s and
    // reports 16.
    EXPECT_EQ(port->Write(first.data(), static_cast<int>(first.size())),
              static_cast<int>(kOutputLimit));
    EXPECT_DOUBLE_EQ(Elapsed(start), 2.0);
    EXPECT_EQ(port->OutputWaiting(), static_cast<int>(kOutputLimit));

    // Each call pushes what the driver takes now.
    line.sendRoom = 5;
    const Bytes second = BytesOf("XY");
    EXPECT_EQ(port->Write(second.data(), 2), 2);
    // Three sends of five bytes have gone out during the write. Of the 18 bytes, 'f', 'X' and 'Y'
    // are still queued, and the OutputWaiting call below pushes them before it counts.
    EXPECT_EQ(std::string(line.wire.begin(), line.wire.end()), "0123456789abcde");
    EXPECT_EQ(port->OutputWaiting(), 0);
    EXPECT_EQ(std::string(line.wire.begin(), line.wire.end()), "0123456789abcdefXY");

    line.sendRoom = 0;
    EXPECT_EQ(port->Write(first.data(), 4), 4);
    // The driver takes nothing now, so the queue can only become empty by being discarded.
    EXPECT_TRUE(port->DiscardOutput());
    EXPECT_EQ(port->OutputWaiting(), 0);
}

TEST_F(SystemSerialPortTest, LineErrorsAreReportedOnceAndGoWithDiscardedInput) {
    EXPECT_EQ(port->LineStatus(), 0);
    line.lineErrors = kComStatusFramingError | kComStatusBreak;
    EXPECT_EQ(port->LineStatus(), kComStatusFramingError | kComStatusBreak);
    EXPECT_EQ(port->LineStatus(), 0);

    line.lineErrors = kComStatusParityError;
    // The error belongs to input that is being thrown away, so it must not show up in the next
    // status.
    EXPECT_TRUE(port->DiscardInput());
    EXPECT_EQ(port->LineStatus(), 0);
}

TEST_F(SystemSerialPortTest, AVanishedDeviceFailsEveryCallAtOnceAndStaysGone) {
    line.ArriveAfter(0ms, "ab");
    line.goneAt = line.clock.now + 100ms;
    port->WaitForInput(0.0);  // takes "ab" ahead
    std::uint8_t buffer[8] = {};
    const TimePoint start = line.clock.now;
    // The read already has "ab" and waits for more until the device vanishes at 0.1 s. It returns
    // those two bytes then, without an error and without waiting out the 2 s.
    EXPECT_EQ(TextOf(buffer, port->Read(buffer, 8)), "ab");
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.1);

    EXPECT_EQ(port->LineStatus(), kComStatusDeviceGone);
    EXPECT_EQ(port->InputWaiting(), kUnknownIoError);
    EXPECT_EQ(port->OutputWaiting(), kUnknownIoError);
    EXPECT_EQ(port->Write(buffer, 2), kUnknownIoError);
    EXPECT_EQ(port->ReadUntil(buffer, 8, 0), 0);
    EXPECT_EQ(port->ArmInputSignal().kind, InputSignal::Kind::kNever);
    const int awaits = device->awaits;
    // The port must sleep on the clock itself: a wait that returned at once would make a caller's
    // loop spin on a dead device.
    port->WaitForInput(5.0);  // the time passes without asking the device
    EXPECT_EQ(device->awaits, awaits);
    // The 0.1 s of the read plus the 5 s of this wait; the calls in between took no time.
    EXPECT_DOUBLE_EQ(Elapsed(start), 5.1);
}

// A wait is for bytes the caller has not been told of. Bytes it counted do not end the
// wait; bytes that came between its look and its wait end it at once, and only once.
TEST_F(SystemSerialPortTest, AWaitEndsForInputTheCallerHasNotBeenToldOf) {
    line.ArriveAfter(0ms, "abc");
    line.ArriveAfter(400ms, "d");
    // Asking for the count tells the caller of "abc", so only the 'd' at 0.4 s can end the wait
    // below.
    EXPECT_EQ(port->InputWaiting(), 3);
    TimePoint start = line.clock.now;
    port->WaitForInput(5.0);
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.4);

    line.ArriveAfter(100ms, "e");
    EXPECT_EQ(port->InputWaiting(), 4);
    line.clock.now += 100ms;  // "e" comes after the look
    start = line.clock.now;
    // Arming reports the untold 'e' once and thereby counts it as told. The second call therefore
    // gives the descriptor, and the wait after it lasts its full 5 s.
    EXPECT_EQ(port->ArmInputSignal().kind, InputSignal::Kind::kUntoldInput);
    EXPECT_EQ(port->ArmInputSignal().kind, InputSignal::Kind::kDescriptor);
    port->WaitForInput(5.0);
    EXPECT_DOUBLE_EQ(Elapsed(start), 5.0);

    // Bytes read are no longer told of: what came behind them is new.
    std::uint8_t buffer[8] = {};
    // Five bytes were told of and two are read, so three remain known. The 'f' behind them is a
    // fourth, unknown one and ends the next wait at once.
    EXPECT_EQ(TextOf(buffer, port->Read(buffer, 2)), "ab");
    line.ArriveAfter(0ms, "f");
    start = line.clock.now;
    port->WaitForInput(5.0);
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.0);
    EXPECT_TRUE(port->DiscardInput());
    EXPECT_EQ(port->InputWaiting(), 0);
}

TEST_F(SystemSerialPortTest, AClosedPortRefusesEverythingAndItsWaitsPassTheTime) {
    EXPECT_TRUE(port->Close());
    // Closing destroys the device immediately and does not leave it until the port itself goes.
    EXPECT_TRUE(line.closed);
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(port->Close());
    EXPECT_FALSE(port->SetTimeout(1.0));
    EXPECT_FALSE(port->SetHardwareFlowControl(true));
    EXPECT_FALSE(port->SetSoftwareFlowControl(true));
    EXPECT_FALSE(port->DiscardInput());
    EXPECT_FALSE(port->DiscardOutput());
    EXPECT_EQ(port->Write(buffer, 4), kPortNotOpen);
    EXPECT_EQ(port->Read(buffer, 4), kPortNotOpen);
    EXPECT_EQ(port->ReadUntil(buffer, 4, 0), kPortNotOpen);
    EXPECT_EQ(port->InputWaiting(), kPortNotOpen);
    EXPECT_EQ(port->OutputWaiting(), kPortNotOpen);
    EXPECT_EQ(port->LineStatus(), kComStatusPortNotOpen);
    EXPECT_EQ(port->ArmInputSignal().kind, InputSignal::Kind::kNever);
    const TimePoint start = line.clock.now;
    // A wait on a closed port still lasts its time, so a loop around it does not spin.
    port->WaitForInput(0.5);
    EXPECT_DOUBLE_EQ(Elapsed(start), 0.5);
}

TEST(SystemSerialPortsTest, LineSettingsOutsideWhatEveryBackEndSetsAreRefused) {
    // The settings are bit rate, parity (0 none, 1 odd, 2 even), data bits, stop bits and the two
    // queue sizes. Each refused case has one value out of range, so a failure names the check that
    // is missing.
    const struct {
        const char* name;
        LineSettings line;
        bool supported;
    } cases[] = {
        {"9600 8N1", {9600, 0, 8, 1, 512, 512}, true},
        {"230400 7E2", {230400, 2, 7, 2, 512, 512}, true},
        {"300 5O1", {300, 1, 5, 1, 512, 512}, true},
        {"odd bit rate", {14400, 0, 8, 1, 512, 512}, false},
        {"4 data bits", {9600, 0, 4, 1, 512, 512}, false},
        {"9 data bits", {9600, 0, 9, 1, 512, 512}, false},
        {"parity 3", {9600, 3, 8, 1, 512, 512}, false},
        {"1.5 stop bits as 3", {9600, 0, 8, 3, 512, 512}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSupportedLine(c.line), c.supported) << c.name;
    }
}

}  // namespace
}  // namespace vantrel
