/*
 * Joins the tool's serial port to a simulated sensor under virtual time, with no real waiting.
 * What the tool writes goes to the model at once, or into held_ while the sensor has stopped it;
 * what the model sends lands in input_ until the tool reads it. Time moves only in AdvanceBy,
 * which goes from one model deadline or timer to the next and lets Step do the work due there.
 * Each opened port carries a generation number, so a port from an earlier Open can no longer act
 * on the line.
 */
#include "virtual_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace vantrel::campaign {
namespace {

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// A port opened on the line; once the line is cut or the port reopened, it is gone.
class VirtualPort final : public SerialPort {
public:
    VirtualPort(VirtualLine& line, unsigned generation) : line_(line), generation_(generation) {}
    ~VirtualPort() override { Close(); }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    bool Close() override {
        // A second close returns false and leaves the line alone, so the destructor may follow an
        // explicit Close.
        if (closed_) return false;
        closed_ = true;
        line_.Close(generation_);
        return true;
    }
    bool SetTimeout(double seconds) override {
        if (closed_) return false;
        ioTimeout_ = seconds;
        return true;
    }
    // Accepted on an open port but without effect on the line.
    bool SetHardwareFlowControl(bool) override { return !closed_; }
    bool SetSoftwareFlowControl(bool on) override {
        if (closed_) return false;
        line_.SetSoftwareFlowControl(generation_, on);
        return true;
    }
    bool DiscardInput() override {
        if (closed_) return false;
        line_.FlushInput(generation_);
        return true;
    }
    bool DiscardOutput() override {
        if (closed_) return false;
        line_.FlushOutput(generation_);
        return true;
    }
    int Write(const std::uint8_t* bytes, int count) override {
        if (closed_) return kPortNotOpen;
        return line_.Write(generation_, bytes, count);
    }
    int Read(std::uint8_t* buffer, int count) override {
        if (closed_) return kPortNotOpen;
        // The -1 stands for no termination byte, as a real one lies between 0 and 255.
        return line_.Read(generation_, buffer, count, -1, ioTimeout_);
    }
    int ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) override {
        if (closed_) return kPortNotOpen;
        return line_.Read(generation_, buffer, count, terminator, ioTimeout_);
    }
    int InputWaiting() override {
        if (closed_) return kPortNotOpen;
        return line_.InputLength(generation_);
    }
    int OutputWaiting() override {
        if (closed_) return kPortNotOpen;
        return line_.OutputLength(generation_);
    }
    int LineStatus() override {
        if (closed_) return kComStatusPortNotOpen;
        return line_.Gone(generation_) ? kComStatusDeviceGone : 0;
    }
    // Not tied to closed_: virtual time passes on a closed port too, so a loop that waits on it
    // still reaches its end.
    void WaitForInput(double maxSeconds) override { line_.WaitForInput(maxSeconds); }

private:
    VirtualLine& line_;
    unsigned generation_;
    double ioTimeout_ = 2.0;
    bool closed_ = false;
};

}  // namespace

VirtualLine::VirtualLine(sim::Options options, const sim::SensorState* state)
    : options_(std::move(options)),
      eeprom_(options_.pageCount, std::string()),
      model_(options_, *this, eeprom_, nullptr) {
    if (state != nullptr) model_.Restore(*state);
}

VirtualLine::Time VirtualLine::ModelTime() const {
    // nowNs_ counts from the clock's epoch, so 1500000000 is the time point 1.5 seconds after it.
    // Nanoseconds() is the way back.
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::nanoseconds(nowNs_)));
}

