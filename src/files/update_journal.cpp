/*
 * Keeps a record on disk of how far each port's update got, so that one cut short can be finished
 * later. A journal becomes key=value lines and is parsed back, with escapes keeping each value on
 * its own line. A port's file is named by PathFor, but an existing one is found through FileOf,
 * which goes by the contents too. Supersede renames a journal so that port lookups pass it by,
 * while PendingRestores and ProtectedArchiveFiles still count it. The class holds only the
 * directory's name, so lookups read the disk anew.
 */
#include "files/update_journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "files/service_log.h"
#include "platform/file_system.h"
#include "platform/places.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "vantrel update journal 1";
constexpr std::string_view kPrefix = "update-";
constexpr std::string_view kExtension = ".journal";
// A journal set aside by a new update on its port keeps this after its name.
constexpr std::string_view kSupersededMark = ".superseded-";
constexpr int kMaxSupersededAttempts = 100;
// Seconds since the epoch up to the year 9999, and as far before it, within what the clock's
// own unit holds (about the year 2262 where it counts nanoseconds): anything beyond is no
// time this program wrote.
constexpr long long kMaxJournalSeconds = std::min<long long>(
    253402300799LL, std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::duration::max())
                        .count());
// Far beyond any journal: a larger file is none of ours.
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

// One table serves both directions, so a word that UpdateStepWord writes is the word StepOfWord
// looks for. Changing a word makes existing journals that hold the old one unreadable.
constexpr std::array kStepWords{
    std::pair{UpdateStep::kStarted, std::string_view("started")},
    std::pair{UpdateStep::kProgramMemory, std::string_view("program memory")},
    std::pair{UpdateStep::kBackup, std::string_view("backup")},
    std::pair{UpdateStep::kNewFirmware, std::string_view("new firmware")},
    std::pair{UpdateStep::kRestore, std::string_view("restore")},
    std::pair{UpdateStep::kReconnect, std::string_view("reconnect")},
    std::pair{UpdateStep::kConnect, std::string_view("connect")},
    std::pair{UpdateStep::kProject, std::string_view("project")},
    std::pair{UpdateStep::kDownload, std::string_view("download")},
    std::pair{UpdateStep::kJournal, std::string_view("journal")},
    std::pair{UpdateStep::kUsage, std::string_view("usage")},
};

// Line breaks, backslashes and other control bytes become escapes: byte 0x01 turns into the four
// characters \x01. Bytes from 0x80 up pass unchanged, and so does '=', since the parser splits at
// the first one only.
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

// Undoes Escaped in one pass. A backslash at the end, an unknown letter after it or a bad hex pair
// gives none, and the parser then refuses the whole journal.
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
                // i stands on the x, so both digits must still lie in the text: in \x4 the size is
                // 3 and i is 1, and 1 + 2 >= 3 refuses it.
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

// The whole text must be one number: from_chars stops at the first other character, so "12a"
// leaves end short of the text and gives none. The range is checked before the conversion, which
// could otherwise overflow the clock's own unit.
std::optional<std::chrono::system_clock::time_point> TimeOfSeconds(std::string_view text) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size() || seconds > kMaxJournalSeconds ||
        seconds < -kMaxJournalSeconds) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::optional<UpdateStep> StepOfWord(std::string_view word) {
    for (const auto& [step, name] : kStepWords) {
        // The table also has words no journal records, so "connect" is known but refused here.
        if (name == word && IsJournalStep(step)) return step;
    }
    return std::nullopt;
}

