#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_channel.h"
#include "transfers/download.h"
#include "transfers/download_texts.h"
#include "transfers/firmware_file_check.h"
#include "transfers/srecord_check.h"
#include "transfers/text_line_file.h"

namespace vantrel {

namespace {

namespace texts = download_texts;

constexpr double kPromptWaitSeconds = 30.0;
constexpr double kInactivityLimitSeconds = 30.0;
constexpr double kAnswerWaitSeconds = 3.0;
constexpr double kOutputDrainSeconds = 3.0;
constexpr double kSettlePauseSeconds = 3.0;
// The boot loader's answer to a line arrives byte by byte; it has ended once the line has
// been quiet for three characters of 10 bits at the download's bit rate. Taking its first
// byte as the whole answer let the next lines out early, so that the tool ran hundreds of
// records ahead of the boot loader.
constexpr double kCharacterSeconds = 10.0 / static_cast<double>(kDownloadBitRate);
constexpr double kAnswerQuietSeconds = 3.0 * kCharacterSeconds;
constexpr std::size_t kAnswerTextCapacity = 4095;
constexpr int kReceiveChunkCapacity = 499;

// One call of DownloadFirmware: the answer text lives exactly as long as the call.
class DownloadRun {
public:
    DownloadRun(Link& link, Progress& progress, std::uint16_t& armed)
        : link_(link), progress_(progress), armed_(armed) {}

    // False when the download failed or was aborted. Each file checked is noted in
    // signatures.
    bool Run(const std::string& path, const SignatureRules& rules, FirmwareSignatures& signatures);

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
    // after an abort at most the line already on the wire reaches the boot loader.
    void StopStream() { Port().FlushOutQ(); }
    bool AnswerHolds(std::string_view marker) const {
        return answer_.find(marker) != std::string::npos;
    }

    void RequestRestart();
    // False when the operator disarmed the download while it waited.
    bool AwaitPrompt();
    // contents: the file as checked; lineCount: the lines the check counted, which the
    // progress bar shows as its total.
    StreamEnd StreamLines(std::string_view contents, int lineCount);
    bool SendLine(std::string_view line);
    bool AwaitOutputDrained();
    void AwaitRoomOnTheWire();
    int LinesCrossedBy(double time) const;
    // The count of waiting characters, or nullopt when no answer came in time or the port
    // has failed.
    std::optional<int> AwaitAnswer(bool firstPass);
    void ReceiveAnswer(int waiting);
    void ReceiveWaiting(int count);
    void ShowProgress(int done);

