/*
 * Turns the record of one operation into a block of labelled text lines and hands it to the
 * platform layer to be appended to the log. FormatServiceRecord builds the block field by field
 * through AppendField, which converts the bytes to text, splits them into lines and escapes
 * control characters. ServiceLog::Append formats the block first, then creates the log's
 * directory, then writes, and turns exceptions into failed results. An empty path stands for
 * having no state directory: ServiceLogPath passes it on and Append refuses it with the reason.
 */
#include "files/service_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "files/text_lines.h"
#include "platform/file_system.h"
#include "platform/places.h"
#include "platform/service_log_system.h"
#include "platform/system_reason.h"
#include "platform/text_bytes.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogName = "service.log";
constexpr std::string_view kEmptyValue = "-";
constexpr std::size_t kLabelWidth = 10;  // "  project:" and its blanks

constexpr std::string_view kOutOfMemory = "out of memory";

struct OperationName {
    ServiceOperation operation;
    std::string_view name;
};

constexpr std::array kOperationNames{
    OperationName{ServiceOperation::kConnect, "connect"},
    OperationName{ServiceOperation::kBackup, "backup"},
    OperationName{ServiceOperation::kRestore, "restore"},
    OperationName{ServiceOperation::kDownload, "download"},
    OperationName{ServiceOperation::kUpdate, "update"},
    OperationName{ServiceOperation::kResume, "resume"},
};

// An enumerator without a row in kOperationNames is logged as "operation", so a new operation
// needs its row there.
std::string_view OperationNameOf(ServiceOperation operation) {
    for (const auto& entry : kOperationNames) {
        if (entry.operation == operation) return entry.name;
    }
    return "operation";
}

// Control characters would break the block apart or hide in it; they are written as \xNN.
std::string WithVisibleControls(std::string_view line) {
    std::string out;
    for (char c : line) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the < 0x20 test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // Room for four characters and the terminating NUL: byte 0x1B becomes \x1B.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> ValueLines(std::string_view bytes) {
    const std::string text = LogTextFromBytes(bytes);
    std::vector<std::string> lines;
    // The views point into text, so each line is copied into its own string before text goes away.
    // The split consumes CR and LF, so neither is ever escaped.
    for (const auto line : NonBlankLines(text)) lines.push_back(WithVisibleControls(line));
    return lines;
}

void AppendField(std::string& block, std::string_view label, std::string_view bytes) {
    std::string head = "  " + std::string(label) + ":";
    // The value starts after at least 12 characters, with one blank guaranteed behind the colon: "
    // port:" is padded from 7 to 12, while "  signature:" already has 12 and grows to 13.
    head.resize(std::max(head.size() + 1, kLabelWidth + 2), ' ');
    auto lines = ValueLines(bytes);
    if (lines.empty()) lines.emplace_back(kEmptyValue);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Further lines get as many blanks as the head is wide, so a value of several lines stays
        // aligned under its first one.
        block += i == 0 ? head : std::string(head.size(), ' ');
        block += lines[i] + "\n";
    }
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, long long month, long long day) {
    // Years are counted from March, which puts the leap day at the end of a year and lets one
    // formula give the days before each month. 1970-01-01 becomes year 1969, that is era 4, year
    // 369, day 306: 584388 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// "+0100": how far the local time is from UTC. Computed, since strftime's %z gives the
// zone's name instead on Windows.
std::string UtcOffsetText(const std::tm& local, std::time_t seconds) {
    // Reads the local clock fields as if they were UTC; the difference from the real time is the
    // offset. 01:00 local at 00:00 UTC gives 3600 seconds, 60 minutes, "+0100".
    const long long localAsUtc =
        DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1LL, local.tm_mday) * 86400 +
        local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    const long long minutes = (localAsUtc - static_cast<long long>(seconds)) / 60;
    // The sign is taken off before the split, since quotient and remainder of a negative number
    // would both carry it: -210 minutes gives "-0330".
    const long long magnitude = minutes < 0 ? -minutes : minutes;
    const auto twoDigits = [](long long value) {
        return (value < 10 ? "0" : "") + std::to_string(value);
    };
    return (minutes < 0 ? "-" : "+") + twoDigits(magnitude / 60) + twoDigits(magnitude % 60);
}

