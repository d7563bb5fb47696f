/*
 * Turns fault texts into Fault values, picks those that hit a given request or record, and bends a
 * reply accordingly. One table ties each name to its kind and to the count it follows, frames or
 * boot loader events, and parsing, the name list and the plan all read it. ShapeReply then works
 * in a fixed order: faults that change the reply come before its header is encoded, faults that
 * damage the bytes come after, and pauses are set last.
 */
#include "faults.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "crc8.h"

namespace vantrel::sim {
namespace {

struct FaultName {
    std::string_view name;
    FaultKind kind;
    bool bootLoader;
};

// A kind can be asked for only by its name here. The last field decides whether ForFrame or
// ForRecord returns it, so a wrong flag would count the fault against the wrong numbers.
constexpr std::array<FaultName, 23> kFaultNames{{
    {"silence", FaultKind::kSilence, false},
    {"refuse-order", FaultKind::kRefuseOrder, false},
    {"refuse-comm", FaultKind::kRefuseComm, false},
    {"refuse-other", FaultKind::kRefuseOther, false},
    {"bad-header-crc", FaultKind::kBadHeaderCrc, false},
    {"bad-start-byte", FaultKind::kBadStartByte, false},
    {"short-data", FaultKind::kShortData, false},
    {"bad-data-crc", FaultKind::kBadDataCrc, false},
    {"split-header", FaultKind::kSplitHeader, false},
    {"surplus", FaultKind::kSurplus, false},
    {"delay", FaultKind::kDelay, false},
    {"hangup", FaultKind::kHangup, false},
    {"huge-length", FaultKind::kHugeLength, false},
    {"half-data", FaultKind::kHalfData, false},
    {"silent-write", FaultKind::kSilentWrite, false},
    {"no-prompt", FaultKind::kNoPrompt, true},
    {"record-silence", FaultKind::kRecordSilence, true},
    {"record-error", FaultKind::kRecordError, true},
    {"xoff", FaultKind::kXoff, true},
    {"late-prompt", FaultKind::kLatePrompt, true},
    {"error-before-prompt", FaultKind::kErrorBeforePrompt, true},
    {"late-answer", FaultKind::kLateAnswer, true},
    {"record-hangup", FaultKind::kRecordHangup, true},
}};

bool TakesMilliseconds(FaultKind kind) {
    return kind == FaultKind::kDelay || kind == FaultKind::kLatePrompt;
}

constexpr std::uint8_t kWrongStartByte = 0x54;

// The whole text has to be decimal digits: from_chars takes no sign or space for an unsigned
// value, and an empty text, a trailing character or an overflow gives nothing.
std::optional<unsigned> ParseNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::uint8_t> HugeData() {
    std::vector<std::uint8_t> data(kHugeLength);
    // The cast wraps, so the data counts from 0 to 255 and starts again at byte 256.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    return data;
}

// Looks like the start of another reply, so a reader that does not discard it trips.
std::vector<std::uint8_t> SurplusBytes() {
    std::vector<std::uint8_t> bytes(kSurplusBytes, kStartByte);
    bytes[1] = 0x01;
    return bytes;
}

// At most one refusal applies, the first in this order. The first two replace the whole reply and
// so drop its data, while refuse-other changes only the codes and leaves the data in place.
void ApplyRefusal(Reply& reply, std::span<const Fault> active) {
    if (HasFault(active, FaultKind::kRefuseOrder)) {
        reply = Reply{0, 1, {}};
    } else if (HasFault(active, FaultKind::kRefuseComm)) {
        reply = Reply{0, 2, {}};
    } else if (HasFault(active, FaultKind::kRefuseOther)) {
        reply.replyCode = 0;
        reply.errorCode = 3;
    }
}

std::vector<Segment> SplitHeader(const Header& header, std::vector<std::uint8_t> rest,
                                 std::chrono::milliseconds pause) {
    // The pieces are header bytes 0 to 2, bytes 3 to 5, and the remaining header bytes joined with
    // the data. Only the second and third wait for the pause, so the reply still starts on time.
    std::vector<Segment> segments(3);
    segments[0].bytes.assign(header.begin(), header.begin() + 3);
    segments[1].bytes.assign(header.begin() + 3, header.begin() + 6);
    segments[1].pauseBefore = pause;
    segments[2].bytes.assign(header.begin() + 6, header.end());
    segments[2].bytes.insert(segments[2].bytes.end(), rest.begin(), rest.end());
    segments[2].pauseBefore = pause;
    return segments;
}

}  // namespace

bool HasFault(std::span<const Fault> active, FaultKind kind) {
    return std::any_of(active.begin(), active.end(),
                       [kind](const Fault& fault) { return fault.kind == kind; });
}

bool IsBootLoaderFault(FaultKind kind) {
    return std::any_of(kFaultNames.begin(), kFaultNames.end(), [kind](const FaultName& entry) {
        return entry.kind == kind && entry.bootLoader;
    });
}

std::string FaultNames() {
    std::string names;
    for (const auto& entry : kFaultNames) {
        if (!names.empty()) names += ", ";
        names += entry.name;
        if (TakesMilliseconds(entry.kind)) names += "=MS";
    }
    return names;
}

std::optional<Fault> ParseFault(std::string_view text, std::string& error) {
    Fault fault;
    // The text is taken apart from its end. "delay=200@3+" first yields number 3 with andAfter
    // set, which leaves "delay=200", and that splits into the name "delay" and the value 200.
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        std::string_view numberText = text.substr(at + 1);
        if (numberText.ends_with('+')) {
            fault.andAfter = true;
            numberText.remove_suffix(1);
        }
        const auto number = ParseNumber(numberText);
        // Zero is refused because onlyNumber uses it to mean every request.
        if (!number || *number == 0) {
            error = "fault number must be 1 or more: " + std::string(text);
            return std::nullopt;
        }
        fault.onlyNumber = *number;
        text = text.substr(0, at);
    }
    std::string_view value;
    if (const auto eq = text.find('='); eq != std::string_view::npos) {
        value = text.substr(eq + 1);
        text = text.substr(0, eq);
    }
    const auto entry = std::find_if(kFaultNames.begin(), kFaultNames.end(),
                                    [text](const FaultName& e) { return e.name == text; });
    if (entry == kFaultNames.end()) {
        error = "unknown fault '" + std::string(text) + "'; known: " + FaultNames();
        return std::nullopt;
    }
    fault.kind = entry->kind;
    if (TakesMilliseconds(fault.kind)) {
        // A missing value is an empty text, which ParseNumber rejects, so a bare "delay" ends here
        // too.
        const auto ms = ParseNumber(value);
        if (!ms) {
            error = std::string(text) + " needs =MS";
            return std::nullopt;
        }
        fault.valueMs = *ms;
    } else if (!value.empty()) {
        error = "fault '" + std::string(text) + "' takes no value";
        return std::nullopt;
    }
    return fault;
}

