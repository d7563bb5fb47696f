#include "platform/system_serial_port.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <utility>

namespace vantrel {
namespace {

constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr std::size_t kDefaultQueueSize = 512;
constexpr double kLongestWaitSeconds = 24.0 * 3600.0;
// A single wait of the device is cut here; the port's loop waits again.
constexpr auto kLongestDeviceWait = std::chrono::seconds(1000);
// Input taken ahead of the reader stops here; a wait then finds input waiting and returns
// at once, as it should with that much unread.
constexpr std::size_t kInputTakenAheadLimit = 65536;
constexpr std::size_t kTakeAheadChunk = 512;
constexpr std::array kBitRates{300L,   600L,   1200L,  2400L,   4800L,  9600L,
                               19200L, 38400L, 57600L, 115200L, 230400L};

class SteadyWait final : public WaitClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint deadline) override { std::this_thread::sleep_until(deadline); }
};

WaitClock::TimePoint DeadlineAfter(WaitClock& clock, double seconds) {
    // Also keeps NaN and huge values from overflowing the clock's integer ticks.
    const double bounded = seconds > 0.0 ? std::min(seconds, kLongestWaitSeconds) : 0.0;
    const auto span = std::chrono::duration<double>(bounded);
    return clock.Now() + std::chrono::duration_cast<WaitClock::TimePoint::duration>(span);
}

bool CountIsValid(const void* bytes, int count) {
    return count >= 0 && (count == 0 || bytes != nullptr);
}

}  // namespace

WaitClock& SteadyWaitClock() {
    static SteadyWait clock;
    return clock;
}

bool IsSupportedLine(const LineSettings& line) {
    return std::find(kBitRates.begin(), kBitRates.end(), line.baudRate) != kBitRates.end() &&
           line.dataBits >= 5 && line.dataBits <= 8 && line.parity >= 0 && line.parity <= 2 &&
           (line.stopBits == 1 || line.stopBits == 2);
}

SystemSerialPort::SystemSerialPort(std::unique_ptr<SerialDevice> device, std::size_t outputLimit,
                                   WaitClock& clock)
    : device_(std::move(device)),
      clock_(clock),
      timeoutSeconds_(kDefaultTimeoutSeconds),
      outputLimit_(outputLimit) {}

bool SystemSerialPort::Close() {
    if (!IsOpen()) return false;
    device_.reset();
    output_.clear();
    input_.clear();
    inputTold_ = 0;
    gone_ = false;
    return true;
}

bool SystemSerialPort::SetTimeout(double seconds) {
    if (!IsOpen() || !std::isfinite(seconds) || seconds < 0.0) return false;
    timeoutSeconds_ = seconds;
    return true;
}

bool SystemSerialPort::SetHardwareFlowControl(bool on) {
    return IsOpen() && device_->SetHardwareFlowControl(on);
}

// Turning XON/XOFF off also releases output held by an earlier XOFF.
bool SystemSerialPort::SetSoftwareFlowControl(bool on) {
    return IsOpen() && device_->SetSoftwareFlowControl(on);
}

// Line errors of the input discarded go with it.
bool SystemSerialPort::DiscardInput() {
    if (!IsOpen()) return false;
    input_.clear();
    inputTold_ = 0;
    if (!device_->DiscardInput()) return false;
    device_->TakeLineErrors();
    return true;
}

bool SystemSerialPort::DiscardOutput() {
    if (!IsOpen()) return false;
    output_.clear();
    return device_->DiscardOutput();
}

// Takes what fits in the queue, waiting for room up to the time-out.
int SystemSerialPort::Write(const std::uint8_t* bytes, int count) {
    if (!IsOpen()) return kPortNotOpen;
    if (!CountIsValid(bytes, count)) return kRs232Error;
    Push();
    if (gone_) return kUnknownIoError;
    const auto wanted = static_cast<std::size_t>(count);
    const auto deadline = DeadlineAfter(clock_, timeoutSeconds_);
    std::size_t taken = 0;
    for (;;) {
        Push();
        const std::size_t now = std::min(wanted - taken, Room());
        output_.insert(output_.end(), bytes + taken, bytes + taken + now);
        taken += now;
        if (taken == wanted || !Await(deadline, Awaited::kOutputSpace)) break;
    }
    Push();
    return gone_ ? kUnknownIoError : static_cast<int>(taken);
}

int SystemSerialPort::Read(std::uint8_t* buffer, int count) {
    if (!IsOpen()) return kPortNotOpen;
    if (!CountIsValid(buffer, count)) return kRs232Error;
    const auto wanted = static_cast<std::size_t>(count);
    const auto deadline = DeadlineAfter(clock_, timeoutSeconds_);
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t n = ReadAvailable(buffer + got, wanted - got);
        got += n;
        if (n == 0 && !Await(deadline, Awaited::kInput)) break;
    }
    return static_cast<int>(got);
}

// One byte at a time: what follows the terminator stays queued.
int SystemSerialPort::ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) {
    if (!IsOpen()) return kPortNotOpen;
    if (!CountIsValid(buffer, count)) return kRs232Error;
    const auto wanted = static_cast<std::size_t>(count);
    const auto deadline = DeadlineAfter(clock_, timeoutSeconds_);
    std::size_t consumed = 0;
    std::size_t stored = 0;
    while (consumed < wanted) {
        std::uint8_t byte = 0;
        if (ReadAvailable(&byte, 1) == 0) {
            if (!Await(deadline, Awaited::kInput)) break;
            continue;
        }
        ++consumed;
        if (byte == terminator) break;
        buffer[stored++] = byte;
    }
    return static_cast<int>(stored);
}

