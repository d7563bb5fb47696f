#include "simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <utility>
#include <vector>

namespace vantrel::sim {
namespace {

using std::chrono::milliseconds;
using Duration = std::chrono::steady_clock::duration;

constexpr long kDownloadBaud = 115200;
constexpr long kFallbackBaud = 9600;
constexpr double kBitsPerByte = 10.0;
constexpr std::uint8_t kXoff = 0x13;
// How often the line settings are looked at while the boot loader cares about them.
constexpr milliseconds kLineCheckPeriod{10};

std::string Hex(unsigned value, int width) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%0*X", width, value);
    return text.data();
}

// With the bit rate the tool has set, so that tests see at which rate each request came.
std::string Describe(unsigned number, const Request& request, long baud) {
    return "frame " + std::to_string(number) + " cmd=" + Hex(request.command, 2) +
           " param=" + Hex(request.parameter, 4) +
           " len=" + std::to_string(request.declaredLength) + " baud=" + std::to_string(baud);
}

// Rounded up, so that a deadline never falls before the byte is due.
Duration ByteTime(long baud) {
    return std::chrono::ceil<Duration>(
        std::chrono::duration<double>(kBitsPerByte / static_cast<double>(baud)));
}

long PacingBaud(const PtyPort& port) {
    const long baud = port.Line().baud;
    return baud > 0 ? baud : kFallbackBaud;
}

}  // namespace

Simulator::Simulator(const Options& options, PtyPort& port, Eeprom& eeprom, std::FILE* log)
    : options_(options),
      port_(port),
      log_(log),
      controlUnit_(options.identification, eeprom),
      plan_(options.faults),
      capture_(options.bootInputFile, options.imageFile) {}

void Simulator::Log(const std::string& line) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

bool Simulator::SeesGarbage() const {
    if (!options_.pace || options_.sensorBaud == 0) return false;
    return port_.Line().baud != options_.sensorBaud;
}

void Simulator::Receive(std::span<const std::uint8_t> bytes, SteadyTime now) {
    if (!options_.pace) {
        OnInput(bytes, now);
        return;
    }
    const SteadyTime start = std::max(now, inboundFreeAt_);
    const Duration byteTime = ByteTime(PacingBaud(port_));
    inboundFreeAt_ = start + byteTime * static_cast<long>(bytes.size());
    incoming_.push_back(Incoming{{bytes.begin(), bytes.end()}, start, byteTime});
}

void Simulator::DeliverArrived(SteadyTime now) {
    while (!incoming_.empty()) {
        Incoming& head = incoming_.front();
        const auto crossed = static_cast<std::size_t>(
            std::max<Duration::rep>(0, (now - head.startsAt) / head.byteTime));
        const std::size_t due = std::min(head.bytes.size(), crossed);
        if (due > head.delivered) {
            // Copied out: the head may be gone by the time OnInput returns.
            const std::vector<std::uint8_t> arrived(
                head.bytes.begin() + static_cast<std::ptrdiff_t>(head.delivered),
                head.bytes.begin() + static_cast<std::ptrdiff_t>(due));
            head.delivered = due;
            const bool whole = due == head.bytes.size();
            if (whole) incoming_.pop_front();
            OnInput(arrived, now);
            if (!whole) return;
        } else {
            if (head.delivered < head.bytes.size()) return;
            incoming_.pop_front();
        }
    }
}

void Simulator::OnInput(std::span<const std::uint8_t> bytes, SteadyTime now) {
    lastInput_ = now;
    switch (role_) {
        case Role::kControlUnit:
            if (SeesGarbage()) {
                Log("garbage: " + std::to_string(bytes.size()) + " bytes at a foreign bit rate");
                return;
            }
            reader_.Feed(bytes);
            ServeRequests(now);
            return;
        case Role::kBootWaiting:
            Log("ignored " + std::to_string(bytes.size()) + " bytes while restarting");
            return;
        case Role::kBootLoader:
            TakeBootBytes(bytes);
            return;
    }
}