// With "@3", only number 3 hits; with "@3+", 3, 4 and later ones do; without a number, all do.
bool FaultPlan::Hits(const Fault& fault, unsigned number) {
    return fault.onlyNumber == 0 || fault.onlyNumber == number ||
           (fault.andAfter && number > fault.onlyNumber);
}

std::vector<Fault> FaultPlan::ForFrame(unsigned number) const {
    std::vector<Fault> active;
    for (const auto& fault : faults_) {
        // Frames and records are counted apart, so a boot loader fault "@2" must not be matched
        // against frame 2.
        if (IsBootLoaderFault(fault.kind)) continue;
        if (Hits(fault, number)) active.push_back(fault);
    }
    return active;
}

std::vector<Fault> FaultPlan::ForRecord(unsigned number) const {
    std::vector<Fault> active;
    for (const auto& fault : faults_) {
        if (!IsBootLoaderFault(fault.kind)) continue;
        if (Hits(fault, number)) active.push_back(fault);
    }
    return active;
}

std::vector<Segment> ShapeReply(Reply reply, std::span<const Fault> active,
                                std::chrono::milliseconds splitPause) {
    // Silence wins over every other fault. A hangup sends no bytes either, but needs one empty
    // segment to carry its flag.
    if (HasFault(active, FaultKind::kSilence)) return {};
    if (HasFault(active, FaultKind::kHangup)) return {Segment{{}, {}, true}};

    ApplyRefusal(reply, active);
    if (HasFault(active, FaultKind::kHugeLength)) reply.data = HugeData();
    // Less data than asked for, but announced and checked as such.
    if (HasFault(active, FaultKind::kHalfData)) reply.data.resize(reply.data.size() / 2);

    // Length and CRC are taken from the data as it stands now. Of 512 bytes, half-data has already
    // left 256 and the header announces 256; short-data cuts further down, so the header still
    // announces 512 while 256 are sent.
    Header header = EncodeHeader(reply.replyCode, reply.errorCode,
                                 static_cast<std::uint16_t>(reply.data.size()), Crc8(reply.data));
    if (HasFault(active, FaultKind::kBadStartByte)) {
        header[0] = kWrongStartByte;
        // Sealed again after the change, so that the start byte is what is wrong. The next fault
        // inverts byte 7 after sealing and must stay behind this one, or sealing could undo it.
        SealHeader(header);
    }
    if (HasFault(active, FaultKind::kBadHeaderCrc)) header[7] ^= 0xFFU;

    std::vector<std::uint8_t> rest = std::move(reply.data);
    // One flipped bit is enough, as a CRC catches every single-bit error. Empty data has no byte
    // to flip.
    if (!rest.empty() && HasFault(active, FaultKind::kBadDataCrc)) rest[rest.size() / 2] ^= 0x01U;
    if (HasFault(active, FaultKind::kShortData)) rest.resize(rest.size() / 2);
    if (HasFault(active, FaultKind::kSurplus)) {
        const auto surplus = SurplusBytes();
        rest.insert(rest.end(), surplus.begin(), surplus.end());
    }

    std::vector<Segment> segments;
    if (HasFault(active, FaultKind::kSplitHeader)) {
        segments = SplitHeader(header, std::move(rest), splitPause);
    } else {
        Segment whole{{header.begin(), header.end()}, {}, false};
        whole.bytes.insert(whole.bytes.end(), rest.begin(), rest.end());
        segments.push_back(std::move(whole));
    }
    // Several delays add up: 100 and 50 hold the first segment back by 150 ms. There is at least
    // one segment by now.
    for (const auto& fault : active) {
        if (fault.kind == FaultKind::kDelay) {
            segments.front().pauseBefore += std::chrono::milliseconds(fault.valueMs);
        }
    }
    return segments;
}

}  // namespace vantrel::sim
