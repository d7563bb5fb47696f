#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_line_file.h"
#include "link/port_channel.h"
#include "transfers/download.h"
#include "transfers/download_texts.h"
#include "transfers/firmware_file_check.h"
#include "transfers/srecord_check.h"

namespace vantrel {

namespace {

namespace texts = download_texts;

constexpr double kPromptWaitSeconds = 30.0;
constexpr double kInactivityLimitSeconds = 30.0;
constexpr double kAnswerWaitSeconds = 3.0;
constexpr double kOutputDrainSeconds = 3.0;
constexpr double kSettlePauseSeconds = 3.0;
constexpr double kCharacterSeconds = 10.0 / static_cast<double>(kDownloadBitRate);
// A header record's answer, where the boot loader gives one, begins within this time after
// the record has crossed the line, a USB adapter's latency tick (16 ms by default) included.
constexpr double kHeaderAnswerSeconds = 0.05;
// A record that goes out alone is answered once text has come and the line has then been
// quiet this long: longer than an adapter's latency tick, so that an answer split over two
// ticks is one answer.
constexpr double kAnswerEndSeconds = 0.02;
constexpr std::size_t kAnswerTextCapacity = 4095;
// A sensor asked for a reset by hand is switched off and on; the line is quiet meanwhile for
// longer than any pause within the boot loader's start-up text.
constexpr double kHandResetQuietSeconds = 1.0;
constexpr int kReceiveChunkCapacity = 499;

bool IsDataRecord(std::string_view record) {
    return record.size() >= 2 && record[1] >= '1' && record[1] <= '3';
}

// The boot loader's form of answer, learnt from its answer to the first data record: that
// text, with the record itself, or else its type (its first two characters), standing for the
// record at hand's where the answer holds it.
class AnswerForm {
public:
    AnswerForm() = default;
    AnswerForm(std::string_view answer, std::string_view record) {
        std::string_view held = record;
        std::size_t at = answer.find(held);
        if (at == std::string_view::npos) {
            held = record.substr(0, 2);
            at = answer.find(held);
            holds_ = at == std::string_view::npos ? Holds::kNothing : Holds::kType;
        } else {
            holds_ = Holds::kRecord;
        }
        if (holds_ == Holds::kNothing) {
            before_ = answer;
            return;
        }
        before_ = answer.substr(0, at);
        after_ = answer.substr(at + held.size());
    }
    // The text that answers the record.
    std::string For(std::string_view record) const {
        switch (holds_) {
            case Holds::kNothing:
                return before_;
            case Holds::kType:
                return before_ + std::string(record.substr(0, 2)) + after_;
            case Holds::kRecord:
                break;
        }
        return before_ + std::string(record) + after_;
    }

private:
    enum class Holds { kNothing, kType, kRecord };
    Holds holds_ = Holds::kNothing;
    std::string before_;
    std::string after_;
};

// One call of DownloadFirmware: the answer text lives exactly as long as the call.
//
// The rule, against the boot loader's dialogue (a record goes out, the boot loader answers it):
// until the boot loader's form of answer is known, records go out one at a time. A header (a
// record before the first data record) is settled by its answer, or by no text within 0.05 s
// of its crossing the line; the first data record's answer, all text until the line has been
// quiet for 0.02 s, is the form (AnswerForm). Then the next record goes while at most one is
// unanswered: one record ahead, as the dialogue allows after its first line. Each
// record is answered, in order, by the next occurrence of its form's text after the answer
// before; the termination record by the start marker, which fails the download while a record
// before it is unanswered. A record unanswered 3.0 s after the last write, answer or busy
// output queue ends the download.
//
// What it cannot see: with answers all alike, which record went without one (the start
// marker then comes one answer short), nor a record dropped after a duplicate answer to
// another; only reading the flash back would. A header's answer later than 0.05 s is taken as
// the first data record's: where it differs from theirs, the download fails for want of them.
class DownloadRun {
public:
    DownloadRun(Link& link, Progress& progress, bool& armed, SensorStateListener* listener)
        : link_(link), progress_(progress), armed_(armed), listener_(listener) {}

