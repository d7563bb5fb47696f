#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
// The boot loader's text arrives in bursts; a burst has ended once the line has been quiet
// for three characters of 10 bits at the download's bit rate.
constexpr double kAnswerQuietSeconds = 3.0 * kCharacterSeconds;
// The first records each go out only after the line has been quiet this long, so that an
// answer that pauses midway has ended before the next record is written: their answers show
// whether the line is as slow as its bit rate (see NoteBurst). So does the termination
// record, which is short: the rest of a paused answer could come after it has crossed.
constexpr double kLongQuietSeconds = 0.02;
constexpr int kProbeRecords = 3;
// Clocks and rounding may put an answer a little before the estimated crossing.
constexpr double kCrossingMarginSeconds = kCharacterSeconds;
// Text whose characters after its first read kept coming for at least half their line time
// shows a line that carries characters no faster than its bit rate. Reads count as one text
// while no record went out between them and they come within this gap, which a loaded
// machine's late wake-ups do not exceed.
constexpr int kPaceEvidenceCharacters = 3;
constexpr double kPaceGapSeconds = 0.005;
constexpr std::size_t kAnswerTextCapacity = 4095;
// A sensor asked for a reset by hand is switched off and on; the line is quiet meanwhile for
// longer than any pause within the boot loader's start-up text.
constexpr double kHandResetQuietSeconds = 1.0;
constexpr int kReceiveChunkCapacity = 499;

// One call of DownloadFirmware: the answer text lives exactly as long as the call.
//
// Every record has an answer of its own. Records go out one at a time: the next only once
// the boot loader has begun to answer the one before, so that no answer can be taken for
// another record's and a record without an answer ends the download where it happened. By
// default the next record waits until the line is quiet. Where the boot loader's text has
// been seen to trickle in at the bit rate (a real line), the next record goes out at the
// first character of the answer, to keep the line busy, and what arrives before the new
// record can have crossed the line is the rest of the old answer. A line faster than its
// bit rate (a simulator without pacing) delivers each text at once and never pipelines.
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
        return DownloadRecords{streamTotal_, sent_, shown_};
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
    // after an abort at most the record already on the wire reaches the boot loader.
    void StopStream() { Port().DiscardOutput(); }
    bool AnswerHolds(std::string_view marker) const {
        return answer_.find(marker) != std::string::npos;
    }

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
    bool NextRecordMayGo(int recordCount);
    // Whether the next record goes out at the first character of the answer before.
    bool PipelinesRecords(int recordCount) const {
        return paceSeen_ && !fastLine_ && sent_ >= kProbeRecords && sent_ + 1 < recordCount;
    }
    // How long the line must be quiet before the next record, when it is not pipelined.
    double QuietBeforeRecord(int recordCount) const {
        return sent_ < kProbeRecords || sent_ + 1 == recordCount ? kLongQuietSeconds
                                                                 : kAnswerQuietSeconds;
    }
    bool SendRecord(std::string_view line, int recordCount);
    bool AwaitOutputDrained();
    // True once the record on its way has waited its answer wait in vain, or, with nothing
    // left to send, once the line has been quiet for the answer wait.
    bool AnswerOverdue(int recordCount);
    // How long the pass may sleep before something is due.
    double SecondsUntilDue(int recordCount);
    void TakeAnswerText(int waiting);
    void NoteBurst(double at);
    void NotePace(int got, double at);
    void ReceiveWaiting(int count);
    void ShowProgress(int done);

    Link& link_;
    Progress& progress_;
    bool& armed_;
    SensorStateListener* listener_;
    SerialPort* port_ = nullptr;
    std::string answer_;    // the newest kAnswerTextCapacity characters
    int streamTotal_ = -1;  // the progress bar's total; -1 before the stream
    int shown_ = 0;         // the progress bar's value: the records answered
    int sent_ = 0;          // records written
    int answered_ = 0;      // records answered, in order
    // The newest record: when it was written, when it has wholly crossed the line at the
    // download's bit rate at the earliest (no answer to it can begin before), and whether
    // the line was quiet then (so that anything after it is its answer).
    double writtenAt_ = 0.0;
    double crossedAt_ = 0.0;
    bool writtenAfterQuiet_ = false;
    double lineFreeAt_ = 0.0;
    double lastByteAt_ = -kInactivityLimitSeconds;  // when text last came
    double answeredAt_ = 0.0;                       // when the newest answer began
    // An answer came before its record could have crossed the line.
    bool fastLine_ = false;
    // Text has trickled in no faster than the bit rate allows.
    bool paceSeen_ = false;
    double textFirstReadAt_ = 0.0;
    int textLaterCharacters_ = -1;  // after the text's first read; -1 before that read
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

