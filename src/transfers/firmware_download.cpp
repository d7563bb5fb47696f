#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transfers/download.h"
#include "transfers/download_texts.h"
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
constexpr std::size_t kAnswerTextCapacity = 4095;
constexpr int kReceiveChunkCapacity = 499;
constexpr int kLineCapacity = static_cast<int>(kSrecordMaxLineLength);
constexpr std::uint16_t kRestartParameter = 0x00BB;

const std::string& SrecordPath(const ProjectSettingsRecord& project, int selector) {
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

// One call of DownloadFirmware: the answer text lives exactly as long as the call.
class DownloadRun {
public:
    DownloadRun(Link& link, Progress& progress, std::uint16_t& armed)
        : link_(link),
          port_(link.Port()),
          portNumber_(link.LinkSettings.portNumber),
          progress_(progress),
          armed_(armed) {}

    void Run(const std::string& path);

private:
    enum class StreamEnd { kRanToEnd, kReturnedEarly };

    double Now() { return link_.TimeSource().Now(); }
    void Report(std::string_view text) { link_.Status().Append(text); }
    void Fail(std::string_view text) {
        Report(text);
        link_.SequenceOk = 0;
    }
    bool AnswerHolds(std::string_view marker) const {
        return answer_.find(marker) != std::string::npos;
    }

    void RequestRestart();
    // False when the operator disarmed the download while it waited.
    bool AwaitPrompt();
    // lineCount: the lines the check counted, which the progress bar shows as its total.
    StreamEnd StreamLines(TextLineFile& file, int lineCount);
    bool SendLine(const char* line, int length);
    bool AwaitOutputDrained();
    // The count of waiting characters, or nullopt when no answer came in time.
    std::optional<int> AwaitAnswer(bool firstPass);
    void ReceiveWaiting(int count);

    Link& link_;
    Rs232& port_;
    const int portNumber_;
    Progress& progress_;
    std::uint16_t& armed_;
    std::string answer_;  // the newest kAnswerTextCapacity characters
};

void DownloadRun::Run(const std::string& path) {
    answer_.clear();
    // A damaged file found by the boot loader halfway through leaves the sensor without
    // firmware, so the file is refused while the old firmware still runs.
    const SrecordFileCheck check = CheckSrecordFile(path);
    if (!check.Ok()) {
        Fail(check.statusText);
        return;
    }
    RequestRestart();
    link_.OpenPortForDownload();
    armed_ = 1;
    link_.SequenceOk = 1;
    if (!AwaitPrompt()) {
        Fail(texts::kAbortedWaiting);
        return;
    }
    // A file that no longer opens reads as ended: nothing is sent and the answer wait fails.
    TextLineFile file;
    file.Open(path);
    const StreamEnd end = StreamLines(file, check.lineCount);
    file.Close();
    if (end == StreamEnd::kReturnedEarly) return;
    link_.PauseWithEvents(kSettlePauseSeconds);
    link_.OpenPort();
}

void DownloadRun::RequestRestart() {
    link_.BuildRequest(CMD_RESTART, 0, kRestartParameter, 0);
    if (link_.ExchangeFrames(static_cast<int>(kHeaderSize)) != 1) {
        Report(texts::kRestartNotAcknowledged);
    }
}

bool DownloadRun::AwaitPrompt() {
    const double start = Now();
    for (;;) {
        bool ends = false;
        const int waiting = port_.GetInQLen(portNumber_);
        if (waiting > 0) {
            ReceiveWaiting(waiting);
            if (AnswerHolds(texts::kPrompt)) ends = true;
        }
        if (Now() - start > kPromptWaitSeconds) ends = true;
        if (armed_ == 0) return false;
        link_.Events().ProcessSystemEvents();
        if (ends) return true;
        if (waiting <= 0) port_.WaitForInput(portNumber_, kPollSliceSeconds);
    }
}

DownloadRun::StreamEnd DownloadRun::StreamLines(TextLineFile& file, int lineCount) {
    progress_.Start(texts::kProgressStep, texts::kProgressUnit, lineCount);
    std::array<char, kLineCapacity> line{};
    double lastActivity = Now();
    bool firstPass = true;
    for (;;) {
        bool ends = false;
        const int length = file.ReadLine(line.data(), kLineCapacity);
        const bool sent = length > 0 && SendLine(line.data(), length);
        if (length > 0 && !sent) {
            Fail(texts::kCouldNotWrite);
            progress_.Finish();
            return StreamEnd::kReturnedEarly;
        }
        if (length >= 0) progress_.Advance();

        const std::optional<int> waiting = AwaitAnswer(firstPass);
        if (!waiting) {
            Fail(texts::kNoAnswer);
            progress_.Finish();
            return StreamEnd::kReturnedEarly;
        }
        firstPass = false;
        if (*waiting > 0) {
            lastActivity = Now();
            ReceiveWaiting(*waiting);
            if (AnswerHolds(texts::kStartMarker)) {
                Report(texts::kSuccessful);
                ends = true;
            }
            if (AnswerHolds(texts::kErrorMarker)) {
                Fail(texts::kFailed);
                ends = true;
            }
        }
        if (armed_ == 0 || Now() - lastActivity > kInactivityLimitSeconds) {
            Fail(texts::kAbortedStreaming);
            ends = true;
        }
        link_.Events().ProcessSystemEvents();
        if (ends) break;
        // Nothing went out and nothing came in, as on a port that has failed: pause.
        if (*waiting <= 0 && length <= 0) port_.WaitForInput(portNumber_, kPollSliceSeconds);
    }
    progress_.Finish();
    return StreamEnd::kRanToEnd;
}

// False when the line is still not out of the output queue 3.0 s after the write.
bool DownloadRun::SendLine(const char* line, int length) {
    port_.ComWrt(portNumber_, reinterpret_cast<const std::uint8_t*>(line), length);
    return AwaitOutputDrained();
}

bool DownloadRun::AwaitOutputDrained() {
    const double written = Now();
    for (;;) {
        if (port_.GetOutQLen(portNumber_) <= 0) return true;
        if (Now() - written > kOutputDrainSeconds) return false;
        port_.WaitForInput(portNumber_, kPollSliceSeconds);
    }
}

std::optional<int> DownloadRun::AwaitAnswer(bool firstPass) {
    const double start = Now();
    for (;;) {
        const int waiting = port_.GetInQLen(portNumber_);
        if (waiting != 0 || firstPass) return waiting;
        if (Now() - start > kAnswerWaitSeconds) return std::nullopt;
        port_.WaitForInput(portNumber_, kPollSliceSeconds);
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
        const int got = port_.ComRdTerm(portNumber_, chunk.data(), wanted, 0);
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

}  // namespace

void FirmwareDownload::DownloadFirmware(const ProjectSettingsRecord& project, int selector) {
    DownloadRun run(link_, progress_, DownloadArmed);
    run.Run(SrecordPath(project, selector));
}

}  // namespace vantrel
