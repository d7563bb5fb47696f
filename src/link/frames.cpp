#include <algorithm>
#include <cstdint>

#include "link/frame_crc.h"
#include "link/frame_texts.h"
#include "link/link.h"
#include "platform/baud_rates.h"
#include "platform/text_bytes.h"

namespace vantrel {

namespace {

constexpr std::uint8_t kStartByte = 0x55;
constexpr std::uint8_t kNoDataCrc = 0xAA;
constexpr double kReplyTimeoutSeconds = 3.0;
constexpr int kHeaderBytes = static_cast<int>(kHeaderSize);
constexpr int kMaxDataBytes = static_cast<int>(kMaxDataLength);
constexpr std::uint16_t kMaxDataWords = static_cast<std::uint16_t>(kMaxDataLength / 2);

// A character of 10 bits at the link's bit rate.
double CharacterSeconds(const Link& link) {
    return 10.0 / static_cast<double>(BaudRateFor(link.BaudIndex()));
}

void PutWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

// Polls until `awaited` bytes are queued, more than 3.0 s have passed, or a stop is requested.
// Between passes it sleeps until input or an event comes; while the reply flows, for as long
// as the line takes to carry the rest, instead of waking for every byte.
// Bytes that show up in the very pass in which the time runs out still count.
Link::Arrival Link::AwaitBytes(Link& link, int awaited) {
    const double start = link.TimeSource().Now();
    bool timedOut = false;
    int queued = 0;
    int queuedBefore = 0;
    for (;;) {
        link.Events().ProcessSystemEvents();
        if (link.StopRequested()) return Arrival::kStopped;
        queued = link.Port().InputWaiting();
        const double elapsed = link.TimeSource().Now() - start;
        if (elapsed > kReplyTimeoutSeconds) {
            timedOut = true;
            break;
        }
        if (queued >= awaited) break;
        const double limit = UntilPast(kReplyTimeoutSeconds, elapsed);
        if (queued > queuedBefore) {
            const double rest = static_cast<double>(awaited - queued) * CharacterSeconds(link);
            link.Events().Wait(link.Port(), std::min(rest, limit), Waking::kDeadline);
        } else {
            link.Events().Wait(link.Port(), limit, Waking::kInputOrEvent);
        }
        queuedBefore = std::max(queued, 0);
    }
    if (queued >= awaited) timedOut = false;
    return timedOut ? Arrival::kTimedOut : Arrival::kArrived;
}

bool Link::Exchange(std::uint8_t command, std::uint16_t parameter,
                    std::span<const std::uint16_t> data) {
    BuildRequest(command, parameter, data);
    return ExchangeFrames(kHeaderBytes + 2 * static_cast<int>(data.size()));
}

void Link::BuildRequest(std::uint8_t command, std::uint16_t parameter,
                        std::span<const std::uint16_t> data) {
    const auto dataLength = static_cast<std::uint16_t>(2 * data.size());
    std::uint8_t* frame = requestFrame_.data();
    frame[0] = kStartByte;
    frame[1] = command;
    PutWord(frame + 2, parameter);
    PutWord(frame + 4, dataLength);
    frame[6] = kNoDataCrc;
    if (dataLength > 0) {
        std::uint8_t* dataBytes = frame + kHeaderSize;
        const std::size_t words = std::min<std::size_t>(data.size(), kMaxDataWords);
        for (std::size_t i = 0; i < words; ++i) PutWord(dataBytes + 2 * i, data[i]);
        frame[6] = FrameCrc(frame, kHeaderBytes, std::min<int>(dataLength, kMaxDataBytes));
    }
    frame[7] = FrameCrc(frame, 0, kHeaderBytes - 1);
}

bool Link::ExchangeFrames(int sendCount) {
    if (StopRequested()) return false;
    replyFrame_.fill(0);
    Port().DiscardInput();
    Port().DiscardOutput();
    const int count = std::clamp(sendCount, 0, static_cast<int>(kFrameBufferSize));
    Port().Write(requestFrame_.data(), count);
    if (!ReceiveHeaderFrame()) return false;
    if (replyHeader_.dataLength > 0) return ReceiveDataFrame();
    return true;
}

bool Link::ReceiveHeaderFrame() {
    const Arrival arrival = AwaitBytes(*this, kHeaderBytes);
    if (arrival == Arrival::kStopped) return false;
    const bool timedOut = arrival == Arrival::kTimedOut;
    const int comStatus = Port().LineStatus();
    Port().Read(replyFrame_.data(), kHeaderBytes);
    if (timedOut || comStatus > 0) {
        ReportFailure(frame_texts::kNoHeaderData);
        return false;
    }
    if (!CheckHeaderFrame()) return false;
    if (replyHeader_.replyCode == 0) {
        for (const auto& refusal : frame_texts::kRefusals) {
            if (replyHeader_.errorCode == refusal.errorCode) {
                ReportFailure(refusal.text);
                return false;
            }
        }
    }
    return true;
}

bool Link::ReceiveDataFrame() {
    // CheckHeaderFrame refuses longer data; the bound keeps the buffer safe regardless.
    const int length = std::min<int>(replyHeader_.dataLength, kMaxDataBytes);
    const Arrival arrival = AwaitBytes(*this, length);
    if (arrival == Arrival::kStopped) return false;
    const bool timedOut = arrival == Arrival::kTimedOut;
    const int comStatus = Port().LineStatus();
    Port().Read(replyFrame_.data() + kHeaderSize, length);
    if (timedOut || comStatus > 0) {
        ReportFailure(frame_texts::kNoData);
        return false;
    }
    if (FrameCrc(replyFrame_.data(), kHeaderBytes, length) == replyHeader_.dataCrc) return true;
    ReportFailure(frame_texts::kDataIncorrect);
    return false;
}

bool Link::CheckHeaderFrame() {
    const std::uint8_t* frame = replyFrame_.data();
    const std::uint16_t dataLength = GetWord(frame + 4);
    // A length beyond the buffer can only come from a corrupted or foreign frame.
    const bool correct = FrameCrc(frame, 0, kHeaderBytes) == 0 && frame[0] == kStartByte &&
                         dataLength <= kMaxDataLength;
    if (!correct) {
        ReportFailure(frame_texts::kHeaderIncorrect);
        return false;
    }
    replyHeader_.replyCode = frame[1];
    replyHeader_.errorCode = GetWord(frame + 2);
    replyHeader_.dataLength = dataLength;
    replyHeader_.dataCrc = frame[6];
    return true;
}

void Link::ReportFailure(std::string_view text) {
    status_.Append(ShownMessage(text));
    status_.Append(frame_texts::kFailureEnd);
}

// ReadPage takes words only from a data frame that holds them all; the bound keeps the
// buffer safe regardless.
void Link::TakeReceivedWords(std::span<std::uint16_t> words) const {
    const std::size_t count = std::min<std::size_t>(words.size(), kMaxDataWords);
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = GetWord(replyFrame_.data() + kHeaderSize + 2 * i);
    }
}

// One timed wait; it is taken up again only when the event loop ended it early (a quit).
// Nothing on the port ends it, only a stop request.
bool Link::PauseWithEvents(double seconds) {
    const double start = clock_.Now();
    while (clock_.Now() - start < seconds) {
        events_.ProcessSystemEvents();
        if (StopRequested()) return false;
        events_.Wait(closed_, seconds - (clock_.Now() - start), Waking::kDeadline);
    }
    return true;
}

std::string ShownMessage(std::string_view text) {
    return CutToWholeCharacters(text, kMaxMessageLength);
}

}  // namespace vantrel
