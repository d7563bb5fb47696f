#pragma once
// Fault injection: which misbehaviour applies to which request, and how a reply is
// bent into the byte segments that actually go on the line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire.h"

namespace vantrel::sim {

enum class FaultKind {
    // Control-unit frames; counted per request frame.
    kSilence,
    kRefuseOrder,
    kRefuseComm,
    kRefuseOther,
    kBadHeaderCrc,
    kBadStartByte,
    kShortData,
    kBadDataCrc,
    kSplitHeader,
    kSurplus,
    kDelay,
    kHangup,
    kHugeLength,
    kHalfData,
    kSilentWrite,  // a page write acknowledged but not stored
    // Boot loader; counted per S-record (no-prompt, late-prompt, error-before-prompt: per
    // restart).
    kNoPrompt,
    kRecordSilence,
    kRecordError,
    kXoff,
    kLatePrompt,
    kErrorBeforePrompt,
    kLateAnswer,
    kRecordHangup,
};

struct Fault {
    FaultKind kind = FaultKind::kSilence;
    unsigned onlyNumber = 0;  // 0: every request (or record)
    unsigned valueMs = 0;     // delay=MS, late-prompt=MS
    bool andAfter = false;    // KIND@N+: request N and every later one
};

// KIND, KIND@N, KIND@N+, KIND=MS, KIND=MS@N (delay and late-prompt take MS).
std::optional<Fault> ParseFault(std::string_view text, std::string& error);
std::string FaultNames();

class FaultPlan {
public:
    explicit FaultPlan(std::vector<Fault> faults) : faults_(std::move(faults)) {}
    // The faults of the given kinds' domain that hit the numbered request/record.
    std::vector<Fault> ForFrame(unsigned number) const;
    std::vector<Fault> ForRecord(unsigned number) const;

private:
    static bool Hits(const Fault& fault, unsigned number);

    std::vector<Fault> faults_;
};

bool IsBootLoaderFault(FaultKind kind);
bool HasFault(std::span<const Fault> active, FaultKind kind);

struct Segment {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pauseBefore{0};
    bool hangupAfter = false;
};

inline constexpr std::uint16_t kHugeLength = 1200;
inline constexpr std::size_t kSurplusBytes = 16;

std::vector<Segment> ShapeReply(Reply reply, std::span<const Fault> active,
                                std::chrono::milliseconds splitPause);

}  // namespace vantrel::sim
