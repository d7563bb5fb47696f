/*
 * Runs the sensor as a state machine over three roles: control unit, waiting after a restart, and
 * boot loader. Input goes from Receive, at once or paced through incoming_, to OnInput, which
 * feeds the frame reader or the record assembler according to the role. Answers become segments in
 * outgoing_, and PumpOutput sends them when due. The caller supplies the time: it calls Look
 * before taking input, Advance afterwards, and sleeps until NextDeadline or, if WaitsForLine
 * holds, until the line drains.
 */
#include "sensor_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantrel::sim {
namespace {

using std::chrono::milliseconds;
using Duration = std::chrono::steady_clock::duration;

// StepBootLoader takes this rate together with XON/XOFF as the sign that the tool has set up the
// download.
constexpr long kDownloadBaud = 115200;
constexpr long kFallbackBaud = 9600;
// At 9600 baud a byte thus takes 1/960 s, about 1.04 ms.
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
    // With a nanosecond clock, 115200 baud gives 86805.6 ns, rounded up to 86806. The rate must be
    // above zero, which PacingBaud ensures.
    return std::chrono::ceil<Duration>(
        std::chrono::duration<double>(kBitsPerByte / static_cast<double>(baud)));
}

}  // namespace

// Options, line and EEPROM are kept by reference and must outlive the model. The control unit
// works on the same EEPROM that StartApplication erases. A null log turns logging off.
SensorModel::SensorModel(const Options& options, SensorLine& line, Eeprom& eeprom,
                         std::FILE* log)
    : options_(options),
      line_(line),
      eeprom_(eeprom),
      log_(log),
      controlUnit_(options.identification, eeprom),
      plan_(options.faults),
      capture_(options.bootInputFile, options.imageFile) {}

void SensorModel::Log(const std::string& line) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

// The line reports 0 for a rate it does not know; the fallback keeps ByteTime from dividing by
// zero.
long SensorModel::PacingBaud() const {
    const long baud = line_.Line().baud;
    return baud > 0 ? baud : kFallbackBaud;
}

// A mismatch counts only with pacing on and a fixed sensor rate: with the sensor at 9600 and the
// tool at 19200, input is garbage.
bool SensorModel::SeesGarbage() const {
    if (!options_.pace || options_.sensorBaud == 0) return false;
    return line_.Line().baud != options_.sensorBaud;
}

bool SensorModel::UnitMayStart(const UnitEvent& unit) const {
    return !unitStarting || unitStarting(unit);
}

void SensorModel::UnitFinished(const UnitEvent& unit) const {
    if (unitDone) unitDone(unit);
}

// Before the input is read: a record is not cut for idleness here, since bytes that crossed
// the line meanwhile may be waiting unread.
void SensorModel::Look(Time now) {
    now_ = now;
    StepBootLoader(now, false);
}

void SensorModel::Receive(std::span<const std::uint8_t> bytes, Time now) {
    now_ = now;
    // Unpaced bytes reach the sensor within this call; paced ones wait for DeliverArrived.
    if (!options_.pace) {
        OnInput(bytes, now);
        return;
    }
    // A batch starts crossing once the one before it is through. At 9600 baud 96 bytes occupy the
    // line for 100 ms, so a batch received 20 ms after them starts at 100 ms.
    const Time start = std::max(now, inboundFreeAt_);
    const Duration byteTime = ByteTime(PacingBaud());
    inboundFreeAt_ = start + byteTime * static_cast<long>(bytes.size());
    incoming_.push_back(Incoming{{bytes.begin(), bytes.end()}, start, byteTime});
}

// The order matters: input is delivered first so that lastInput_ is current for the idle checks,
// and output is pumped last so that answers queued in this call can leave in it.
bool SensorModel::Advance(Time now) {
    now_ = now;
    DeliverArrived(now);
    StepBootLoader(now, true);
    DropIdlePartialFrame(now);
    return PumpOutput(now);
}