    // False when the download failed or was aborted. Each file checked is noted in
    // signatures.
    bool Run(const std::string& path, const SignatureRules& rules, FirmwareSignatures& signatures);
    // The stream's records; none when the stream never began.
    std::optional<DownloadRecords> Records() const {
        if (streamTotal_ < 0) return std::nullopt;
        return DownloadRecords{streamTotal_, Sent(), answered_};
    }

private:
    enum class StreamEnd { kRanToEnd, kReturnedEarly };

    double Now() { return link_.TimeSource().Now(); }
    void Wait(double seconds, Waking waking) { link_.Events().Wait(Port(), seconds, waking); }
    // The port opened for the boot loader; none before that.
    SerialPort& Port() { return *port_; }
    void Report(std::string_view text) { link_.Status().Append(text); }
    void Fail(std::string_view text) {
        Report(text);
        failed_ = true;
    }
    // Whatever ends the download early first drops what is still queued for the sensor:
    // after an abort at most the records already written reach the boot loader.
    void StopStream() { Port().DiscardOutput(); }
    bool AnswerHolds(std::string_view marker) const {
        return answer_.find(marker) != std::string::npos;
    }
    int Sent() const { return static_cast<int>(sent_.size()); }
    bool Awaiting() const { return answered_ < Sent(); }

    // False when the restart request went unacknowledged: a reset by hand is awaited.
    bool RequestRestart();
    // A disarm and a stop request end the download alike, at the same checks.
    bool Disarmed() const { return !armed_ || link_.StopRequested(); }
    // False when the operator disarmed the download while it waited.
    bool AwaitPrompt();
    void ForgetTextBeforeHandReset();
    StreamEnd StreamLines(std::string_view contents, const FirmwareFileCheck& check);
    StreamEnd EndWithoutAnswer(int lineCount) { return EndEarly(texts::kNoAnswer, lineCount); }
    StreamEnd EndEarly(std::string_view failure, int lineCount);
    // Notes a prompt in what came since the stream began.
    void WatchForPrompt(std::string_view text);
    bool NextRecordMayGo() const;
    void SendRecord(std::string_view line);
    // Takes the answers that have come whole, in order; settles the record that went alone.
    void TakeAnswers();
    void Answered() {
        ++answered_;
        answeredAt_ = Now();
    }
    double LastProgress() const { return std::max({writtenAt_, answeredAt_, outputBusyAt_}); }
    // True once the oldest unanswered record has waited its answer wait in vain, or, with
    // nothing left to send, once the line has been quiet for the answer wait.
    bool AnswerOverdue(int recordCount);
    // How long the pass may sleep before something is due.
    double SecondsUntilDue(int recordCount);
    void ReceiveWaiting(int count);
    void ShowProgress(int done);