// Each pass sends the next record when its turn has come, then takes what the boot loader
// sent, or notes that its answer is overdue, and sleeps until input or the next time due.
DownloadRun::StreamEnd DownloadRun::StreamLines(std::string_view contents,
                                                const FirmwareFileCheck& check) {
    streamTotal_ = check.lineCount;
    progress_.Start(texts::kProgressStep, texts::kProgressUnit, check.lineCount);
    TextLines lines(contents);
    double lastActivity = Now();
    for (;;) {
        std::string_view line;
        // Once disarmed nothing more goes out; the answer to the record already on its way
        // is still taken, so that the boot loader's last word is shown.
        if (!Disarmed() && sent_ < check.recordCount && NextRecordMayGo(check.recordCount) &&
            lines.Next(line) && !SendRecord(line, check.recordCount)) {
            StopStream();
            Fail(texts::kCouldNotWrite);
            progress_.Finish();
            return StreamEnd::kReturnedEarly;
        }

        bool ends = false;
        // A port that reports an error has lost its sensor (hang-up, adapter pulled): no
        // answer can come, and waiting on would only hide that.
        const int waiting = Port().InputWaiting();
        if (waiting < 0 && !Disarmed()) return EndWithoutAnswer(check.lineCount);
        if (waiting > 0) {
            lastActivity = Now();
            const int answeredBefore = answered_;
            TakeAnswerText(waiting);
            // A prompt is no record's answer: the boot loader started again, and the
            // records it took before may not all be in its flash.
            if (promptAgain_) {
                answered_ = answeredBefore;
                return EndEarly(texts::kBootLoaderRestarted, check.lineCount);
            }
            ShowProgress(answered_);
            if (AnswerHolds(texts::kStartMarker)) {
                // The start marker answers the termination record; a record before it that
                // went unanswered may not have reached the flash.
                if (answered_ < check.recordCount) return EndWithoutAnswer(check.lineCount);
                ShowProgress(check.lineCount);
                if (listener_ != nullptr) listener_->ApplicationStarted();
                Report(texts::kSuccessful);
                ends = true;
            }
            if (AnswerHolds(texts::kErrorMarker)) {
                StopStream();
                Fail(texts::kFailed);
                ends = true;
            }
        } else if (!Disarmed() && AnswerOverdue(check.recordCount)) {
            return EndWithoutAnswer(check.lineCount);
        }
        const bool answerAwaited =
            answered_ < sent_ && waiting >= 0 && !AnswerOverdue(check.recordCount);
        if ((Disarmed() && !answerAwaited) || Now() - lastActivity > kInactivityLimitSeconds) {
            StopStream();
            Fail(texts::kAbortedStreaming);
            ends = true;
        }
        link_.Events().ProcessSystemEvents();
        if (ends) break;
        if (waiting == 0) Wait(SecondsUntilDue(check.recordCount), Waking::kInput);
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

// The next record waits for the answer to the one before; then it goes out at once while
// the line keeps pace with its bit rate, otherwise once the line is quiet. A boot loader
// that never falls quiet gets the next record after the answer wait.
bool DownloadRun::NextRecordMayGo(int recordCount) {
    if (answered_ < sent_) return false;
    if (PipelinesRecords(recordCount)) return true;
    const double now = Now();
    return now - lastByteAt_ > QuietBeforeRecord(recordCount) ||
           (sent_ > 0 && now - answeredAt_ > kAnswerWaitSeconds);
}

// False when the record is still not out of the output queue 3.0 s after the write.
bool DownloadRun::SendRecord(std::string_view line, int recordCount) {
    writtenAfterQuiet_ = !PipelinesRecords(recordCount);
    writtenAt_ = Now();
    textLaterCharacters_ = -1;
    Port().Write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()));
    lineFreeAt_ =
        std::max(writtenAt_, lineFreeAt_) + kCharacterSeconds * static_cast<double>(line.size());
    crossedAt_ = lineFreeAt_;
    ++sent_;
    return AwaitOutputDrained();
}

