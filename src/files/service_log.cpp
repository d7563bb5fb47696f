#include "files/service_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text_bytes.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogDirectory = "vantrel";
constexpr std::string_view kLogName = "service.log";
constexpr std::string_view kRotatedSuffix = ".1";
constexpr std::string_view kEmptyValue = "-";
constexpr std::size_t kLabelWidth = 10;  // "  project:" and its blanks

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

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The non-blank lines of a text; CR LF, LF and lone CR all end a line.
std::vector<std::string> ValueLines(std::string_view bytes) {
    const std::string text = LogTextFromBytes(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const auto line = TrimBlanks(std::string_view(text).substr(start, end - start));
        if (!line.empty()) lines.push_back(WithVisibleControls(line));
        start = end + 1;
    }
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

std::string LocalTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return "(time unknown)";
    std::array<char, 64> text{};
    const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text.data(), length);
}

std::string AbsoluteDirectory(const char* value) {
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string HomeDirectory() {
    auto home = AbsoluteDirectory(std::getenv("HOME"));
    if (!home.empty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return {};
    }
    return AbsoluteDirectory(found->pw_dir);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A failed move leaves the log growing past the limit rather than losing the record.
void RotateIfFull(const std::string& path, std::uintmax_t blockSize, std::uintmax_t limit) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size <= 0) return;
    if (static_cast<std::uintmax_t>(info.st_size) + blockSize <= limit) return;
    const auto rotated = path + std::string(kRotatedSuffix);
    ::rename(path.c_str(), rotated.c_str());
}

bool AppendSynced(const std::string& path, std::string_view block) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, block) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

}  // namespace

std::string LogTextFromBytes(std::string_view bytes) { return Utf8TextFromBytes(bytes); }

std::string ServiceLogPath() {
    auto stateHome = AbsoluteDirectory(std::getenv("XDG_STATE_HOME"));
    if (stateHome.empty()) {
        const auto home = HomeDirectory();
        if (home.empty()) return {};
        stateHome = home + "/.local/state";
    }
    return stateHome + "/" + std::string(kLogDirectory) + "/" + std::string(kLogName);
}

std::string FormatServiceRecord(const ServiceRecord& record) {
    std::string block =
        LocalTimeText(record.time) + "  " + std::string(OperationNameOf(record.operation)) + "\n";
    AppendField(
        block, "port",
        "COM" + std::to_string(record.comPort) + ", " + std::to_string(record.baudRate) + " bit/s");
    AppendField(block, "sensor", record.sensorIdentification);
    AppendField(block, "project", record.projectFile);
    AppendField(block, "backup", record.backupFile);
    AppendField(block, "outcome", record.succeeded ? "succeeded" : "failed");
    AppendField(block, "status", record.lastStatusText);
    return block + "\n";
}

std::string ServiceLogFailureText(const std::string& path) {
    return "\nATTENTION! \nSERVICE LOG CAN NOT BE WRITTEN: " + path + "\n";
}

ServiceLog::ServiceLog(std::string path, std::uintmax_t rotateAtBytes)
    : path_(std::move(path)), rotateAtBytes_(rotateAtBytes) {}

bool ServiceLog::Append(const ServiceRecord& record) const {
    try {
        if (path_.empty()) return false;
        const auto block = FormatServiceRecord(record);
        std::error_code error;
        fs::create_directories(fs::path(path_).parent_path(), error);
        if (error) return false;
        RotateIfFull(path_, block.size(), rotateAtBytes_);
        return AppendSynced(path_, block);
    } catch (...) {
        return false;  // out of memory: the operation goes on without its record
    }
}

}  // namespace vantrel
