#pragma once
// The boot loader's side of the download: S-records arrive without line ends, one after
// the other; each gets a short answer, the termination record starts the application.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::sim {

inline constexpr std::string_view kBootPrompt = "\r\n\r\n Waiting for application S-Record.";

// Cuts the incoming characters into records: a record ends where the next 'S' begins,
// or when the line has been idle for the gap.
class RecordAssembler {
public:
    void Feed(std::span<const std::uint8_t> bytes);
    // The next finished record, if one is.
    std::optional<std::string> Next();
    // The record in progress, finished by the idle gap.
    std::optional<std::string> TakePending();
    bool HasPending() const { return !pending_.empty(); }
    void Clear();

private:
    std::string pending_;
    std::string finished_;  // records cut but not yet taken, '\n' separated
};

struct RecordAnswer {
    std::string text;
    bool startsApplication = false;
};

// Checks the record (type, length, hex digits, checksum) and words the answer.
RecordAnswer AnswerRecord(std::string_view record);

}  // namespace vantrel::sim