void Simulator::ServeRequests(SteadyTime now) {
    const std::size_t skippedBefore = reader_.SkippedBytes();
    while (role_ == Role::kControlUnit) {
        const auto request = reader_.Next();
        if (!request) break;
        const unsigned number = ++frameCount_;
        auto outcome = controlUnit_.Handle(*request);
        Log(Describe(number, *request, port_.Line().baud) +
            (outcome.note.empty() ? std::string() : " refused: " + outcome.note));
        const auto active = plan_.ForFrame(number);
        const bool handReset =
            outcome.restart && HasFault(plan_.ForRecord(restartCount_ + 1), FaultKind::kLatePrompt);
        if (handReset) {
            Log("restart unanswered: the sensor is reset by hand");
        } else {
            Queue(
                ShapeReply(std::move(outcome.reply), active, milliseconds(options_.splitPauseMs)));
        }
        if (outcome.restart && !HasFault(active, FaultKind::kSilence) &&
            !HasFault(active, FaultKind::kHangup)) {
            Log("restart: boot loader waits for the download set-up");
            role_ = Role::kBootWaiting;
            handReset_ = handReset;
            bootDeadline_ = now + milliseconds(options_.bootWaitMs);
            reader_.DropPartial();
        }
    }
    if (reader_.SkippedBytes() != skippedBefore) {
        Log("skipped " + std::to_string(reader_.SkippedBytes() - skippedBefore) + " bytes");
    }
}

void Simulator::StepBootLoader(SteadyTime now) {
    if (role_ == Role::kBootWaiting) {
        const LineState line = port_.Line();
        if (line.baud == kDownloadBaud && line.xonXoff) {
            StartBootLoader();
        } else if (!handReset_ && now >= bootDeadline_) {
            Log("no download set-up: application started");
            role_ = Role::kControlUnit;
        }
        return;
    }
    if (role_ != Role::kBootLoader) return;
    if (!port_.Line().xonXoff) {
        // The tool has gone back to frames: behave as after a reset by hand.
        Log("download set-up left: application started");
        role_ = Role::kControlUnit;
        records_.Clear();
        return;
    }
    while (auto record = records_.Next()) AnswerRecord(*record);
    if (records_.HasPending() && now - lastInput_ >= milliseconds(options_.recordGapMs)) {
        AnswerRecord(*records_.TakePending());
    }
}

void Simulator::StartBootLoader() {
    role_ = Role::kBootLoader;
    records_.Clear();
    heldAnswer_.clear();
    capture_.Begin();
    ++restartCount_;
    const auto active = plan_.ForRecord(restartCount_);
    if (HasFault(active, FaultKind::kErrorBeforePrompt)) {
        Log("boot loader: error text before the prompt");
        QueueText("\r\nFlash Error\r\n");
    }
    if (HasFault(active, FaultKind::kNoPrompt)) {
        Log("boot loader: prompt withheld");
        return;
    }
    Segment prompt{{kBootPrompt.begin(), kBootPrompt.end()}, {}, false};
    for (const auto& fault : active) {
        if (fault.kind == FaultKind::kLatePrompt) prompt.pauseBefore = milliseconds(fault.valueMs);
    }
    Log("boot loader: prompt after " + std::to_string(prompt.pauseBefore.count()) + " ms");
    Queue({std::move(prompt)});
}

void Simulator::TakeBootBytes(std::span<const std::uint8_t> bytes) {
    capture_.Received(bytes);
    records_.Feed(bytes);
}

void Simulator::AnswerRecord(const std::string& record) {
    const unsigned number = ++recordCount_;
    const auto active = plan_.ForRecord(number);
    RecordAnswer answer = sim::AnswerRecord(record);
    Log("record " + std::to_string(number) + " " + record.substr(0, 2) +
        " len=" + std::to_string(record.size()) +
        (answer.text.find("Error") != std::string::npos ? " rejected" : ""));
    if (!heldAnswer_.empty()) QueueText(std::exchange(heldAnswer_, {}));
    if (HasFault(active, FaultKind::kRecordHangup)) {
        Queue({Segment{{}, {}, true}});
        return;
    }
    if (HasFault(active, FaultKind::kRecordSilence)) return;
    if (HasFault(active, FaultKind::kRecordError)) {
        answer = {"\r\nRecord Error\r\n", false};
    } else {
        capture_.Accepted(ParseRecord(record));
    }
    if (HasFault(active, FaultKind::kLateAnswer)) {
        Log("answer held until the next record");
        heldAnswer_ = answer.text;
    } else {
        QueueText(answer.text);
    }
    if (HasFault(active, FaultKind::kXoff)) {
        Log("xoff: the tool's output stalls");
        Queue({Segment{{kXoff}, {}, false}});
    }
    if (answer.startsApplication) {
        capture_.WriteImage();
        Log("application started");
        role_ = Role::kControlUnit;
        records_.Clear();
    }
}