int SystemSerialPort::InputWaiting() {
    if (!IsOpen()) return kPortNotOpen;
    const auto queues = ServicedQueues();
    if (!queues) return kUnknownIoError;
    inputTold_ = input_.size() + queues->input;
    return static_cast<int>(inputTold_);
}

int SystemSerialPort::OutputWaiting() {
    if (!IsOpen()) return kPortNotOpen;
    const auto queues = ServicedQueues();
    if (!queues) return kUnknownIoError;
    return static_cast<int>(output_.size() + queues->output);
}

int SystemSerialPort::LineStatus() {
    if (!IsOpen()) return kComStatusPortNotOpen;
    if (!ServicedQueues()) return kComStatusDeviceGone;
    return device_->TakeLineErrors();
}

// The bytes waiting are taken ahead first, so that the wait is for more. A closed or
// vanished port has nothing to wait on: the time passes.
void SystemSerialPort::WaitForInput(double maxSeconds) {
    const auto deadline = DeadlineAfter(clock_, maxSeconds);
    if (IsOpen() && TakeUntoldInput()) return;
    if (!IsOpen() || gone_) {
        clock_.SleepUntil(deadline);
        return;
    }
    Await(deadline, Awaited::kInput);
}

InputSignal SystemSerialPort::ArmInputSignal() {
    if (!IsOpen()) return {InputSignal::Kind::kNever};
    ServicedQueues();
    if (TakeUntoldInput()) return {InputSignal::Kind::kUntoldInput};
    if (gone_) return {InputSignal::Kind::kNever};
    InputSignal signal = device_->Signal();
    signal.outputPending = !output_.empty();
    return signal;
}

void SystemSerialPort::Push() {
    if (gone_) return;
    const auto sent = device_->Send(output_);
    if (!sent) {
        gone_ = true;
        return;
    }
    const auto count = std::min(*sent, output_.size());
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(count));
}

// Pushes the queue and asks the driver how it stands, which also notes a vanished device:
// what every call that reports starts with.
std::optional<DeviceQueues> SystemSerialPort::ServicedQueues() {
    Push();
    if (gone_) return std::nullopt;
    auto queues = device_->Queues();
    if (!queues) gone_ = true;
    return queues;
}

// The bytes taken ahead first, then the device's.
std::size_t SystemSerialPort::ReadAvailable(std::uint8_t* buffer, std::size_t count) {
    const std::size_t early = std::min(count, input_.size());
    std::copy_n(input_.begin(), early, buffer);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(early));
    const std::size_t read = early + ReceiveNow(buffer + early, count - early);
    inputTold_ -= std::min(inputTold_, read);
    return read;
}

std::size_t SystemSerialPort::ReceiveNow(std::uint8_t* buffer, std::size_t count) {
    if (count == 0 || gone_) return 0;
    const auto got = device_->Receive({buffer, count});
    if (!got) gone_ = true;
    return got.value_or(0);
}

void SystemSerialPort::TakeInputAhead() {
    std::array<std::uint8_t, kTakeAheadChunk> chunk{};
    while (!gone_ && input_.size() < kInputTakenAheadLimit) {
        const std::size_t n = ReceiveNow(chunk.data(), chunk.size());
        if (n == 0) return;
        input_.insert(input_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

// Takes the waiting bytes ahead; true when some of them the caller has not been told of,
// who is told of them now.
bool SystemSerialPort::TakeUntoldInput() {
    TakeInputAhead();
    if (input_.size() <= inputTold_) return false;
    inputTold_ = input_.size();
    return true;
}

// Blocks until input is there (kInput), the queue has room for a byte (kOutputSpace), the
// device is gone or the deadline passes, pushing the queue all the while. True when the
// awaited condition holds.
bool SystemSerialPort::Await(TimePoint deadline, Awaited awaited) {
    const bool forInput = awaited == Awaited::kInput;
    for (;;) {
        Push();
        if (gone_) return false;
        if (!forInput && Room() > 0) return true;
        switch (device_->Await(forInput, !output_.empty(), TimeUntil(deadline))) {
            case DeviceWake::kInput:
                if (forInput) return true;
                break;
            case DeviceWake::kOther:
                break;
            case DeviceWake::kFailed:
                return false;
            case DeviceWake::kGone:
                gone_ = true;
                return false;
        }
        if (clock_.Now() >= deadline) {
            if (forInput) return false;
            Push();
            return !gone_ && Room() > 0;
        }
    }
}

// Not rounded to milliseconds: the download waits a fraction of one for an answer's end.
std::chrono::nanoseconds SystemSerialPort::TimeUntil(TimePoint deadline) {
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - clock_.Now());
    return std::clamp(left, std::chrono::nanoseconds::zero(),
                      std::chrono::nanoseconds(kLongestDeviceWait));
}

OpenedPort SystemSerialPorts::Open(const std::string& devicePath, const LineSettings& line) {
    if (devicePath.empty()) return OpenFailure(kInvalidPortNumber);
    if (!IsSupportedLine(line)) return OpenFailure(kRs232Error);
    auto device = OpenDevice(devicePath, line);
    if (!device) return Failure{device.Reason(), device.Code()};
    const std::size_t outputLimit = line.outputQueueSize > 0
                                        ? static_cast<std::size_t>(line.outputQueueSize)
                                        : kDefaultQueueSize;
    return std::make_unique<SystemSerialPort>(std::move(*device), outputLimit);
}

void SystemSerialPorts::WaitWithoutPort(double maxSeconds) {
    WaitClock& clock = SteadyWaitClock();
    clock.SleepUntil(DeadlineAfter(clock, maxSeconds));
}

}  // namespace vantrel
