#pragma once
// The boot loader's side of the download: S-records arrive without line ends, one after
// the other; each gets a short answer, the termination record starts the application.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sim {

inline constexpr std::string_view kBootPrompt = "\r\n\r\n Waiting for application S-Record.";

// Cuts the incoming characters into records: a record ends once it holds as many
// characters as its count field announces, where the next 'S' begins, or when the line
// has been idle for the gap.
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
    bool PendingIsComplete() const;

    std::string pending_;
    std::string finished_;  // records cut but not yet taken, '\n' separated
};

struct RecordAnswer {
    std::string text;
    bool startsApplication = false;
};

struct ParsedRecord {
    enum class Status { kOk, kFormatError, kChecksumError };
    Status status = Status::kFormatError;
    char type = 0;
    std::uint32_t address = 0;
    unsigned addressBytes = 0;
    std::vector<std::uint8_t> data;
};

// Checks the record (type, length, hex digits, checksum) and takes it apart.
ParsedRecord ParseRecord(std::string_view record);
bool IsDataRecord(const ParsedRecord& record);

// Checks the record and words the answer.
RecordAnswer AnswerRecord(std::string_view record);

}  // namespace vantrel::sim
