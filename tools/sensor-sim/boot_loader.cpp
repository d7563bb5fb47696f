/*
 * Cuts a byte stream into S-records, checks them and words the replies. Feed gathers characters in
 * pending_ and moves each record it cuts to finished_, from which Next hands them out oldest
 * first, while TakePending gives up the unfinished rest. AnswerRecord takes the text of one
 * record, leaves the checks to ParseRecord and reports through its flag whether the application is
 * to start.
 */
#include "boot_loader.h"

#include <cstdio>
#include <vector>

namespace vantrel::sim {
namespace {

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

// An odd length or a single wrong character voids the whole string; "03FC" gives the bytes 3 and
// 252.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto high = HexDigit(hex[i]);
        const auto low = HexDigit(hex[i + 1]);
        if (!high || !low) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high * 16 + *low));
    }
    return bytes;
}

// Address width in bytes by record type; 0 for types that do not exist.
unsigned AddressBytes(char type) {
    switch (type) {
        case '0':
        case '1':
        case '5':
        case '9':
            return 2;
        case '2':
        case '6':
        case '8':
            return 3;
        case '3':
        case '7':
            return 4;
        default:
            return 0;
    }
}

bool IsTermination(char type) { return type == '7' || type == '8' || type == '9'; }

std::string StartText(const ParsedRecord& record) {
    char text[64];
    // The width follows the record type: address 0 reads 0x0000 after an S9 and 0x00000000 after
    // an S7.
    std::snprintf(text, sizeof text, "\r\nApplication started from address 0x%0*lX\r\n",
                  static_cast<int>(record.addressBytes * 2),
                  static_cast<unsigned long>(record.address));
    return text;
}

}  // namespace

void RecordAssembler::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        // Line ends are dropped even within a record, which keeps '\n' free as the separator in
        // finished_.
        if (byte == '\r' || byte == '\n') continue;
        // What is still pending here is incomplete. It is queued all the same, so that ParseRecord
        // can report it as a format error instead of it vanishing.
        if (byte == 'S' && !pending_.empty()) {
            finished_ += pending_;
            finished_ += '\n';
            pending_.clear();
        }
        pending_ += static_cast<char>(byte);
        if (PendingIsComplete()) {
            finished_ += pending_;
            finished_ += '\n';
            pending_.clear();
        }
    }
}

// The count field gives the number of digit pairs after it: S9030000FC announces 3 and is complete
// at 4 + 2 * 3 = 10 characters. Feed asks after every character, so the exact length cannot be
// stepped over. With an unreadable count, only the next 'S' or TakePending ends the record.
bool RecordAssembler::PendingIsComplete() const {
    if (pending_.size() < 4 || pending_[0] != 'S') return false;
    const auto high = HexDigit(pending_[2]);
    const auto low = HexDigit(pending_[3]);
    return high && low && pending_.size() == 4 + 2 * (*high * 16 + *low);
}

std::optional<std::string> RecordAssembler::Next() {
    const auto end = finished_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string record = finished_.substr(0, end);
    finished_.erase(0, end + 1);
    return record;
}

std::optional<std::string> RecordAssembler::TakePending() {
    if (pending_.empty()) return std::nullopt;
    std::string record;
    record.swap(pending_);
    return record;
}

void RecordAssembler::Clear() {
    pending_.clear();
    finished_.clear();
}

// The status starts as kFormatError, so each early return before the checksum test reports a
// format error.
ParsedRecord ParseRecord(std::string_view record) {
    ParsedRecord parsed;
    if (record.size() < 4 || record[0] != 'S') return parsed;
    parsed.type = record[1];
    parsed.addressBytes = AddressBytes(parsed.type);
    const auto bytes = HexBytes(record.substr(2));
    if (parsed.addressBytes == 0 || !bytes || bytes->empty()) return parsed;
    const std::size_t count = (*bytes)[0];
    // The count covers address, data and checksum but not itself, so it is at least the address
    // width plus one.
    if (count != bytes->size() - 1 || count < parsed.addressBytes + 1) return parsed;

    unsigned sum = 0;
    // The sum includes the count and the checksum byte: for S9030000FC it is 03 + 00 + 00 + FC =
    // FF.
    for (std::uint8_t byte : *bytes) sum += byte;
    if ((sum & 0xFFU) != 0xFFU) {
        parsed.status = ParsedRecord::Status::kChecksumError;
        return parsed;
    }
    // The address comes high byte first: 12 34 becomes 0x1234.
    for (unsigned i = 0; i < parsed.addressBytes; ++i) {
        parsed.address = parsed.address * 256 + (*bytes)[1 + i];
    }
    parsed.data.assign(bytes->begin() + 1 + parsed.addressBytes, bytes->end() - 1);
    parsed.status = ParsedRecord::Status::kOk;
    return parsed;
}

bool IsDataRecord(const ParsedRecord& record) {
    return record.status == ParsedRecord::Status::kOk &&
           (record.type == '1' || record.type == '2' || record.type == '3');
}

RecordAnswer AnswerRecord(std::string_view record) {
    const ParsedRecord parsed = ParseRecord(record);
    switch (parsed.status) {
        case ParsedRecord::Status::kFormatError:
            return {"\r\nFormat Error\r\n", false};
        case ParsedRecord::Status::kChecksumError:
            return {"\r\nChecksum Error\r\n", false};
        case ParsedRecord::Status::kOk:
            break;
    }
    if (IsTermination(parsed.type)) return {StartText(parsed), true};
    // Valid records that carry no data, such as S0 and S5, get the same OK as data records.
    return {std::string("\r\nS") + parsed.type + " OK", false};
}

}  // namespace vantrel::sim