    Link& link_;
    Progress& progress_;
    std::uint16_t& armed_;
    SerialPort* port_ = nullptr;
    std::string answer_;  // the newest kAnswerTextCapacity characters
    int answered_ = 0;    // answers read, at most one per line that can have reached it
    int shown_ = 0;       // the progress bar's value
    // When each line written has wholly crossed the line at the download's bit rate, at
    // the earliest: no answer to it can come before.
    std::vector<double> crossedAt_;
    double lineFreeAt_ = 0.0;
    bool failed_ = false;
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
    RequestRestart();
    port_ = &link_.OpenPortForDownload();
    armed_ = 1;
    if (!AwaitPrompt()) {
        StopStream();
        Fail(texts::kAbortedWaiting);
        return false;
    }
    const StreamEnd end = StreamLines(contents, check.lineCount);
    if (end == StreamEnd::kReturnedEarly) return false;
    link_.PauseWithEvents(kSettlePauseSeconds);
    link_.OpenPort();
    return !failed_;
}

void DownloadRun::RequestRestart() {
    if (!link_.Restart()) {
        Report(texts::kRestartNotAcknowledged);
    }
}

bool DownloadRun::AwaitPrompt() {
    const double start = Now();
    for (;;) {
        bool ends = false;
        const int waiting = Port().GetInQLen();
        if (waiting > 0) {
            ReceiveWaiting(waiting);
            if (AnswerHolds(texts::kPrompt)) ends = true;
        }
        if (Now() - start > kPromptWaitSeconds) ends = true;
        if (armed_ == 0) return false;
        link_.Events().ProcessSystemEvents();
        if (ends) return true;
        if (waiting <= 0) Wait(UntilPast(kPromptWaitSeconds, Now() - start), Waking::kInputOrEvent);
    }
}

DownloadRun::StreamEnd DownloadRun::StreamLines(std::string_view contents, int lineCount) {
    progress_.Start(texts::kProgressStep, texts::kProgressUnit, lineCount);
    TextLines lines(contents);
    double lastActivity = Now();
    bool firstPass = true;
    for (;;) {
        bool ends = false;
        // Once disarmed nothing more goes out; the pass still takes the answer to the line
        // already on its way, so that the boot loader's last word is shown.
        std::string_view line;
        const bool toSend = armed_ != 0 && lines.Next(line) && !line.empty();
        if (toSend) AwaitRoomOnTheWire();
        if (toSend && armed_ != 0 && !SendLine(line)) {
            StopStream();
            Fail(texts::kCouldNotWrite);
            progress_.Finish();
            return StreamEnd::kReturnedEarly;
        }

        const std::optional<int> waiting = AwaitAnswer(firstPass);
        if (!waiting && armed_ != 0) {
            StopStream();
            Fail(texts::kNoAnswer);
            Report(std::string(texts::kLastRecordAnswered) + std::to_string(answered_) +
                   std::string(texts::kRecordsOf) + std::to_string(lineCount) + "\n");
            progress_.Finish();
            return StreamEnd::kReturnedEarly;
        }
        firstPass = false;
        if (waiting.value_or(0) > 0) {
            lastActivity = Now();
            ReceiveAnswer(*waiting);
            // An answer that pauses midway reads as two; the second cannot belong to a line
            // still on its way.
            answered_ = std::min(answered_ + 1, LinesCrossedBy(lastActivity));
            ShowProgress(answered_);
            if (AnswerHolds(texts::kStartMarker)) {
                // The boot loader took every record; what follows the termination record
                // is nothing it needs.
                ShowProgress(lineCount);
                Report(texts::kSuccessful);
                ends = true;
            }
            if (AnswerHolds(texts::kErrorMarker)) {
                StopStream();
                Fail(texts::kFailed);
                ends = true;
            }
        }
        if (armed_ == 0 || Now() - lastActivity > kInactivityLimitSeconds) {
            StopStream();
            Fail(texts::kAbortedStreaming);
            ends = true;
        }
        link_.Events().ProcessSystemEvents();
        if (ends) break;
    }
    progress_.Finish();
    return StreamEnd::kRanToEnd;
}

// At most one line waits behind the one on the wire, also when an answer that paused midway
// has let this line out early: more would reach the boot loader after an abort. Events run
// meanwhile, so that a disarm keeps the line back.
void DownloadRun::AwaitRoomOnTheWire() {
    if (crossedAt_.size() < 2) return;
    const double until = crossedAt_[crossedAt_.size() - 2];
    for (double now = Now(); now < until && armed_ != 0; now = Now()) {
        Wait(until - now, Waking::kInputOrEvent);
        link_.Events().ProcessSystemEvents();
    }
}

// False when the line is still not out of the output queue 3.0 s after the write.
bool DownloadRun::SendLine(std::string_view line) {
    Port().ComWrt(reinterpret_cast<const std::uint8_t*>(line.data()),
                  static_cast<int>(line.size()));
    lineFreeAt_ =
        std::max(Now(), lineFreeAt_) + kCharacterSeconds * static_cast<double>(line.size());
    crossedAt_.push_back(lineFreeAt_);
    return AwaitOutputDrained();
}

int DownloadRun::LinesCrossedBy(double time) const {
    return static_cast<int>(std::upper_bound(crossedAt_.begin(), crossedAt_.end(), time) -
                            crossedAt_.begin());
}

// The queue empties no faster than the line carries it, so each pass waits the line time of
// what is queued.
bool DownloadRun::AwaitOutputDrained() {
    const double written = Now();
    for (;;) {
        const int queued = Port().GetOutQLen();
        if (queued <= 0) return true;
        if (Now() - written > kOutputDrainSeconds) return false;
        const double lineTime = kCharacterSeconds * static_cast<double>(queued);
        Wait(std::min(lineTime, UntilPast(kOutputDrainSeconds, Now() - written)), Waking::kInput);
    }
}

std::optional<int> DownloadRun::AwaitAnswer(bool firstPass) {
    const double start = Now();
    for (;;) {
        const int waiting = Port().GetInQLen();
        if (firstPass || waiting > 0) return waiting;
        // A port that reports an error has lost its sensor (hang-up, adapter pulled): no
        // answer can come, and waiting on would only hide that.
        if (waiting < 0) return std::nullopt;
        if (Now() - start > kAnswerWaitSeconds) return std::nullopt;
        Wait(UntilPast(kAnswerWaitSeconds, Now() - start), Waking::kInput);
    }
}

// Reads the answer on until the line has been quiet for kAnswerQuietSeconds. A boot loader
// that never falls quiet is read for at most the answer wait, so that the pass can still
// see a disarm.
void DownloadRun::ReceiveAnswer(int waiting) {
    const double start = Now();
    ReceiveWaiting(waiting);
    double quietUntil = Now() + kAnswerQuietSeconds;
    for (double now = Now(); now < quietUntil && now - start <= kAnswerWaitSeconds; now = Now()) {
        Wait(quietUntil - now, Waking::kInput);
        const int more = Port().GetInQLen();
        if (more < 0) return;
        if (more > 0) {
            ReceiveWaiting(more);
            quietUntil = Now() + kAnswerQuietSeconds;
        }
    }
}

// Reads the waiting characters in chunks, each shown as it stands and added to the
// answer text. A NUL ends a chunk early (it is the read's termination character); what
// follows it is read in a later pass.
void DownloadRun::ReceiveWaiting(int count) {
    std::array<std::uint8_t, kReceiveChunkCapacity> chunk{};
    int remaining = count;
    while (remaining > 0) {
        const int wanted = std::min(remaining, kReceiveChunkCapacity);
        const int got = Port().ComRdTerm(chunk.data(), wanted, 0);
        if (got <= 0) return;
        const std::string_view text(reinterpret_cast<const char*>(chunk.data()),
                                    static_cast<std::size_t>(got));
        link_.Status().Append(text);
        answer_.append(text);
        if (answer_.size() > kAnswerTextCapacity) {
            answer_.erase(0, answer_.size() - kAnswerTextCapacity);
        }
        if (got < wanted) return;
        remaining -= got;
    }
}

void DownloadRun::ShowProgress(int done) {
    for (; shown_ < done; ++shown_) progress_.Advance();
}

}  // namespace

bool FirmwareDownload::DownloadFirmware(const ProjectSettingsRecord& project, int selector) {
    DownloadRun run(link_, progress_, DownloadArmed);
    const SignatureRules rules{trustedKeyDirectories_, project.signingKeyId};
    return run.Run(SrecordPathOf(project, selector), rules, Signatures);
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