// Letters, digits, '.' and '-' stay; every other byte is %XX, so that two ports never share
// a file name.
std::string FileNamePart(std::string_view port) {
    std::string out;
    for (const char c : port) {
        // '%' itself is not plain and becomes %25, so an escape can't be mistaken for a port's own
        // text; /dev/ttyUSB0 becomes %2Fdev%2FttyUSB0.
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

// With a backup file named, the steps backup and new firmware give "restore"; new firmware without
// one gives "reconnect"; started and program memory give "update again".
std::string_view NextStepWord(const UpdateJournal& journal) {
    if (journal.NeedsRestore()) return "restore";
    if (journal.NeedsReconnectOnly()) return "reconnect";
    return "update again";
}

// The step is written last, so a text cut off before it has no step and ParseUpdateJournal refuses
// it. Device and digest lines are left out when empty, which reads back as the same empty value.
// The start time loses its fraction of a second.
std::string FormatUpdateJournal(const UpdateJournal& journal) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(journal.started.time_since_epoch());
    std::string text = std::string(kHeader) + "\n";
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += std::string(key) + "=" + Escaped(value) + "\n";
    };
    line("port", journal.port);
    if (!journal.device.empty()) line("device", journal.device);
    line("started", std::to_string(seconds.count()));
    line("identification", journal.identificationBefore);
    line("project", journal.projectFile);
    line("backup", journal.backupFile);
    line("archive", journal.archiveFile);
    if (!journal.backupDigest.empty()) line("digest", journal.backupDigest);
    line("step", UpdateStepWord(journal.lastStep));
    return text;
}