// The queue empties no faster than the line carries it, so each pass waits the line time of
// what is queued.
bool DownloadRun::AwaitOutputDrained() {
    const double written = Now();
    for (;;) {
        const int queued = Port().OutputWaiting();
        if (queued <= 0) return true;
        // A line held by XOFF would keep a disarm waiting: the record it has not carried
        // is taken back, and no answer is awaited for it.
        if (Disarmed()) {
            StopStream();
            --sent_;
            return true;
        }
        if (Now() - written > kOutputDrainSeconds) return false;
        const double lineTime = kCharacterSeconds * static_cast<double>(queued);
        Wait(std::min(lineTime, UntilPast(kOutputDrainSeconds, Now() - written)), Waking::kInput);
    }
}

bool DownloadRun::AnswerOverdue(int recordCount) {
    if (answered_ < sent_) return Now() - writtenAt_ > kAnswerWaitSeconds;
    if (sent_ < recordCount && !Disarmed()) return false;
    return Now() - lastByteAt_ > kAnswerWaitSeconds;
}

double DownloadRun::SecondsUntilDue(int recordCount) {
    const double now = Now();
    if (answered_ < sent_) return UntilPast(kAnswerWaitSeconds, now - writtenAt_);
    if (sent_ < recordCount && !Disarmed()) {
        return UntilPast(QuietBeforeRecord(recordCount), now - lastByteAt_);
    }
    return UntilPast(kAnswerWaitSeconds, now - lastByteAt_);
}

// Takes the waiting characters; those that follow a quiet line begin a burst.
void DownloadRun::TakeAnswerText(int waiting) {
    const double at = Now();
    if (at - lastByteAt_ > kAnswerQuietSeconds) NoteBurst(at);
    ReceiveWaiting(waiting);
}

// A burst that begins while a record waits for its answer is that answer, unless it began
// before the record can have crossed the line: then it is the rest of the answer before,
// which paused midway. Only where the record went out on a quiet line can such a burst be
// nothing else than its answer: the line is faster than its bit rate.
void DownloadRun::NoteBurst(double at) {
    if (answered_ >= sent_) return;
    if (at < crossedAt_ - kCrossingMarginSeconds) {
        if (!writtenAfterQuiet_) return;
        fastLine_ = true;
    }
    ++answered_;
    answeredAt_ = at;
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
        const double at = Now();
        NotePace(got, at);
        lastByteAt_ = at;
        const std::string_view text(reinterpret_cast<const char*>(chunk.data()),
                                    static_cast<std::size_t>(got));
        // Once the stream has begun, the boot loader's answers are to records.
        if (streamTotal_ >= 0) {
            link_.Status().AppendChatter(text);
            WatchForPrompt(text);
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

// Only a line that carries characters one after the other spreads a text over several
// reads; a simulator without pacing writes each text at once.
void DownloadRun::NotePace(int got, double at) {
    if (textLaterCharacters_ < 0 || at - lastByteAt_ > kPaceGapSeconds) {
        textFirstReadAt_ = at;
        textLaterCharacters_ = 0;
        return;
    }
    textLaterCharacters_ += got;
    const double lineTime = kCharacterSeconds * static_cast<double>(textLaterCharacters_);
    const bool trickled = at - textFirstReadAt_ >= lineTime / 2;
    if (textLaterCharacters_ >= kPaceEvidenceCharacters && trickled) paceSeen_ = true;
}

void DownloadRun::ShowProgress(int done) {
    for (; shown_ < done; ++shown_) progress_.Advance();
}

}  // namespace

bool FirmwareDownload::DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                                        SensorStateListener* listener) {
    DownloadRun run(link_, progress_, armed, listener);
    const SignatureRules rules{trustedKeyDirectories_, project.signingKeyId};
    const bool downloaded = run.Run(SrecordPathOf(project, selector), rules, signatures);
    if (auto records = run.Records()) lastRecords_ = records;
    return downloaded;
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
