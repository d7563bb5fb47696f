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
    return 10.0 / static_cast<double>(BaudRateFor(link.LinkSettings.baudIndex));
}

void PutWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Polls until `awaited` bytes are queued or more than 3.0 s have passed; true on time-out.
// Between passes it sleeps until input or an event comes; while the reply flows, for as long
// as the line takes to carry the rest, instead of waking for every byte.
// Bytes that show up in the very pass in which the time runs out still count.
bool AwaitBytes(Link& link, int awaited) {
    const double start = link.TimeSource().Now();
    bool timedOut = false;
    int queued = 0;
    int queuedBefore = 0;
    for (;;) {
        link.Events().ProcessSystemEvents();
        queued = link.Port().GetInQLen();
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
    return timedOut;
}

void Fail(Link& link, std::string_view message) {
    link.PutMessage(message);
    link.ReportFailure();
}

}  // namespace

void Link::BuildRequest(std::uint8_t command, std::uint16_t wordCount, std::uint16_t parameter,
                        std::uint16_t dataLength) {
    std::uint8_t* frame = RequestFrame.data();
    frame[0] = kStartByte;
    frame[1] = command;
    PutWord(frame + 2, parameter);
    PutWord(frame + 4, dataLength);
    frame[6] = kNoDataCrc;
    if (dataLength > 0) {
        std::uint8_t* data = frame + kHeaderSize;
        if (command == CMD_EEPROM_PAGE_READ) {
            PutWord(data, wordCount);
        } else {
            const std::uint16_t words = std::min(wordCount, kMaxDataWords);
            for (std::size_t i = 0; i < words; ++i) PutWord(data + 2 * i, PayloadWords[i]);
        }
        frame[6] = FrameCrc(frame, kHeaderBytes, std::min<int>(dataLength, kMaxDataBytes));
    }
    frame[7] = FrameCrc(frame, 0, kHeaderBytes - 1);
}

int Link::ExchangeFrames(int sendCount) {
    ReplyFrame.fill(0);
    Port().FlushInQ();
    Port().FlushOutQ();
    const int count = std::clamp(sendCount, 0, static_cast<int>(kFrameBufferSize));
    Port().ComWrt(RequestFrame.data(), count);
    if (ReceiveHeaderFrame() == -1) return -1;
    if (ReplyHeader.dataLength > 0) return ReceiveDataFrame();
    return 1;
}

int Link::ReceiveHeaderFrame() {
    const bool timedOut = AwaitBytes(*this, kHeaderBytes);
    const int comStatus = Port().GetComStat();
    Port().ComRd(ReplyFrame.data(), kHeaderBytes);
    if (timedOut || comStatus > 0) {
        Fail(*this, frame_texts::kNoHeaderData);
        return -1;
    }
    if (CheckHeaderFrame() == -1) return -1;
    if (ReplyHeader.replyCode == 0) {
        for (const auto& refusal : frame_texts::kRefusals) {
            if (ReplyHeader.errorCode == refusal.errorCode) {
                Fail(*this, refusal.text);
                return -1;
            }
        }
    }
    return 1;
}

int Link::ReceiveDataFrame() {
    // CheckHeaderFrame refuses longer data; the bound keeps the buffer safe regardless.
    const int length = std::min<int>(ReplyHeader.dataLength, kMaxDataBytes);
    const bool timedOut = AwaitBytes(*this, length);
    const int comStatus = Port().GetComStat();
    Port().ComRd(ReplyFrame.data() + kHeaderSize, length);
    if (timedOut || comStatus > 0) {
        Fail(*this, frame_texts::kNoData);
        return -1;
    }
    if (FrameCrc(ReplyFrame.data(), kHeaderBytes, length) == ReplyHeader.dataCrc) return 1;
    Fail(*this, frame_texts::kDataIncorrect);
    return -1;
}

int Link::CheckHeaderFrame() {
    const std::uint8_t* frame = ReplyFrame.data();
    const std::uint16_t dataLength = GetWord(frame + 4);
    // A length beyond the buffer can only come from a corrupted or foreign frame.
    const bool correct = FrameCrc(frame, 0, kHeaderBytes) == 0 && frame[0] == kStartByte &&
                         dataLength <= kMaxDataLength;
    if (!correct) {
        Fail(*this, frame_texts::kHeaderIncorrect);
        return -1;
    }
    ReplyHeader.replyCode = frame[1];
    ReplyHeader.errorCode = GetWord(frame + 2);
    ReplyHeader.dataLength = dataLength;
    ReplyHeader.dataCrc = frame[6];
    return 1;
}

void Link::ReportFailure() {
    status_.Append(MessageBuffer);
    status_.Append(frame_texts::kFailureEnd);
}

void Link::TakeReceivedWords(std::uint16_t count) {
    const std::uint16_t words = std::min(count, kMaxDataWords);
    for (std::size_t i = 0; i < words; ++i) {
        PayloadWords[i] = GetWord(ReplyFrame.data() + kHeaderSize + 2 * i);
    }
}

// One timed wait; it is taken up again only when the event loop ended it early (a quit).
// Nothing on the port ends it.
void Link::PauseWithEvents(double seconds) {
    const double start = clock_.Now();
    while (clock_.Now() - start < seconds) {
        events_.ProcessSystemEvents();
        events_.Wait(closed_, seconds - (clock_.Now() - start), Waking::kDeadline);
    }
}

void Link::PutMessage(std::string_view text) {
    MessageBuffer = CutToWholeCharacters(text, kMessageBufferSize - 1);
}

}  // namespace vantrel