    Link& link_;
    Progress& progress_;
    bool& armed_;
    SensorStateListener* listener_;
    SerialPort* port_ = nullptr;
    std::string answer_;                  // the newest kAnswerTextCapacity characters
    int streamTotal_ = -1;                // the progress bar's total; -1 before the stream
    int shown_ = 0;                       // the progress bar's value: the records answered
    std::vector<std::string_view> sent_;  // the records written, in order
    int answered_ = 0;                    // records answered (a silent header: settled), in order
    std::optional<AnswerForm> form_;      // none until the first data record is answered
    std::string unanswered_;              // what came since the last answer, while one is awaited
    double writtenAt_ = 0.0;              // the newest record's write
    double crossedAt_ = 0.0;              // ... and when it has crossed the line at the earliest
    double answeredAt_ = 0.0;             // the newest answer
    double outputBusyAt_ = 0.0;           // when the output queue last held something
    double lastByteAt_ = -kInactivityLimitSeconds;  // when text last came
    bool failed_ = false;
    bool restartAcknowledged_ = true;
    std::string streamTail_;  // the newest text of the stream, as long as a prompt but one
    bool promptAgain_ = false;
};

bool DownloadRun::Run(const std::string& path, const SignatureRules& rules,
                      FirmwareSignatures& signatures) {
    answer_.clear();
    // A damaged or unreleased file found out halfway through leaves the sensor without
    // firmware, so the file is refused while the old firmware still runs. The copy checked
    // is the copy streamed: a file replaced during the restart changes nothing.
    std::string contents;
    const FirmwareFileCheck check = CheckFirmwareFile(path, rules, contents);
    signatures.Note(check.signature);
    if (!check.ok) {
        Fail(check.statusText);
        return false;
    }
    // The signer's words; nothing at all without a signature.
    if (!check.statusText.empty()) Report(check.statusText);
    restartAcknowledged_ = RequestRestart();
    port_ = &link_.OpenPortForDownload();
    armed_ = true;
    if (!AwaitPrompt()) {
        StopStream();
        Fail(texts::kAbortedWaiting);
        return false;
    }
    const StreamEnd end = StreamLines(contents, check);
    if (end == StreamEnd::kReturnedEarly) return false;
    if (failed_) progress_.ShowWait(texts::kWaitBeforeReopen);
    if (!link_.PauseWithEvents(kSettlePauseSeconds)) return false;
    link_.OpenPort();
    return !failed_;
}

bool DownloadRun::RequestRestart() {
    if (listener_ != nullptr) listener_->LeavingApplication();
    if (link_.Restart()) return true;
    if (!link_.StopRequested()) Report(texts::kRestartNotAcknowledged);
    return false;
}

bool DownloadRun::AwaitPrompt() {
    const double start = Now();
    for (;;) {
        bool ends = false;
        const int waiting = Port().InputWaiting();
        if (waiting > 0) {
            ForgetTextBeforeHandReset();
            ReceiveWaiting(waiting);
            if (AnswerHolds(texts::kPrompt)) ends = true;
        }
        if (Now() - start > kPromptWaitSeconds) ends = true;
        if (Disarmed()) return false;
        link_.Events().ProcessSystemEvents();
        if (ends) return true;
        if (waiting <= 0) Wait(UntilPast(kPromptWaitSeconds, Now() - start), Waking::kInputOrEvent);
    }
}

// A boot loader that was still running when the restart request came may have answered it
// with an error of its own. That text belongs to the run before the reset by hand, not to
// the start that brings the prompt, so it must not fail the download; it stays shown.
void DownloadRun::ForgetTextBeforeHandReset() {
    if (restartAcknowledged_) return;
    if (Now() - lastByteAt_ > kHandResetQuietSeconds) answer_.clear();
}

// Each pass sends the next record when its turn has come, takes what the boot loader sent, or
// notes that an answer is overdue, and sleeps until input or the next time due.
DownloadRun::StreamEnd DownloadRun::StreamLines(std::string_view contents,
                                                const FirmwareFileCheck& check) {
    streamTotal_ = check.lineCount;
    progress_.Start(texts::kProgressStep, texts::kProgressUnit, check.lineCount);
    TextLines lines(contents);
    double lastActivity = Now();
    for (;;) {
        std::string_view line;
        // Once disarmed nothing more goes out; the answers to the records already written
        // are still taken, so that the boot loader's last word is shown.
        if (!Disarmed() && Sent() < check.recordCount && NextRecordMayGo() && lines.Next(line)) {
            SendRecord(line);
        }
        // The output queue must empty within the output drain after the newest write; the
        // boot loader's XOFF holds it back.
        if (Port().OutputWaiting() > 0) {
            outputBusyAt_ = Now();
            if (outputBusyAt_ - writtenAt_ > kOutputDrainSeconds) {
                StopStream();
                Fail(texts::kCouldNotWrite);
                progress_.Finish();
                return StreamEnd::kReturnedEarly;
            }
        }

        bool ends = false;
        // A port that reports an error has lost its sensor (hang-up, adapter pulled): no
        // answer can come, and waiting on would only hide that.
        const int waiting = Port().InputWaiting();
        if (waiting < 0 && !Disarmed()) return EndWithoutAnswer(check.lineCount);
        if (waiting > 0) {
            lastActivity = Now();
            const int answeredBefore = answered_;
            ReceiveWaiting(waiting);
            // A prompt is no record's answer: the boot loader started again, and the
            // records it took before may not all be in its flash.
            if (promptAgain_) {
                answered_ = answeredBefore;
                return EndEarly(texts::kBootLoaderRestarted, check.lineCount);
            }
        }
        TakeAnswers();
        ShowProgress(answered_);
        if (waiting > 0 && AnswerHolds(texts::kStartMarker)) {
            // The start marker answers the termination record; a record before it that
            // went unanswered may not have reached the flash.
            if (answered_ < check.recordCount - 1) return EndWithoutAnswer(check.lineCount);
            answered_ = check.recordCount;
            ShowProgress(check.lineCount);
            if (listener_ != nullptr) listener_->ApplicationStarted();
            Report(texts::kSuccessful);
            ends = true;
        }
        if (waiting > 0 && AnswerHolds(texts::kErrorMarker)) {
            StopStream();
            Fail(texts::kFailed);
            ends = true;
        }
        if (!ends && waiting == 0 && !Disarmed() && AnswerOverdue(check.recordCount)) {
            return EndWithoutAnswer(check.lineCount);
        }
        const bool answerAwaited = Awaiting() && waiting >= 0 && !AnswerOverdue(check.recordCount);
        if ((Disarmed() && !answerAwaited) || Now() - lastActivity > kInactivityLimitSeconds) {
            StopStream();
            Fail(texts::kAbortedStreaming);
            ends = true;
        }
        link_.Events().ProcessSystemEvents();
        if (ends) break;
        const bool recordDue = !Disarmed() && Sent() < check.recordCount && NextRecordMayGo();
        if (waiting == 0 && !recordDue) Wait(SecondsUntilDue(check.recordCount), Waking::kInput);
    }
    progress_.Finish();
    return StreamEnd::kRanToEnd;
}

DownloadRun::StreamEnd DownloadRun::EndEarly(std::string_view failure, int lineCount) {
    StopStream();
    Fail(failure);
    Report(std::string(texts::kLastRecordAnswered) + std::to_string(answered_) +
           std::string(texts::kRecordsOf) + std::to_string(lineCount) + "\n");
    progress_.Finish();
    return StreamEnd::kReturnedEarly;
}

// Until the form of answer is known, each record goes alone; then one record ahead.
bool DownloadRun::NextRecordMayGo() const {
    if (!form_) return !Awaiting();
    return Sent() - answered_ <= 1;
}

void DownloadRun::SendRecord(std::string_view line) {
    const double now = Now();
    Port().Write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()));
    // One record ahead, the new record crosses the line after the one before.
    crossedAt_ = std::max(now, crossedAt_) + kCharacterSeconds * static_cast<double>(line.size());
    writtenAt_ = now;
    if (!Awaiting()) unanswered_.clear();
    sent_.push_back(line);
}

