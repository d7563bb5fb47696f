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

std::string StartText(std::span<const std::uint8_t> address) {
    unsigned long value = 0;
    for (std::uint8_t byte : address) value = value * 256 + byte;
    char text[64];
    std::snprintf(text, sizeof text, "\r\nApplication started from address 0x%0*lX\r\n",
                  static_cast<int>(address.size() * 2), value);
    return text;
}

}  // namespace

void RecordAssembler::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        if (byte == '\r' || byte == '\n') continue;
        if (byte == 'S' && !pending_.empty()) {
            finished_ += pending_;
            finished_ += '\n';
            pending_.clear();
        }
        pending_ += static_cast<char>(byte);
    }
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

RecordAnswer AnswerRecord(std::string_view record) {
    const RecordAnswer formatError{"\r\nFormat Error\r\n", false};
    if (record.size() < 4 || record[0] != 'S') return formatError;
    const char type = record[1];
    const unsigned addressBytes = AddressBytes(type);
    const auto bytes = HexBytes(record.substr(2));
    if (addressBytes == 0 || !bytes || bytes->empty()) return formatError;
    const std::size_t count = (*bytes)[0];
    if (count != bytes->size() - 1 || count < addressBytes + 1) return formatError;

    unsigned sum = 0;
    for (std::uint8_t byte : *bytes) sum += byte;
    if ((sum & 0xFFU) != 0xFFU) return {"\r\nChecksum Error\r\n", false};

    if (IsTermination(type)) {
        return {StartText(std::span<const std::uint8_t>(*bytes).subspan(1, addressBytes)), true};
    }
    return {std::string("\r\nS") + type + " OK", false};
}

}  // namespace vantrel::sim