// Reads into a fresh journal and hands it over only at the end, so the caller's one is untouched
// on false. When a key comes twice, the last value counts.
bool ParseUpdateJournal(std::string_view text, UpdateJournal& journal) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        // A carriage return here comes from CRLF line ends, since Escaped writes one inside a
        // value as \r.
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
        // The first '=' ends the key, so a value such as a=b.hex keeps its own.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return false;
        const auto key = line.substr(0, equals);
        const auto value = Unescaped(line.substr(equals + 1));
        if (!value) return false;
        if (key == "port") {
            read.port = *value;
            hasPort = !value->empty();
        } else if (key == "device") {
            read.device = *value;
        } else if (key == "started") {
            const auto started = TimeOfSeconds(*value);
            if (!started) return false;
            read.started = *started;
        } else if (key == "identification") {
            read.identificationBefore = *value;
        } else if (key == "project") {
            read.projectFile = *value;
        } else if (key == "backup") {
            read.backupFile = *value;
        } else if (key == "archive") {
            read.archiveFile = *value;
        } else if (key == "digest") {
            read.backupDigest = *value;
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

UpdateJournals::UpdateJournals(std::string directory) : directory_(std::move(directory)) {}

std::string UpdateJournals::PathFor(const JournalPort& port) const {
    return directory_ + "/" + std::string(kPrefix) +
           FileNamePart(port.device.empty() ? port.name : port.device) + std::string(kExtension);
}

Result UpdateJournals::Write(const UpdateJournal& journal) const {
    if (auto made = MadeDirectory(directory_); !made) return made;
    const JournalPort port{journal.port, journal.device};
    // Looked up before the write: afterwards FileOf would find the new file by its device, and the
    // one under the old key would stay behind.
    const auto earlier = FileOf(port);
    const std::string path = PathFor(port);
    if (auto written = ReplaceFileContents(path, FormatUpdateJournal(journal)); !written) {
        return written;
    }
    // Found under another key (an older version's, or the device's name before a
    // pseudo-terminal or adapter came back as another device): this journal replaces it.
    if (earlier && *earlier != path) RemoveFileIfPresent(*earlier);
    return {};
}

// Looks up nothing and makes no directory: the given name alone decides, so a set-aside journal
// stays set aside.
Result UpdateJournals::WriteAt(const std::string& file, const UpdateJournal& journal) const {
    return ReplaceFileContents(file, FormatUpdateJournal(journal));
}

Result UpdateJournals::Writable() const { return DirectoryTakesNewFiles(directory_); }

// Any result but kRead, or a text that does not parse, gives none. The path goes into the journal
// so that RemoveFile can be given it later.
std::optional<UpdateJournal> UpdateJournals::Read(const std::string& path) const {
    std::string text;
    if (ReadRegularFile(path, text, kMaxJournalBytes) != FileRead::kRead) {
        return std::nullopt;
    }
    UpdateJournal journal;
    if (!ParseUpdateJournal(text, journal)) return std::nullopt;
    journal.file = path;
    return journal;
}

// The device's journal first; else the one the port's name was given to, so that a port
// whose device changed (a simulator's new pseudo-terminal behind the same COM link) and the
// journals of older versions, keyed by the name, are still found.
std::optional<std::string> UpdateJournals::FileOf(const JournalPort& port) const {
    if (directory_.empty()) return std::nullopt;
    if (!port.device.empty()) {
        const std::string path = PathFor(port);
        const auto journal = Read(path);
        // The contents decide, not the file name: a journal keyed by the name COM3 with no device
        // has the same path as a device COM3, and is left to the search by name.
        if (journal && journal->device == port.device) return path;
    }
    for (const auto& path : NamesOf(false)) {
        const auto journal = Read(path);
        if (journal && journal->port == port.name) return path;
    }
    return std::nullopt;
}

std::optional<UpdateJournal> UpdateJournals::Find(const JournalPort& port) const {
    const auto path = FileOf(port);
    return path ? Read(*path) : std::nullopt;
}

bool UpdateJournals::Remove(const JournalPort& port) const {
    const auto path = FileOf(port);
    return !path || RemoveFileIfPresent(*path);
}

bool UpdateJournals::Supersede(const JournalPort& port) const {
    const auto path = FileOf(port);
    if (!path) return true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    for (int attempt = 0; attempt < kMaxSupersededAttempts; ++attempt) {
        // The old name stays in front, as in update-COM3.journal.superseded-1700000000-0: the
        // prefix still matches in NamesOf, but the name no longer ends in .journal.
        const std::string aside = *path + std::string(kSupersededMark) +
                                  std::to_string(seconds.count()) + "-" + std::to_string(attempt);
        std::error_code error;
        // rename would replace an existing file without a word, and with it another set-aside
        // journal.
        if (fs::exists(aside, error)) continue;
        fs::rename(*path, aside, error);
        return !error;
    }
    return false;
}

std::vector<std::string> UpdateJournals::NamesOf(bool superseded) const {
    std::vector<std::string> paths;
    if (directory_.empty()) return paths;
    std::error_code error;
    // Errors end the listing instead of throwing: a missing directory gives an empty list, and an
    // error midway gives the names found so far.
    fs::directory_iterator entries(directory_, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const bool current = name.ends_with(kExtension);
        const bool setAside = name.find(kSupersededMark) != std::string::npos;
        if (current || (superseded && setAside)) paths.push_back(entries->path().string());
    }
    return paths;
}

std::vector<UpdateJournal> UpdateJournals::All() const {
    std::vector<UpdateJournal> journals;
    for (const auto& path : NamesOf(false)) {
        if (auto journal = Read(path)) journals.push_back(std::move(*journal));
    }
    std::sort(journals.begin(), journals.end(),
              [](const UpdateJournal& a, const UpdateJournal& b) { return a.port < b.port; });
    return journals;
}

std::vector<UpdateJournal> UpdateJournals::PendingRestores() const {
    std::vector<UpdateJournal> pending;
    for (const auto& path : NamesOf(true)) {
        auto journal = Read(path);
        if (journal && journal->NeedsRestore()) pending.push_back(std::move(*journal));
    }
    std::sort(pending.begin(), pending.end(), [](const UpdateJournal& a, const UpdateJournal& b) {
        // The greater side goes first, which puts the newest on top; journals of the same second
        // are ordered by file name, not by the directory's order.
        return std::tie(a.started, a.file) > std::tie(b.started, b.file);
    });
    return pending;
}

bool UpdateJournals::RemoveFile(const std::string& file) const { return RemoveFileIfPresent(file); }

std::vector<UpdateJournal> UpdateJournals::ForgetPendingRestores(
    const std::function<bool(const std::string& identification)>& names) const {
    std::vector<UpdateJournal> forgotten;
    for (auto& journal : PendingRestores()) {
        // names is asked first, so no file goes without its yes; a journal whose removal fails is
        // not reported as forgotten.
        if (names(journal.identificationBefore) && RemoveFile(journal.file)) {
            forgotten.push_back(std::move(journal));
        }
    }
    return forgotten;
}

std::vector<std::string> UpdateJournals::ProtectedArchiveFiles() const {
    std::vector<std::string> files;
    // The step is not looked at: a journal protects its archive copy as long as its file can be
    // read, even past the restore.
    for (const auto& path : NamesOf(true)) {
        const auto journal = Read(path);
        if (journal && !journal->archiveFile.empty()) files.push_back(journal->archiveFile);
    }
    return files;
}

}  // namespace vantrel
