#include <algorithm>
#include <cstdint>

#include "link/frame_texts.h"
#include "link/link.h"
#include "platform/baud_rates.h"
#include "platform/text_bytes.h"

namespace vantrel {

namespace {

constexpr double kReplyTimeoutSeconds = 3.0;
constexpr int kHeaderBytes = static_cast<int>(kHeaderSize);

// A character of 10 bits at the link's bit rate.
double CharacterSeconds(const Link& link) {
    return 10.0 / static_cast<double>(BaudRateFor(link.BaudIndex()));
}

// The refusal's text when its error code ends the exchange.
const frame_texts::RefusalText* RefusalOf(const ReplyHeaderRecord& header) {
    if (!IsRefusal(header)) return nullptr;
    for (const auto& refusal : frame_texts::kRefusals) {
        if (header.errorCode == refusal.errorCode) return &refusal;
    }
    return nullptr;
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

std::optional<Link::Reply> Link::Exchange(std::uint8_t command, std::uint16_t parameter,
                                          std::span<const std::uint16_t> data) {
    if (StopRequested()) return std::nullopt;
    const std::vector<std::uint8_t> request = EncodeRequest(command, parameter, data);
    Port().DiscardInput();
    Port().DiscardOutput();
    Port().Write(request.data(), static_cast<int>(request.size()));
    const auto header = ReceiveHeaderFrame();
    if (!header) return std::nullopt;
    if (header->dataLength == 0) return Reply{*header, {}};
    auto replyData = ReceiveDataFrame(*header);
    if (!replyData) return std::nullopt;
    return Reply{*header, std::move(*replyData)};
}

std::vector<std::uint8_t> Link::ReadReceived(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    Port().Read(bytes.data(), static_cast<int>(count));
    return bytes;
}

std::optional<ReplyHeaderRecord> Link::ReceiveHeaderFrame() {
    const Arrival arrival = AwaitBytes(*this, kHeaderBytes);
    if (arrival == Arrival::kStopped) return std::nullopt;
    const bool timedOut = arrival == Arrival::kTimedOut;
    const int comStatus = Port().LineStatus();
    const std::vector<std::uint8_t> bytes = ReadReceived(kHeaderSize);
    if (timedOut || comStatus > 0) {
        ReportFailure(frame_texts::kNoHeaderData);
        return std::nullopt;
    }
    const auto header = DecodeReplyHeader(bytes);
    if (!header) {
        ReportFailure(frame_texts::kHeaderIncorrect);
        return std::nullopt;
    }
    if (const auto* refusal = RefusalOf(*header)) {
        ReportFailure(refusal->text);
        return std::nullopt;
    }
    return header;
}

// DecodeReplyHeader refuses a length beyond the frame, so the data fits its buffer.
std::optional<std::vector<std::uint8_t>> Link::ReceiveDataFrame(const ReplyHeaderRecord& header) {
    const Arrival arrival = AwaitBytes(*this, header.dataLength);
    if (arrival == Arrival::kStopped) return std::nullopt;
    const bool timedOut = arrival == Arrival::kTimedOut;
    const int comStatus = Port().LineStatus();
    std::vector<std::uint8_t> bytes = ReadReceived(header.dataLength);
    if (timedOut || comStatus > 0) {
        ReportFailure(frame_texts::kNoData);
        return std::nullopt;
    }
    if (DataFrameIntact(header, bytes)) return bytes;
    ReportFailure(frame_texts::kDataIncorrect);
    return std::nullopt;
}

void Link::ReportFailure(std::string_view text) {
    status_.Append(ShownMessage(text));
    status_.Append(frame_texts::kFailureEnd);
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