void SensorModel::DeliverArrived(Time now) {
    while (!incoming_.empty()) {
        Incoming& head = incoming_.front();
        // Division counts whole bytes, and the lower bound of 0 covers a batch whose start still
        // lies ahead. With 3.7 byte times gone and one byte delivered, bytes two and three are
        // handed on now.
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
            // Reached by an empty batch, which has nothing to deliver; a batch with bytes is
            // removed above when its last byte is due.
            incoming_.pop_front();
        }
    }
}

void SensorModel::OnInput(std::span<const std::uint8_t> bytes, Time now) {
    // Moved even by bytes that are then ignored, since both idle timeouts measure silence on the
    // line.
    lastInput_ = now;
    switch (role_) {
        case SensorRole::kControlUnit:
            if (SeesGarbage()) {
                Log("garbage: " + std::to_string(bytes.size()) + " bytes at a foreign bit rate");
                return;
            }
            reader_.Feed(bytes);
            ServeRequests(now);
            return;
        case SensorRole::kBootWaiting:
            Log("ignored " + std::to_string(bytes.size()) + " bytes while restarting");
            return;
        case SensorRole::kBootLoader:
            // Bytes are merely collected here; StepBootLoader cuts them into records and answers
            // them.
            TakeBootBytes(bytes);
            return;
    }
}

void SensorModel::ServeRequests(Time now) {
    const std::size_t skippedBefore = reader_.SkippedBytes();
    // The role is tested on each pass because a served request may restart the sensor, and frames
    // behind it must not be answered by the control unit.
    while (role_ == SensorRole::kControlUnit) {
        const auto request = reader_.Next();
        if (!request) break;
        ServeRequest(*request, now);
    }
    if (reader_.SkippedBytes() != skippedBefore) {
        Log("skipped " + std::to_string(reader_.SkippedBytes() - skippedBefore) + " bytes");
    }
}

void SensorModel::ServeRequest(const Request& request, Time now) {
    // The number is a proposal until the unit is admitted: a refused frame leaves frameCount_
    // alone, and the next frame gets the same number.
    const UnitEvent unit{false, frameCount_ + 1, request.command};
    if (!UnitMayStart(unit)) return;
    const unsigned number = ++frameCount_;
    const auto active = plan_.ForFrame(number);
    auto outcome = controlUnit_.Handle(request, HasFault(active, FaultKind::kSilentWrite));
    Log(Describe(number, request, line_.Line().baud) +
        (outcome.note.empty() ? std::string() : " refused: " + outcome.note));
    // The plan is asked with the number of the coming restart, not of a record. StartBootLoader
    // raises restartCount_ later, hence the + 1 here.
    const bool handReset =
        outcome.restart && HasFault(plan_.ForRecord(restartCount_ + 1), FaultKind::kLatePrompt);
    if (handReset) {
        Log("restart unanswered: the sensor is reset by hand");
    } else {
        Queue(ShapeReply(std::move(outcome.reply), active, milliseconds(options_.splitPauseMs)));
    }
    // With a silence or hang-up fault the role stays with the control unit, even though the
    // request asked for a restart.
    if (outcome.restart && !HasFault(active, FaultKind::kSilence) &&
        !HasFault(active, FaultKind::kHangup)) {
        Log("restart: boot loader waits for the download set-up");
        role_ = SensorRole::kBootWaiting;
        handReset_ = handReset;
        bootDeadline_ = now + milliseconds(options_.bootWaitMs);
        // The start of a frame received before the restart must not be joined to bytes that come
        // after the application is back.
        reader_.DropPartial();
    }
    UnitFinished(unit);
}