std::int64_t VirtualLine::Nanoseconds(Time time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

OpenedPort VirtualLine::Open(const std::string&, const LineSettings& line) {
    if (cut_) return OpenFailure(kCannotOpenPort);
    // Makes every earlier port stale. The buffers and flow control start afresh, while the model
    // keeps its state, as a sensor does when only the tool reopens its port.
    ++generation_;
    portOpen_ = true;
    baud_ = line.baudRate;
    xonXoff_ = false;
    input_.clear();
    held_.clear();
    stopped_ = false;
    return std::make_unique<VirtualPort>(*this, generation_);
}

long VirtualLine::Send(std::span<const std::uint8_t> bytes) {
    // Into a pulled cable or a closed port the bytes are lost.
    if (cut_ || !portOpen_) return static_cast<long>(bytes.size());
    for (std::uint8_t byte : bytes) {
        // The two control bytes are taken out of the stream only while software flow control is
        // on; otherwise they are data and reach the tool.
        if (xonXoff_ && byte == kXoff) {
            stopped_ = true;
        } else if (xonXoff_ && byte == kXon) {
            stopped_ = false;
            // Hands over the held bytes in the order they were written. They are cleared only
            // afterwards, because the call reads them in place.
            TakeFromTool(held_.data(), static_cast<int>(held_.size()));
            held_.clear();
        } else {
            input_.push_back(byte);
        }
    }
    return static_cast<long>(bytes.size());
}

void VirtualLine::HangUp() {
    // The line is dead at once, but Step tells the model and clears the input later. Cut, in
    // contrast, empties both buffers right away and does not inform the model.
    hungUp_ = true;
    cut_ = true;
}

void VirtualLine::Cut() {
    cut_ = true;
    input_.clear();
    held_.clear();
}

void VirtualLine::Step() {
    // A sensor without power does nothing, yet afterStep still runs, so a watcher can go on
    // working and switch it back on.
    if (off_) {
        if (afterStep) afterStep();
        return;
    }
    const Time now = ModelTime();
    model_.Look(now);
    model_.Advance(now);
    if (hungUp_) {
        // The sensor dropped the line: what it had still queued never arrives.
        hungUp_ = false;
        model_.LineRestored();
        input_.clear();
    }
    if (afterStep) afterStep();
}

void VirtualLine::At(double seconds, std::function<void()> action) {
    // There is a single timer: a second call replaces an action that has not run yet.
    timerAt_ = EndOf(seconds);
    timer_ = std::move(action);
}

void VirtualLine::RunTimerIfDue() {
    if (!timerAt_ || *timerAt_ > nowNs_) return;
    // The timer is emptied before its action runs, so the action may set the next one with At
    // without having it wiped.
    timerAt_.reset();
    auto action = std::exchange(timer_, {});
    if (action) action();
}

// Rounded up: a wait of a fraction of a nanosecond still moves time, or a loop that waits
// for the rest of its time would never see it pass.
std::int64_t VirtualLine::EndOf(double seconds) const {
    // A wait of 0.4 ns becomes 1 ns, and a negative wait counts as zero.
    return nowNs_ + static_cast<std::int64_t>(std::ceil(std::max(seconds, 0.0) * 1e9));
}

void VirtualLine::AdvanceBy(double seconds, const std::function<bool()>& until) {
    const std::int64_t end = EndOf(seconds);
    for (;;) {
        // Asked anew each round, because a step or a timer action may change the deadline or
        // switch the sensor off.
        const auto deadline =
            off_ ? std::nullopt : model_.NextDeadline(ModelTime());
        std::optional<std::int64_t> next;
        if (deadline) next = Nanoseconds(*deadline);
        if (timerAt_ && (!next || *timerAt_ < *next)) next = timerAt_;
        if (!next) break;
        // Never backwards: a deadline of now is served now.
        const std::int64_t at = std::max(*next, nowNs_);
        // Something due exactly at the end is still served in the loop; what is due later waits
        // for the next call.
        if (at > end) break;
        nowNs_ = at;
        // The timer goes first, so that what its action changes already holds for the model's step
        // at the same instant.
        RunTimerIfDue();
        Step();
        if (until && until()) return;
    }
    nowNs_ = end;
    RunTimerIfDue();
    Step();
}

void VirtualLine::TakeFromTool(const std::uint8_t* bytes, int count) {
    // Bytes written to a sensor that is off are lost, though Write reports them as written.
    if (count <= 0 || off_) return;
    const Time now = ModelTime();
    model_.Look(now);
    model_.Receive(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)), now);
}

