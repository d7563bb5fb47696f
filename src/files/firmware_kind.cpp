/*
 * Tells the kind of a firmware file from its first bytes and puts that kind into words for a
 * message. Empty and binary samples are sorted out first, so the S-record and Intel HEX tests see
 * only the first line of something that looks like text.
 */
#include "files/firmware_kind.h"

#include <algorithm>
#include <cstddef>

#include "platform/file_system.h"

namespace vantrel {
namespace {

// Enough for a few lines of any text format, and for a binary image to show itself.
constexpr std::size_t kSampleBytes = 4096;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A NUL, or control characters that no text file has, in more than one byte of sixteen.
bool LooksBinary(std::string_view start) {
    if (start.find('\0') != std::string_view::npos) return true;
    const auto controls = std::count_if(start.begin(), start.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as controls below
        // 0x20, and UTF-8 text as binary.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
    // One control byte in 16 gives 16 > 16, still text; one in 15 gives 16 > 15, binary.
    return static_cast<std::size_t>(controls) * 16 > start.size();
}

std::string_view FirstLine(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f");
    if (begin == std::string_view::npos) return {};
    text.remove_prefix(begin);
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

FirmwareKind FirmwareKindOf(std::string_view start) {
    if (start.empty()) return FirmwareKind::kEmpty;
    if (LooksBinary(start)) return FirmwareKind::kBinary;
    const std::string_view line = FirstLine(start);
    if (line.size() >= 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9') {
        return FirmwareKind::kSrecord;
    }
    if (line.size() >= 2 && line[0] == ':' && IsHexDigit(line[1])) return FirmwareKind::kIntelHex;
    // A file of nothing but blanks ends here too: FirstLine gives an empty line, which fails both
    // size tests.
    return FirmwareKind::kText;
}

FirmwareKind FirmwareKindOfFile(const std::string& path) {
    std::string contents;
    if (!ReadWholeFile(path, contents)) return FirmwareKind::kUnread;
    return FirmwareKindOf(std::string_view(contents).substr(0, kSampleBytes));
}

std::string_view FirmwareKindWords(FirmwareKind kind) {
    switch (kind) {
        case FirmwareKind::kIntelHex:
            return "an Intel HEX file";
        case FirmwareKind::kBinary:
            return "a binary file";
        case FirmwareKind::kText:
            return "a text file without S-records";
        case FirmwareKind::kEmpty:
            return "an empty file";
        case FirmwareKind::kSrecord:
        case FirmwareKind::kUnread:
            break;
    }
    return {};
}

}  // namespace vantrel