void SensorModel::StepBootLoader(Time now, bool mayCutIdleRecord) {
    if (role_ == SensorRole::kBootWaiting) {
        const LineState line = line_.Line();
        // Both settings are required: 115200 baud without XON/XOFF keeps the sensor waiting. The
        // deadline leads back to the application, except after a hand reset or with a partial
        // image in the flash.
        if (line.baud == kDownloadBaud && line.xonXoff) {
            StartBootLoader();
        } else if (!handReset_ && ApplicationRuns() && now >= bootDeadline_) {
            Log("no download set-up: application started");
            role_ = SensorRole::kControlUnit;
        }
        return;
    }
    if (role_ != SensorRole::kBootLoader) return;
    // A cut download keeps the boot loader: whatever comes is taken as records.
    if (!line_.Line().xonXoff && ApplicationRuns()) {
        // The tool has gone back to frames: behave as after a reset by hand.
        Log("download set-up left: application started");
        role_ = SensorRole::kControlUnit;
        // An unfinished record goes with the boot loader, so it cannot leak into a later download.
        records_.Clear();
        return;
    }
    while (auto record = records_.Next()) AnswerRecord(*record);
    // The line is idle only once nothing taken from it is still crossing: a simulator held up
    // by a busy machine reads late, and its record's rest is then still on its way.
    if (mayCutIdleRecord && records_.HasPending() && incoming_.empty() &&
        now - lastInput_ >= milliseconds(options_.recordGapMs)) {
        // After the configured gap, 50 ms by default, a pending record is answered as it stands,
        // so the tool is not left waiting for an answer.
        AnswerRecord(*records_.TakePending());
    }
}

void SensorModel::StartBootLoader() {
    role_ = SensorRole::kBootLoader;
    records_.Clear();
    heldAnswer_.clear();
    capture_.Begin();
    // Raised before the plan is asked, so the first restart is number 1, as ServeRequest assumed.
    ++restartCount_;
    const auto active = plan_.ForRecord(restartCount_);
    if (HasFault(active, FaultKind::kErrorBeforePrompt)) {
        Log("boot loader: error text before the prompt");
        QueueText("\r\nFlash Error\r\n");
    }
    if (HasFault(active, FaultKind::kNoPrompt)) {
        Log("boot loader: prompt withheld");
        // The role is already that of the boot loader, so records are taken even though no prompt
        // was sent.
        return;
    }
    Segment prompt{{kBootPrompt.begin(), kBootPrompt.end()}, {}, false};
    // If several late-prompt faults match, the last one sets the pause. It runs from the moment
    // the segment's turn comes in PumpOutput.
    for (const auto& fault : active) {
        if (fault.kind == FaultKind::kLatePrompt) prompt.pauseBefore = milliseconds(fault.valueMs);
    }
    Log("boot loader: prompt after " + std::to_string(prompt.pauseBefore.count()) + " ms");
    Queue({std::move(prompt)});
}

void SensorModel::TakeBootBytes(std::span<const std::uint8_t> bytes) {
    // The capture gets the raw bytes before they are cut into records, so it does not depend on
    // whether a record is good.
    capture_.Received(bytes);
    records_.Feed(bytes);
}

void SensorModel::AnswerRecord(const std::string& record) {
    // As with frames, a refused record does not use up its number.
    const UnitEvent unit{true, recordCount_ + 1, 0};
    if (!UnitMayStart(unit)) return;
    const unsigned number = ++recordCount_;
    const auto active = plan_.ForRecord(number);
    // The qualifier selects the free function; the plain name would find this method.
    RecordAnswer answer = sim::AnswerRecord(record);
    Log("record " + std::to_string(number) + " " + record.substr(0, 2) +
        " len=" + std::to_string(record.size()) +
        (answer.text.find("Error") != std::string::npos ? " rejected" : ""));
    // A late answer leaves before anything this record causes, even if this record hangs up or
    // stays silent.
    if (!heldAnswer_.empty()) QueueText(std::exchange(heldAnswer_, {}));
    if (HasFault(active, FaultKind::kRecordHangup)) {
        // An empty segment carries the hang-up, so output queued earlier is sent first. The record
        // is counted but does not reach the flash.
        Queue({Segment{{}, {}, true}});
        UnitFinished(unit);
        return;
    }
    if (HasFault(active, FaultKind::kRecordSilence)) {
        UnitFinished(unit);
        return;
    }
    if (HasFault(active, FaultKind::kRecordError)) {
        // A faulted record is not stored, and the false flag keeps a termination record from
        // starting the application.
        answer = {"\r\nRecord Error\r\n", false};
    } else {
        TakeRecord(ParseRecord(record));
        answer.text = AnswerAsConfigured(record, std::move(answer));
    }
    if (answer.text.empty()) {
        Log("header taken without an answer");
    } else if (HasFault(active, FaultKind::kLateAnswer)) {
        Log("answer held until the next record");
        heldAnswer_ = answer.text;
    } else {
        QueueAnswer(answer.text);
    }
    if (HasFault(active, FaultKind::kXoff)) {
        Log("xoff: the tool's output stalls");
        // Queued behind the answer; a tool that obeys software flow control stops sending when it
        // reads this byte.
        Queue({Segment{{kXoff}, {}, false}});
    }
    // Comes after the answer is queued. StartApplication leaves outgoing_ alone, so the answer
    // still goes out from the new role.
    if (answer.startsApplication) StartApplication();
    UnitFinished(unit);
}

