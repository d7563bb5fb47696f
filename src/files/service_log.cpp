#include "files/service_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "files/file_system.h"
#include "files/text_lines.h"
#include "platform/places.h"
#include "platform/system_reason.h"
#include "platform/text_bytes.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogName = "service.log";
constexpr std::string_view kRotatedSuffix = ".1";
constexpr std::string_view kEmptyValue = "-";
constexpr std::size_t kLabelWidth = 10;  // "  project:" and its blanks
// Another writer can move the log away between our open and our lock; after this many
// such moves in a row something is wrong with the directory.
constexpr int kMaxOpenAttempts = 100;

constexpr std::string_view kNotARegularFile = "not a regular file";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kLogKeptMoving = "the log was moved away again and again";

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
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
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
    for (const auto line : NonBlankLines(text)) lines.push_back(WithVisibleControls(line));
    return lines;
}

void AppendField(std::string& block, std::string_view label, std::string_view bytes) {
    std::string head = "  " + std::string(label) + ":";
    head.resize(std::max(head.size() + 1, kLabelWidth + 2), ' ');
    auto lines = ValueLines(bytes);
    if (lines.empty()) lines.emplace_back(kEmptyValue);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        block += i == 0 ? head : std::string(head.size(), ' ');
        block += lines[i] + "\n";
    }
}

bool Fail(std::string* reason, std::string_view why) {
    if (reason != nullptr) *reason = why;
    return false;
}

bool FailWithErrno(std::string* reason) { return Fail(reason, std::strerror(errno)); }

// A FIFO would block the open until someone reads it, and a device may react to being
// opened: only a missing path or a regular file is opened, and without waiting, in case
// something else took the path's place in between.
int OpenRegularForAppend(const std::string& path, std::string* reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Fail(reason, kNotARegularFile);
        return -1;
    }
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        FailWithErrno(reason);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail(reason, kNotARegularFile);
        return -1;
    }
    return fd;
}

bool LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether the path still leads to the file open on fd.
bool StillAtPath(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The size check, the move to "<path>.1" and the append happen under one lock on the log,
// so that writers in other processes neither move a log twice nor append to a moved one.
// A failed move leaves the log growing past the limit rather than losing the record.
bool AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit,
                     std::string* reason) {
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        FileDescriptor log(OpenRegularForAppend(path, reason));
        if (log.Get() < 0) return false;
        if (!LockExclusive(log.Get())) return FailWithErrno(reason);
        if (!StillAtPath(log.Get(), path)) continue;
        struct stat info {};
        if (::fstat(log.Get(), &info) != 0) return FailWithErrno(reason);
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > 0 && size + block.size() > limit) {
            const auto rotated = path + std::string(kRotatedSuffix);
            if (::rename(path.c_str(), rotated.c_str()) == 0) continue;
        }
        if (!WriteAll(log.Get(), block) || ::fsync(log.Get()) != 0) {
            FailWithErrno(reason);
            log.Close();
            return false;
        }
        return log.Close() || FailWithErrno(reason);
    }
    return Fail(reason, kLogKeptMoving);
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

std::string LocalTimeText(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    std::array<char, 64> text{};
    const auto length = std::strftime(text.data(), text.size(), format, &local);
    return std::string(text.data(), length);
}

std::string ServiceLogPath() {
    const auto directory = StateDirectory();
    return directory.empty() ? directory : PathIn(directory, kLogName);
}

std::string FormatServiceRecord(const ServiceRecord& record) {
    std::string when = LocalTimeText(record.time, "%Y-%m-%d %H:%M:%S %z");
    if (when.empty()) when = "(time unknown)";
    std::string block = when + "  " + std::string(OperationNameOf(record.operation)) + "\n";
    const std::string port =
        record.portName.empty() ? "COM" + std::to_string(record.comPort) : record.portName;
    AppendField(block, "port", port + ", " + std::to_string(record.baudRate) + " bit/s");
    AppendField(block, "sensor", record.sensorIdentification);
    AppendField(block, "project", record.projectFile);
    AppendField(block, "backup", record.backupFile);
    if (!record.archiveFile.empty()) AppendField(block, "archive", record.archiveFile);
    if (record.operation == ServiceOperation::kDownload) {
        AppendField(block, "srecord", record.srecordFile);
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

ServiceLog::ServiceLog(std::string path, std::uintmax_t rotateAtBytes)
    : path_(std::move(path)), rotateAtBytes_(rotateAtBytes) {}

bool ServiceLog::Append(const ServiceRecord& record, std::string* reason) const {
    try {
        if (path_.empty()) return Fail(reason, kNoStateDirectory);
        const auto block = FormatServiceRecord(record);
        std::error_code error;
        fs::create_directories(fs::path(path_).parent_path(), error);
        if (error) return Fail(reason, error.message());
        return AppendUnderLock(path_, block, rotateAtBytes_, reason);
    } catch (...) {
        // Out of memory: the operation goes on without its record.
        try {
            Fail(reason, kOutOfMemory);
        } catch (...) {
        }
        return false;
    }
}

}  // namespace vantrel
