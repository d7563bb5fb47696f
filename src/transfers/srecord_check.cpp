/*
 * Checks that a firmware file is a complete, undamaged series of S-records and words the refusal
 * when it is not. CheckSrecordText walks the lines, CheckLine applies the rules that depend on
 * earlier lines, and CheckRecord examines one record by itself. The first fault is kept while the
 * remaining lines are still counted; the rules for the whole file are applied after the last line.
 */
#include "transfers/srecord_check.h"

#include <array>
#include <optional>

#include "files/text_line_file.h"
#include "platform/file_system.h"

namespace vantrel {
namespace {

struct FaultText {
    SrecordFault fault;
    std::string_view text;
};

// Looked up by fault, so the order is free, but a fault without an entry here would be reported
// with an empty text. The line length is spelled out in its text and must be changed along with
// kSrecordMaxLineLength.
constexpr std::array kFaultTexts{
    FaultText{SrecordFault::kNone, ""},
    FaultText{SrecordFault::kCannotRead, "FILE CAN NOT BE OPENED OR READ"},
    FaultText{SrecordFault::kNoDataRecord, "NO DATA RECORD (S1, S2 OR S3)"},
    FaultText{SrecordFault::kLineTooLong, "LINE LONGER THAN 1000 CHARACTERS"},
    FaultText{SrecordFault::kUnknownRecordType, "UNKNOWN RECORD TYPE"},
    FaultText{SrecordFault::kNotHexadecimal, "CHARACTERS THAT ARE NOT HEXADECIMAL"},
    FaultText{SrecordFault::kOddLength, "ODD NUMBER OF HEXADECIMAL DIGITS"},
    FaultText{SrecordFault::kByteCountMismatch, "BYTE COUNT DOES NOT MATCH THE LINE"},
    FaultText{SrecordFault::kRecordTooShort, "RECORD TOO SHORT FOR ITS TYPE"},
    FaultText{SrecordFault::kWrongChecksum, "WRONG CHECKSUM"},
    FaultText{SrecordFault::kNoTerminationRecord, "NO TERMINATION RECORD (S7, S8 OR S9)"},
    FaultText{SrecordFault::kDataAfterTermination, "RECORD AFTER THE TERMINATION RECORD"},
    FaultText{SrecordFault::kEmptyLine, "EMPTY LINE BEFORE THE TERMINATION RECORD"},
    FaultText{SrecordFault::kNotARecord, "NOT AN S-RECORD"},
};

constexpr std::string_view kAttention = "\nATTENTION! \n";
constexpr std::string_view kCannotReadFile = "FIRMWARE FILE CAN NOT BE OPENED OR READ: ";
constexpr std::string_view kDamagedFile = "FIRMWARE FILE IS DAMAGED: ";
constexpr std::string_view kCannotUpdate = "\nFIRMWARE UPDATE CAN NOT BE DONE!\n";

enum class RecordKind { kHeader, kData, kCount, kTermination };

struct RecordType {
    char digit;
    RecordKind kind;
    int addressBytes;
};

// S4 has no entry and is therefore refused as an unknown type. For S5 and S6 the address field
// holds a record count, and addressBytes is its width.
constexpr std::array kRecordTypes{
    RecordType{'0', RecordKind::kHeader, 2},      RecordType{'1', RecordKind::kData, 2},
    RecordType{'2', RecordKind::kData, 3},        RecordType{'3', RecordKind::kData, 4},
    RecordType{'5', RecordKind::kCount, 2},       RecordType{'6', RecordKind::kCount, 3},
    RecordType{'7', RecordKind::kTermination, 4}, RecordType{'8', RecordKind::kTermination, 3},
    RecordType{'9', RecordKind::kTermination, 2},
};

std::optional<RecordType> FindRecordType(std::string_view line) {
    // A lone "S" has no type digit to read.
    if (line.size() < 2) return std::nullopt;
    for (const auto& type : kRecordTypes) {
        if (type.digit == line[1]) return type;
    }
    return std::nullopt;
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// The index counts bytes, not characters: byte 1 of "0A1F" is "1F", 1 * 16 + 15 = 31. Every digit
// must have passed HexValue before, as its -1 would spoil the result.
int ByteAt(std::string_view hex, std::size_t index) {
    return HexValue(hex[2 * index]) * 16 + HexValue(hex[2 * index + 1]);
}

// The kind means something only when fault is kNone; a refused record keeps the default.
struct RecordCheck {
    SrecordFault fault = SrecordFault::kNone;
    RecordKind kind = RecordKind::kHeader;
};

// One line that begins with "S": type, digits, count, then the checksum, which makes the
// sum of all bytes after the type 0xFF.
RecordCheck CheckRecord(std::string_view line) {
    const auto type = FindRecordType(line);
    if (!type) return {SrecordFault::kUnknownRecordType};
    const auto hex = line.substr(2);
    // The digit and even-length tests come first because ByteAt relies on both.
    for (char digit : hex) {
        if (HexValue(digit) < 0) return {SrecordFault::kNotHexadecimal};
    }
    if (hex.size() % 2 != 0) return {SrecordFault::kOddLength};
    const std::size_t bytes = hex.size() / 2;
    // The count byte doesn't count itself. "S9030000FC" has the four bytes 03 00 00 FC, and its
    // count is 3. The test for zero bytes keeps ByteAt from reading past a bare "S9".
    if (bytes == 0 || static_cast<std::size_t>(ByteAt(hex, 0)) != bytes - 1) {
        return {SrecordFault::kByteCountMismatch};
    }
    // count byte, address, checksum
    if (bytes < static_cast<std::size_t>(type->addressBytes) + 2) {
        return {SrecordFault::kRecordTooShort};
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) sum += static_cast<unsigned>(ByteAt(hex, i));
    // Only the low byte counts, so carries are dropped: 04 00 FF FF FD adds up to 0x2FF and
    // passes.
    if ((sum & 0xFFu) != 0xFFu) return {SrecordFault::kWrongChecksum};
    return {SrecordFault::kNone, type->kind};
}

std::string RefusalText(const std::string& path, const SrecordFileCheck& check) {
    if (check.fault == SrecordFault::kCannotRead) {
        return std::string(kAttention) + std::string(kCannotReadFile) + path +
               std::string(kCannotUpdate);
    }
    std::string where =
        check.line > 0 ? "LINE " + std::to_string(check.line) + ": " : std::string{};
    return std::string(kAttention) + std::string(kDamagedFile) + path + "\n" + where +
           std::string(SrecordFaultText(check.fault)) + std::string(kCannotUpdate);
}

// The text is built last because RefusalText reads the fault and line from the check. A refused
// file always reports 0 records.
SrecordFileCheck Refused(const std::string& path, SrecordFault fault, int line, int lineCount) {
    SrecordFileCheck check{fault, line, lineCount, {}, 0};
    check.statusText = RefusalText(path, check);
    return check;
}

// The fault of one line, given what came before it.
SrecordFault CheckLine(std::string_view line, bool terminated, bool& sawData, bool& sawEnd) {
    // Tested before everything else, so the limit also holds for lines after the termination
    // record.
    if (line.size() > kSrecordMaxLineLength) return SrecordFault::kLineTooLong;
    const bool isRecord = !line.empty() && line.front() == 'S';
    // After the termination record, empty lines and text not starting with "S" are tolerated;
    // before it, both are faults.
    if (terminated) return isRecord ? SrecordFault::kDataAfterTermination : SrecordFault::kNone;
    if (line.empty()) return SrecordFault::kEmptyLine;
    if (!isRecord) return SrecordFault::kNotARecord;
    const auto record = CheckRecord(line);
    if (record.fault != SrecordFault::kNone) return record.fault;
    // The flags are only ever set, and only by a record without a fault.
    if (record.kind == RecordKind::kData) sawData = true;
    if (record.kind == RecordKind::kTermination) sawEnd = true;
    return SrecordFault::kNone;
}

}  // namespace

std::string_view SrecordFaultText(SrecordFault fault) {
    for (const auto& entry : kFaultTexts) {
        if (entry.fault == fault) return entry.text;
    }
    return {};
}

SrecordFileCheck CheckSrecordText(const std::string& path, std::string_view contents) {
    TextLines reader(contents);
    std::string_view line;
    int lineNumber = 0;
    int faultLine = 0;
    SrecordFault fault = SrecordFault::kNone;
    bool sawData = false;
    bool sawEnd = false;
    int recordCount = 0;
    while (reader.Next(line)) {
        ++lineNumber;
        if (fault != SrecordFault::kNone) continue;  // the total is still wanted
        // Taken before CheckLine, which may set sawEnd: the termination record must itself be
        // judged as not yet terminated, and the change marks its line.
        const bool terminated = sawEnd;
        fault = CheckLine(line, terminated, sawData, sawEnd);
        if (fault != SrecordFault::kNone) faultLine = lineNumber;
        // The line number equals the record count because every line up to here had to be a
        // record. With S0, S1, S9 and a blank line, recordCount is 3 and lineNumber ends at 4.
        if (!terminated && sawEnd) recordCount = lineNumber;
    }
    if (fault != SrecordFault::kNone) return Refused(path, fault, faultLine, lineNumber);
    if (!sawData) return Refused(path, SrecordFault::kNoDataRecord, 0, lineNumber);
    if (!sawEnd) return Refused(path, SrecordFault::kNoTerminationRecord, 0, lineNumber);
    return {SrecordFault::kNone, 0, lineNumber, {}, recordCount};
}

SrecordFileCheck CheckSrecordFile(const std::string& path, std::string& contents) {
    if (!ReadWholeFile(path, contents)) return Refused(path, SrecordFault::kCannotRead, 0, 0);
    return CheckSrecordText(path, contents);
}

// For callers that need only the verdict; the content read is discarded.
SrecordFileCheck CheckSrecordFile(const std::string& path) {
    std::string contents;
    return CheckSrecordFile(path, contents);
}

}  // namespace vantrel