// The answer of the boot loader the options describe: none to the header with
// --quiet-header, the --answer text (the record put in for %r) to every other record but the
// termination record. An answer that reports an error stays as it is.
std::string SensorModel::AnswerAsConfigured(const std::string& record, RecordAnswer answer) const {
    if (answer.startsApplication || answer.text.find("Error") != std::string::npos) {
        return answer.text;
    }
    if (options_.quietHeader && record.rfind("S0", 0) == 0) return {};
    if (!options_.answerText) return answer.text;
    std::string text;
    const std::string& form = *options_.answerText;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // For the record S0, the form "%r 5%%" gives "S0 5%". A percent sign before another
        // character, or at the end, is copied as it is.
        if (form[i] == '%' && i + 1 < form.size() && (form[i + 1] == 'r' || form[i + 1] == '%')) {
            text += form[++i] == 'r' ? record : std::string("%");
        } else {
            text += form[i];
        }
    }
    return text;
}

// With --answer-pause the answer goes in two pieces, the second after the pause.
void SensorModel::QueueAnswer(std::string_view text) {
    // Five characters split into two and three; a single one gives half 0 and is sent whole.
    const std::size_t half = text.size() / 2;
    if (options_.answerPauseMs == 0 || half == 0) {
        QueueText(text);
        return;
    }
    QueueText(text.substr(0, half));
    const std::string_view rest = text.substr(half);
    Queue({Segment{{rest.begin(), rest.end()}, milliseconds(options_.answerPauseMs), false}});
}

// A good data record goes into the flash; the first of a download makes the image a partial
// one until the termination record.
void SensorModel::TakeRecord(const ParsedRecord& record) {
    // Passed on before the checks below, so the capture also works when the flash is not tracked.
    capture_.Accepted(record);
    if (!TracksFlash() || !IsDataRecord(record)) return;
    applicationValid_ = false;
    std::uint32_t address = record.address;
    for (std::uint8_t byte : record.data) {
        // Tested for each byte, since a record may straddle the border: with firmware at 0x1000,
        // four bytes from 0x0FFE set the flag at the third.
        if (address >= options_.firmwareAddress) sessionWroteFirmware_ = true;
        flash_[address++] = byte;
    }
}

// New firmware starts with an erased EEPROM: the calibration is gone unless written back.
void SensorModel::StartApplication() {
    capture_.WriteImage();
    Log("application started");
    role_ = SensorRole::kControlUnit;
    records_.Clear();
    // Counted with or without a tracked flash; the rest applies to a tracked one.
    ++downloadsCompleted_;
    if (!TracksFlash()) return;
    applicationValid_ = true;
    // Written in one download or over several that were cut: what starts is new firmware.
    if (std::exchange(sessionWroteFirmware_, false)) {
        ++firmwareLoads_;
        eeprom_.Erase();
        Log("new firmware: EEPROM erased");
    }
}