int VirtualLine::Write(unsigned generation, const std::uint8_t* bytes, int count) {
    if (Gone(generation)) return kUnknownIoError;
    if (count <= 0) return 0;
    // Held bytes count as written too; they show up in OutputLength until the sensor lets them go.
    if (stopped_) {
        held_.insert(held_.end(), bytes, bytes + count);
    } else {
        TakeFromTool(bytes, count);
    }
    return count;
}

int VirtualLine::Read(unsigned generation, std::uint8_t* buffer, int count, int terminationByte,
                      double ioTimeout) {
    if (count <= 0) return 0;
    const auto wanted = static_cast<std::size_t>(count);
    auto ready = [&] {
        // A lost line ends the wait early instead of using up the whole timeout; the read then
        // returns 0.
        if (Gone(generation)) return true;
        if (input_.size() >= wanted) return true;
        return terminationByte >= 0 &&
               std::find(input_.begin(), input_.end(),
                         static_cast<std::uint8_t>(terminationByte)) != input_.end();
    };
    // With enough input at hand no virtual time passes. After a timeout the bytes that did arrive
    // are returned, perhaps none.
    if (!ready()) AdvanceBy(ioTimeout, ready);
    if (Gone(generation)) return 0;
    std::size_t take = std::min(wanted, input_.size());
    bool terminated = false;
    if (terminationByte >= 0) {
        // Looks for the terminator only among the bytes that fit. With count 8 and input A, B,
        // terminator, C, the read returns 2 and leaves C; with count 2 it also returns 2, but the
        // terminator stays in the input.
        const auto end = input_.begin() + static_cast<std::ptrdiff_t>(take);
        const auto term =
            std::find(input_.begin(), end, static_cast<std::uint8_t>(terminationByte));
        if (term != end) {
            take = static_cast<std::size_t>(term - input_.begin());
            terminated = true;
        }
    }
    std::copy_n(input_.begin(), take, buffer);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(take));
    // As on the real port, the termination byte is consumed but neither stored nor counted.
    if (terminated) input_.pop_front();
    return static_cast<int>(take);
}

int VirtualLine::InputLength(unsigned generation) {
    if (Gone(generation)) return kUnknownIoError;
    return static_cast<int>(input_.size());
}

int VirtualLine::OutputLength(unsigned generation) const {
    if (Gone(generation)) return kUnknownIoError;
    // Writes reach the model without delay, so only bytes held back by the sensor are ever
    // waiting.
    return static_cast<int>(held_.size());
}

void VirtualLine::FlushInput(unsigned generation) {
    if (!Gone(generation)) input_.clear();
}

void VirtualLine::FlushOutput(unsigned generation) {
    if (!Gone(generation)) held_.clear();
}

void VirtualLine::SetSoftwareFlowControl(unsigned generation, bool on) {
    if (Gone(generation)) return;
    xonXoff_ = on;
    // With flow control off, the byte that would resume sending is no longer recognised, so the
    // held bytes are released here or they would stay stuck.
    if (!xonXoff_ && stopped_) {
        stopped_ = false;
        TakeFromTool(held_.data(), static_cast<int>(held_.size()));
        held_.clear();
    }
}

// The line keeps its last settings once the tool lets go of its end.
void VirtualLine::Close(unsigned generation) {
    // A stale port that is closed late must not shut the port opened after it.
    if (generation != generation_) return;
    portOpen_ = false;
    input_.clear();
    held_.clear();
    stopped_ = false;
}

void VirtualLine::WaitForInput(double maxSeconds) {
    // Only input beyond what is already waiting ends the wait early, so unread bytes do not. A
    // change of cut_ ends it as well.
    const std::size_t before = input_.size();
    const bool wasCut = cut_;
    AdvanceBy(maxSeconds, [&] { return input_.size() > before || cut_ != wasCut; });
}

void VirtualEventPump::Wait(SerialPort& port, double seconds, Waking waking) {
    // A deadline wait runs its full time even when input arrives; other waits end early as
    // WaitForInput does.
    if (waking == Waking::kDeadline) {
        line_.AdvanceBy(seconds);
        return;
    }
    port.WaitForInput(seconds);
}

}  // namespace vantrel::campaign
