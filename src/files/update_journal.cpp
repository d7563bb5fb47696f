#include "files/update_journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_system.h"
#include "files/service_log.h"
#include "platform/places.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "vantrel update journal 1";
constexpr std::string_view kPrefix = "update-";
constexpr std::string_view kExtension = ".journal";
// Far beyond any journal: a larger file is none of ours.
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

constexpr std::array kStepWords{
    std::pair{UpdateStep::kStarted, std::string_view("started")},
    std::pair{UpdateStep::kProgramMemory, std::string_view("program memory")},
    std::pair{UpdateStep::kBackup, std::string_view("backup")},
    std::pair{UpdateStep::kNewFirmware, std::string_view("new firmware")},
    std::pair{UpdateStep::kRestore, std::string_view("restore")},
    std::pair{UpdateStep::kReconnect, std::string_view("reconnect")},
};

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
            out += hex.data();
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                if (i + 2 >= text.size()) return std::nullopt;
                const int high = HexValue(text[i + 1]);
                const int low = HexValue(text[i + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<UpdateStep> StepOfWord(std::string_view word) {
    for (const auto& [step, name] : kStepWords) {
        if (name == word) return step;
    }
    return std::nullopt;
}

// Letters, digits, '.' and '-' stay; every other byte is %XX, so that two ports never share
// a file name.
std::string FileNamePart(std::string_view port) {
    std::string out;
    for (const char c : port) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (plain) {
            out += c;
            continue;
        }
        std::array<char, 4> hex{};
        std::snprintf(hex.data(), hex.size(), "%%%02X", static_cast<unsigned char>(c));
        out += hex.data();
    }
    return out;
}

}  // namespace

std::string_view UpdateStepWord(UpdateStep step) {
    for (const auto& [known, name] : kStepWords) {
        if (known == step) return name;
    }
    return "started";
}

std::string_view NextStepWord(const UpdateJournal& journal) {
    if (journal.NeedsRestore()) return "restore";
    if (journal.NeedsReconnectOnly()) return "reconnect";
    return "update again";
}

std::string FormatUpdateJournal(const UpdateJournal& journal) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(journal.started.time_since_epoch());
    std::string text = std::string(kHeader) + "\n";
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += std::string(key) + "=" + Escaped(value) + "\n";
    };
    line("port", journal.port);
    line("started", std::to_string(seconds.count()));
    line("identification", journal.identificationBefore);
    line("project", journal.projectFile);
    line("backup", journal.backupFile);
    line("archive", journal.archiveFile);
    line("step", UpdateStepWord(journal.lastStep));
    return text;
}

bool ParseUpdateJournal(std::string_view text, UpdateJournal& journal) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    if (lines.empty() || lines.front() != kHeader) return false;
    UpdateJournal read;
    bool hasPort = false;
    bool hasStep = false;
    for (const auto line : lines) {
        if (line.empty() || line == kHeader) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return false;
        const auto key = line.substr(0, equals);
        const auto value = Unescaped(line.substr(equals + 1));
        if (!value) return false;
        if (key == "port") {
            read.port = *value;
            hasPort = !value->empty();
        } else if (key == "started") {
            long long seconds = 0;
            if (std::sscanf(value->c_str(), "%lld", &seconds) != 1) return false;
            read.started = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        } else if (key == "identification") {
            read.identificationBefore = *value;
        } else if (key == "project") {
            read.projectFile = *value;
        } else if (key == "backup") {
            read.backupFile = *value;
        } else if (key == "archive") {
            read.archiveFile = *value;
        } else if (key == "step") {
            const auto step = StepOfWord(*value);
            if (!step) return false;
            read.lastStep = *step;
            hasStep = true;
        }
        // Keys of a later version are passed over.
    }
    if (!hasPort || !hasStep) return false;
    journal = std::move(read);
    return true;
}

std::string JournalPortName(int comPort, const std::string& devicePath) {
    return devicePath.empty() ? "COM" + std::to_string(comPort) : devicePath;
}

UpdateJournals::UpdateJournals(std::string directory) : directory_(std::move(directory)) {}

std::string UpdateJournals::PathFor(const std::string& port) const {
    return directory_ + "/" + std::string(kPrefix) + FileNamePart(port) + std::string(kExtension);
}

bool UpdateJournals::Write(const UpdateJournal& journal, std::string& reason) const {
    if (directory_.empty()) {
        reason = NoStateDirectoryReason();
        return false;
    }
    if (!MakeUserDirectory(directory_, &reason)) return false;
    return ReplaceFileContents(PathFor(journal.port), FormatUpdateJournal(journal), &reason) == 0;
}

std::optional<UpdateJournal> UpdateJournals::Find(const std::string& port) const {
    if (directory_.empty()) return std::nullopt;
    std::string text;
    int error = 0;
    if (ReadRegularFile(PathFor(port), text, kMaxJournalBytes, error) != FileRead::kRead) {
        return std::nullopt;
    }
    UpdateJournal journal;
    if (!ParseUpdateJournal(text, journal) || journal.port != port) return std::nullopt;
    return journal;
}

bool UpdateJournals::Remove(const std::string& port) const {
    if (directory_.empty()) return true;
    const auto path = PathFor(port);
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::vector<UpdateJournal> UpdateJournals::All() const {
    std::vector<UpdateJournal> journals;
    if (directory_.empty()) return journals;
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 ||
            !entries->path().extension().string().ends_with(kExtension)) {
            continue;
        }
        std::string text;
        int readError = 0;
        UpdateJournal journal;
        if (ReadRegularFile(entries->path().string(), text, kMaxJournalBytes, readError) ==
                FileRead::kRead &&
            ParseUpdateJournal(text, journal)) {
            journals.push_back(std::move(journal));
        }
    }
    std::sort(journals.begin(), journals.end(),
              [](const UpdateJournal& a, const UpdateJournal& b) { return a.port < b.port; });
    return journals;
}

}  // namespace vantrel