void DownloadRun::TakeAnswers() {
    if (!form_) {
        // The record that went alone: a header settled by its answer's end or by silence,
        // the first data record answered with the form of every answer.
        if (!Awaiting()) return;
        const std::string_view record = sent_[static_cast<std::size_t>(answered_)];
        const double now = Now();
        if (unanswered_.empty()) {
            if (!IsDataRecord(record) && now - crossedAt_ > kHeaderAnswerSeconds) Answered();
            return;
        }
        if (now - lastByteAt_ <= kAnswerEndSeconds) return;
        if (IsDataRecord(record)) form_ = AnswerForm(unanswered_, record);
        unanswered_.clear();
        Answered();
        return;
    }
    while (Awaiting()) {
        const std::string expected = form_->For(sent_[static_cast<std::size_t>(answered_)]);
        const std::size_t at = expected.empty() ? 0 : unanswered_.find(expected);
        if (at == std::string::npos) {
            // Only the end can still be the beginning of the answer.
            if (unanswered_.size() >= expected.size()) {
                unanswered_.erase(0, unanswered_.size() - (expected.size() - 1));
            }
            return;
        }
        unanswered_.erase(0, at + expected.size());
        Answered();
    }
}

bool DownloadRun::AnswerOverdue(int recordCount) {
    if (Awaiting()) return Now() - LastProgress() > kAnswerWaitSeconds;
    if (Sent() < recordCount && !Disarmed()) return false;
    return Now() - lastByteAt_ > kAnswerWaitSeconds;
}