void SensorModel::DropIdlePartialFrame(Time now) {
    if (role_ != SensorRole::kControlUnit || !reader_.HasPartial()) return;
    // By default 500 ms of silence ends a partial frame, so that a later request is not read as
    // its continuation.
    if (now - lastInput_ < milliseconds(options_.frameIdleMs)) return;
    Log("dropped an unfinished request");
    reader_.DropPartial();
}

void SensorModel::Queue(std::vector<Segment> segments) {
    for (auto& segment : segments) {
        Outgoing out{std::move(segment)};
        // now_ is the time of the public call in progress, which is why those calls set it before
        // doing anything else.
        out.queuedAt = now_;
        outgoing_.push_back(std::move(out));
    }
}

void SensorModel::QueueText(std::string_view text) {
    Queue({Segment{{text.begin(), text.end()}, {}, false}});
}

// Sends segments strictly in order and stops at the first one not yet finished. False means the
// line is gone or was hung up; true covers both an empty queue and one that must wait.
bool SensorModel::PumpOutput(Time now) {
    while (!outgoing_.empty()) {
        Outgoing& head = outgoing_.front();
        // Start and rate are fixed once per segment, so a tool that changes its rate midway does
        // not shift bytes already timed.
        if (!head.started) {
            head.started = true;
            // Behind an adapter a segment is handed on only at a tick, but it crossed the line
            // as soon as it was sent and the line was free.
            const Time from =
                options_.adapterLatencyMs == 0 ? now : std::max(head.queuedAt, outputFreeAt_);
            head.startAt = from + head.segment.pauseBefore;
            if (options_.pace) head.baud = PacingBaud();
        }
        // Behind an adapter the tool sees what has crossed by the latest latency tick.
        const Time seen = SeenAt(now);
        if (seen < head.startAt) return true;
        const auto& bytes = head.segment.bytes;
        std::size_t due = bytes.size();
        if (head.baud > 0) {
            // A byte goes to the tool once it has wholly crossed the line.
            const auto crossed = (seen - head.startAt) / ByteTime(head.baud);
            // At 9600 baud, 5 ms after the start is 4.8 byte times, so four bytes are due.
            due = std::min(due, static_cast<std::size_t>(crossed));
        }
        if (due > head.sent) {
            const long taken = line_.Send(
                std::span<const std::uint8_t>(bytes.data() + head.sent, due - head.sent));
            if (taken < 0) {
                // A blocked line suppresses the output deadline until it drains; an interrupted
                // send leaves it in place, so the retry comes at once.
                writeBlocked_ = taken == kSendBlocked;
                if (taken != kSendGone) return true;
                Log("write failed; the line is gone");
                return false;
            }
            writeBlocked_ = false;
            head.sent += static_cast<std::size_t>(taken);
        }
        // Reached after a short send or while bytes are still crossing; sent keeps the place for
        // the next call.
        if (head.sent < bytes.size()) return true;
        // Reckoned from the planned start, not from now, so a late call adds no delay to the next
        // segment behind an adapter.
        outputFreeAt_ = head.baud > 0
                            ? head.startAt + ByteTime(head.baud) * static_cast<long>(bytes.size())
                            : head.startAt;
        if (head.segment.hangupAfter) {
            Log("hangup");
            // The segment stays at the head of the queue, so LineRestored must clear it before the
            // model runs on a new line.
            line_.HangUp();
            return false;
        }
        outgoing_.pop_front();
    }
    return true;
}