std::string FormattedTime(const std::tm& local, const char* format) {
    std::array<char, 64> text{};
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit; building
    // from the length then gives an empty string.
    const auto length = std::strftime(text.data(), text.size(), format, &local);
    return std::string(text.data(), length);
}

// The service log's time: local, with its offset from UTC.
std::string LogTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (!LocalTime(seconds, local)) return "(time unknown)";
    return FormattedTime(local, "%Y-%m-%d %H:%M:%S ") + UtcOffsetText(local, seconds);
}

}  // namespace

std::string_view ServiceOutcomeWord(ServiceOutcome outcome) {
    switch (outcome) {
        case ServiceOutcome::kSucceeded:
            return "succeeded";
        case ServiceOutcome::kInterrupted:
            return "interrupted";
        case ServiceOutcome::kFailed:
            break;
    }
    return "failed";
}

std::string LogTextFromBytes(std::string_view bytes) { return Utf8TextFromBytes(bytes); }

std::string StateDirectory() { return UserStateDirectory().path; }

std::string NoStateDirectoryReason() { return std::string(NoLogDirectoryReason()); }

std::string LocalTimeText(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    return LocalTime(seconds, local) ? FormattedTime(local, format) : std::string{};
}

std::string ServiceLogPath() {
    const auto directory = StateDirectory();
    return directory.empty() ? directory : PathIn(directory, kLogName);
}

// An empty value still gets its line, with "-", except for the archive, which is left out. Since
// values lose their blank lines, the only blank line in a block is its last, which separates it
// from the next record.
std::string FormatServiceRecord(const ServiceRecord& record) {
    std::string block =
        LogTimeText(record.time) + "  " + std::string(OperationNameOf(record.operation)) + "\n";
    AppendField(block, "port", record.port + ", " + std::to_string(record.baudRate) + " bit/s");
    AppendField(block, "sensor", record.sensorIdentification);
    AppendField(block, "project", record.projectFile);
    AppendField(block, "backup", record.backupFile);
    if (!record.archiveFile.empty()) AppendField(block, "archive", record.archiveFile);
    if (record.operation == ServiceOperation::kDownload) {
        AppendField(block, "srecord", record.srecordFile);
    }
    if (record.operation == ServiceOperation::kDownload ||
        record.operation == ServiceOperation::kUpdate) {
        AppendField(block, "signature", record.signature);
    }
    AppendField(block, "outcome", ServiceOutcomeWord(record.outcome));
    AppendField(block, "status", record.lastStatusText);
    return block + "\n";
}

std::string ServiceLogFailureText(const std::string& path, const std::string& reason) {
    const std::string shout = StatusReason(reason);
    const std::string what = path.empty() ? shout : path + " (" + shout + ")";
    return "\nATTENTION! \nSERVICE LOG CAN NOT BE WRITTEN: " + what + "\n";
}

Result MadeDirectory(const std::string& directory) {
    if (directory.empty()) return Result::Failed(NoStateDirectoryReason());
    return MakeUserDirectory(directory);
}

Result DirectoryTakesNewFiles(const std::string& directory) {
    // Made first, because the test for new files needs the directory to be there.
    if (auto made = MadeDirectory(directory); !made) return made;
    return FolderTakesNewFiles(directory);
}

ServiceLog::ServiceLog(std::string path, std::uintmax_t rotateAtBytes)
    : path_(std::move(path)), rotateAtBytes_(rotateAtBytes) {}

Result ServiceLog::Append(const ServiceRecord& record) const {
    try {
        if (path_.empty()) return Result::Failed(NoStateDirectoryReason());
        // The block is complete before the disk is touched, so a failure to build it leaves
        // neither a directory nor part of a record behind.
        const auto block = FormatServiceRecord(record);
        if (auto made = MakeUserDirectory(fs::path(path_).parent_path().string()); !made) {
            return made;
        }
        return AppendUnderLock(path_, block, rotateAtBytes_);
    } catch (...) {
        // Out of memory: the operation goes on without its record.
        try {
            // Building this text may allocate and throw again, hence the inner try with a default
            // Failure as the last resort.
            return Result::Failed(std::string(kOutOfMemory));
        } catch (...) {
            return Failure{};
        }
    }
}

}  // namespace vantrel