double DownloadRun::SecondsUntilDue(int recordCount) {
    const double now = Now();
    double due = UntilPast(kInactivityLimitSeconds, now - lastByteAt_);
    if (Awaiting()) {
        due = std::min(due, UntilPast(kAnswerWaitSeconds, now - LastProgress()));
        if (!form_) {
            due = std::min(due, unanswered_.empty()
                                    ? UntilPast(kHeaderAnswerSeconds, now - crossedAt_)
                                    : UntilPast(kAnswerEndSeconds, now - lastByteAt_));
        }
    } else if (Sent() >= recordCount || Disarmed()) {
        due = std::min(due, UntilPast(kAnswerWaitSeconds, now - lastByteAt_));
    }
    if (outputBusyAt_ >= writtenAt_ && outputBusyAt_ > 0.0) {
        due = std::min(due, UntilPast(kOutputDrainSeconds, now - writtenAt_));
    }
    return due;
}

// Reads the waiting characters in chunks, each shown as it stands and added to the
// answer text. A NUL ends a chunk early (it is the read's termination character); what
// follows it is read in a later pass.
void DownloadRun::ReceiveWaiting(int count) {
    std::array<std::uint8_t, kReceiveChunkCapacity> chunk{};
    int remaining = count;
    while (remaining > 0) {
        const int wanted = std::min(remaining, kReceiveChunkCapacity);
        const int got = Port().ReadUntil(chunk.data(), wanted, 0);
        if (got <= 0) return;
        lastByteAt_ = Now();
        const std::string_view text(reinterpret_cast<const char*>(chunk.data()),
                                    static_cast<std::size_t>(got));
        // Once the stream has begun, the boot loader's answers are to records.
        if (streamTotal_ >= 0) {
            link_.Status().AppendChatter(text);
            WatchForPrompt(text);
            if (Awaiting()) unanswered_.append(text);
        } else {
            link_.Status().Append(text);
        }
        answer_.append(text);
        if (answer_.size() > kAnswerTextCapacity) {
            answer_.erase(0, answer_.size() - kAnswerTextCapacity);
        }
        if (got < wanted) return;
        remaining -= got;
    }
}

void DownloadRun::WatchForPrompt(std::string_view text) {
    streamTail_.append(text);
    if (streamTail_.find(texts::kPrompt) != std::string::npos) promptAgain_ = true;
    const std::size_t keep = texts::kPrompt.size() - 1;
    if (streamTail_.size() > keep) streamTail_.erase(0, streamTail_.size() - keep);
}

void DownloadRun::ShowProgress(int done) {
    for (; shown_ < done; ++shown_) progress_.Advance();
}

}  // namespace

DownloadOutcome FirmwareDownload::DownloadFirmware(const ProjectSettingsRecord& project,
                                                   int selector, SensorStateListener* listener) {
    DownloadRun run(link_, progress_, armed, listener);
    const SignatureRules rules{trustedKeyDirectories_, project.signingKeyId};
    const bool downloaded = run.Run(SrecordPathOf(project, selector), rules, signatures);
    return {downloaded, run.Records()};
}

const std::string& SrecordPathOf(const ProjectSettingsRecord& project, int selector) {
    static const std::string kNoFile;
    switch (selector) {
        case kProgramMemoryFile:
            return project.programMemorySrecPath;
        case kNewFirmwareFile:
            return project.firmwareSrecPath;
        default:
            return kNoFile;
    }
}

}  // namespace vantrel