// Gives the earliest of the pending events. Output and input times already past are raised to now.
std::optional<SensorModel::Time> SensorModel::NextDeadline(Time now) const {
    std::optional<Time> deadline;
    auto consider = [&deadline](Time at) {
        if (!deadline || at < *deadline) deadline = at;
    };
    if (!outgoing_.empty() && !writeBlocked_) {
        const Outgoing& head = outgoing_.front();
        if (!head.started) {
            // Advance has to run once to fix the start time before a due time can be worked out.
            consider(now);
        } else if (head.baud == 0) {
            consider(std::max(NextTick(head.startAt), now));
        } else {
            // With three bytes sent, the fourth is due four byte times after the start, then moved
            // to the adapter's next tick.
            const auto nextDue = ByteTime(head.baud) * static_cast<long>(head.sent + 1);
            consider(std::max(NextTick(head.startAt + nextDue), now));
        }
    }
    if (!incoming_.empty()) {
        const Incoming& head = incoming_.front();
        consider(
            std::max(head.startsAt + head.byteTime * static_cast<long>(head.delivered + 1), now));
    }
    if (role_ == SensorRole::kControlUnit && reader_.HasPartial()) {
        consider(lastInput_ + milliseconds(options_.frameIdleMs));
    }
    // A change of line settings raises no event, so they are polled every 10 ms. This also brings
    // bootDeadline_ into view, which is why it is not considered separately.
    if (role_ != SensorRole::kControlUnit) consider(now + kLineCheckPeriod);
    if (role_ == SensorRole::kBootLoader && records_.HasPending()) {
        consider(lastInput_ + milliseconds(options_.recordGapMs));
    }
    return deadline;
}

SensorModel::Time SensorModel::SeenAt(Time now) const {
    if (options_.adapterLatencyMs == 0) return now;
    const Duration tick = milliseconds(options_.adapterLatencyMs);
    // Integer division rounds down to a multiple of the tick since the clock's epoch: with 16 ms
    // ticks, 50 ms becomes 48 ms.
    return Time(now.time_since_epoch() / tick * tick);
}

SensorModel::Time SensorModel::NextTick(Time at) const {
    if (options_.adapterLatencyMs == 0) return at;
    const Duration tick = milliseconds(options_.adapterLatencyMs);
    const Time before = SeenAt(at);
    // A time exactly on a tick is kept: with 16 ms ticks, 48 ms stays and 50 ms becomes 64 ms.
    return before == at ? at : before + tick;
}

// Clears what belongs to the line, in both directions, and leaves role, counters, flash and EEPROM
// as they are.
void SensorModel::LineRestored() {
    outgoing_.clear();
    incoming_.clear();
    writeBlocked_ = false;
    reader_.DropPartial();
    records_.Clear();
    heldAnswer_.clear();
}

void SensorModel::PowerCycle(Time now) {
    now_ = now;
    LineRestored();
    Log("power cycled: the boot loader waits for the download set-up");
    role_ = SensorRole::kBootWaiting;
    // The time limit applies again, so without a download set-up the application returns after
    // bootWaitMs if its image is whole.
    handReset_ = false;
    bootDeadline_ = now + milliseconds(options_.bootWaitMs);
    lastInput_ = now;
    inboundFreeAt_ = now;
}

// Bytes in transit, unfinished input and a held answer are left out, matching Restore, which
// clears them.
SensorState SensorModel::State() const {
    const auto bytes = eeprom_.Bytes();
    SensorState state;
    state.eeprom.assign(bytes.begin(), bytes.end());
    state.flash = flash_;
    state.applicationValid = applicationValid_;
    state.firmwareWritten = sessionWroteFirmware_;
    state.firmwareLoads = firmwareLoads_;
    state.downloadsCompleted = downloadsCompleted_;
    state.role = role_;
    state.frameCount = frameCount_;
    state.recordCount = recordCount_;
    state.restartCount = restartCount_;
    return state;
}

void SensorModel::Restore(const SensorState& state) {
    eeprom_.Assign(state.eeprom);
    flash_ = state.flash;
    applicationValid_ = state.applicationValid;
    sessionWroteFirmware_ = state.firmwareWritten;
    firmwareLoads_ = state.firmwareLoads;
    downloadsCompleted_ = state.downloadsCompleted;
    role_ = state.role;
    frameCount_ = state.frameCount;
    recordCount_ = state.recordCount;
    restartCount_ = state.restartCount;
    // The boot deadline is not part of the state, so a sensor restored while waiting has no time
    // limit and stays until the download is set up.
    handReset_ = role_ == SensorRole::kBootWaiting;
    LineRestored();
}

}  // namespace vantrel::sim