void Simulator::DropIdlePartialFrame(SteadyTime now) {
    if (role_ != Role::kControlUnit || !reader_.HasPartial()) return;
    if (now - lastInput_ < milliseconds(options_.frameIdleMs)) return;
    Log("dropped an unfinished request");
    reader_.DropPartial();
}

void Simulator::Queue(std::vector<Segment> segments) {
    for (auto& segment : segments) outgoing_.push_back(Outgoing{std::move(segment)});
}

void Simulator::QueueText(std::string_view text) {
    Queue({Segment{{text.begin(), text.end()}, {}, false}});
}

bool Simulator::PumpOutput(SteadyTime now) {
    while (!outgoing_.empty()) {
        Outgoing& head = outgoing_.front();
        if (!head.started) {
            head.started = true;
            head.startAt = now + head.segment.pauseBefore;
            if (options_.pace) head.baud = PacingBaud(port_);
        }
        if (now < head.startAt) return true;
        const auto& bytes = head.segment.bytes;
        std::size_t due = bytes.size();
        if (head.baud > 0) {
            // A byte goes to the tool once it has wholly crossed the line.
            const auto crossed = (now - head.startAt) / ByteTime(head.baud);
            due = std::min(due, static_cast<std::size_t>(crossed));
        }
        if (due > head.sent) {
            const ssize_t written =
                write(port_.MasterFd(), bytes.data() + head.sent, due - head.sent);
            if (written < 0) {
                writeBlocked_ = errno == EAGAIN;
                if (errno == EAGAIN || errno == EINTR) return true;
                Log("write failed; the line is gone");
                return false;
            }
            writeBlocked_ = false;
            head.sent += static_cast<std::size_t>(written);
        }
        if (head.sent < bytes.size()) return true;
        if (head.segment.hangupAfter) {
            Log("hangup");
            port_.Close();
            return false;
        }
        outgoing_.pop_front();
    }
    return true;
}

std::optional<Simulator::SteadyTime> Simulator::NextDeadline(SteadyTime now) const {
    std::optional<SteadyTime> deadline;
    auto consider = [&deadline](SteadyTime at) {
        if (!deadline || at < *deadline) deadline = at;
    };
    if (!outgoing_.empty() && !writeBlocked_) {
        const Outgoing& head = outgoing_.front();
        if (!head.started || head.baud == 0) {
            consider(head.started ? std::max(head.startAt, now) : now);
        } else {
            const auto nextDue = ByteTime(head.baud) * static_cast<long>(head.sent + 1);
            consider(std::max(head.startAt + nextDue, now));
        }
    }
    if (!incoming_.empty()) {
        const Incoming& head = incoming_.front();
        consider(
            std::max(head.startsAt + head.byteTime * static_cast<long>(head.delivered + 1), now));
    }
    if (role_ == Role::kControlUnit && reader_.HasPartial()) {
        consider(lastInput_ + milliseconds(options_.frameIdleMs));
    }
    if (role_ != Role::kControlUnit) consider(now + kLineCheckPeriod);
    if (role_ == Role::kBootLoader && records_.HasPending()) {
        consider(lastInput_ + milliseconds(options_.recordGapMs));
    }
    return deadline;
}

int Simulator::Run(const sigset_t& waitMask) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        const auto deadline = NextDeadline(now);
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (deadline) {
            const auto wait = std::max(Duration::zero(), *deadline - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        pollfd master{port_.MasterFd(), POLLIN, 0};
        if (writeBlocked_) master.events |= POLLOUT;
        const int ready = ppoll(&master, 1, timeoutPointer, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) return 0;  // a stop signal
            Log("poll failed");
            return 1;
        }
        now = std::chrono::steady_clock::now();
        // The tool may have left the download set-up just before it wrote: look first.
        StepBootLoader(now);
        if ((master.revents & POLLIN) != 0) {
            const ssize_t count = read(port_.MasterFd(), buffer.data(), buffer.size());
            if (count > 0) {
                Receive(std::span(buffer.data(), static_cast<std::size_t>(count)), now);
            }
        }
        DeliverArrived(now);
        StepBootLoader(now);
        DropIdlePartialFrame(now);
        if (!PumpOutput(now)) return 0;
    }
}

}  // namespace vantrel::sim
