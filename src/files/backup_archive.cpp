/*
 * Stores copies of backup files in one directory, finds the newest usable copy for a sensor and
 * trims the directory to a byte limit. The file name ties storing and finding together: it starts
 * with the local time and goes on with the cleaned identification, which NewestCopyOf builds again
 * to recognise a sensor's files. Pruning goes by write time instead and does not look at the
 * sensor. The object holds just the directory and the limit, so the folder is read afresh on each
 * call.
 */
#include "files/backup_archive.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <tuple>

#include "files/backup_file.h"
#include "files/service_log.h"
#include "platform/file_system.h"
#include "platform/places.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArchiveFolder = "backups";
constexpr std::string_view kExtension = ".dat";
constexpr std::string_view kNoIdentification = "SENSOR";
constexpr std::size_t kMaxIdentificationLength = 64;
constexpr auto kLeftTemporaryFileAge = std::chrono::hours(1);

// Spelled out as ASCII ranges, so the answer does not depend on the locale and the bytes of a
// non-ASCII character are refused.
bool IsSafeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

struct ArchivedFile {
    fs::file_time_type written;
    std::string path;
    std::uintmax_t size;
};

// A write in progress in another process (parallel command lines) has a young temporary
// file; one this old was left by a killed write.
bool IsLeftTemporaryFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    if (entry.path().filename().string().rfind(kTemporaryFilePrefix, 0) != 0) return false;
    const auto written = entry.last_write_time(error);
    // The error is tested first because a failed last_write_time gives the smallest possible time,
    // which is no real age.
    return !error && fs::file_time_type::clock::now() - written > kLeftTemporaryFileAge;
}

}  // namespace

std::string BackupArchiveDirectory() {
    const auto state = StateDirectory();
    // An empty state directory is passed on as empty; appending to it would name a folder at the
    // root of the file system.
    return state.empty() ? state : state + "/" + std::string(kArchiveFolder);
}

std::string FileSafeIdentification(std::string_view identification) {
    std::string safe;
    bool gap = false;
    for (const char c : identification) {
        if (!IsSafeCharacter(c)) {
            gap = true;
            continue;
        }
        // A run of unusable characters is remembered and written as one '-' only when a usable
        // character follows, so none stands at either end: " SIM SENSOR/4711 " becomes
        // "SIM-SENSOR-4711".
        if (gap && !safe.empty()) safe += '-';
        gap = false;
        safe += c;
        if (safe.size() >= kMaxIdentificationLength) break;
    }
    return safe.empty() ? std::string(kNoIdentification) : safe;
}

std::string ArchiveFileName(std::chrono::system_clock::time_point time,
                            std::string_view identification, int attempt) {
    std::string when = LocalTimeText(time, "%Y-%m-%dT%H-%M-%S");
    // Has the shape of a real time and sorts below one, so NewestCopyOf ranks such a copy as the
    // oldest.
    if (when.empty()) when = "0000-00-00T00-00-00";
    std::string name = when + "_" + FileSafeIdentification(identification);
    // Attempt 0 gives the plain name and attempt 1 the ending "_2". NewestCopyOf relies on this
    // form, an underscore and digits, when it reads names back.
    if (attempt > 0) name += "_" + std::to_string(attempt + 1);
    return name + std::string(kExtension);
}

BackupArchive::BackupArchive(std::string directory, std::uintmax_t limitBytes)
    : directory_(std::move(directory)), limitBytes_(limitBytes) {}

ResultOf<std::string> BackupArchive::Keep(std::string_view contents,
                                          std::string_view identification,
                                          std::chrono::system_clock::time_point time) const {
    // It holds customers' calibrations: for this user alone.
    if (auto made = MadeDirectory(directory_); !made) return Failure{made.Reason()};
    return WriteNewFile(directory_, contents, [&](int attempt) {
        return ArchiveFileName(time, identification, attempt);
    });
}

Result BackupArchive::Writable() const { return DirectoryTakesNewFiles(directory_); }

// Archive names begin with the time, so the greatest name of the sensor is its newest copy.
std::optional<std::string> BackupArchive::NewestCopyOf(std::string_view identification,
                                                       const std::string& except) const {
    const std::string sensor = "_" + FileSafeIdentification(identification);
    std::error_code error;
    std::vector<std::string> copies;
    fs::directory_iterator entries(directory_, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::string stem = path.stem().string();
        if (path.extension() != kExtension || SamePath(path.string(), except)) continue;
        const auto at = stem.find(sensor);
        // What follows the sensor in the name decides. For sensor "A-1", a name ending in "_A-1"
        // leaves nothing and "_A-1_2" leaves "_2", both accepted; "_A-10" leaves "0" and belongs
        // to another sensor. The "x" stands for no match and fails both tests.
        const std::string rest = at == std::string::npos ? "x" : stem.substr(at + sensor.size());
        // "_2" and so on: a second copy of the same second.
        const bool ofSensor = rest.empty() || (rest.size() > 1 && rest[0] == '_' &&
                                               rest.find_first_not_of("0123456789", 1) == std::string::npos);
        if (ofSensor) copies.push_back(path.string());
    }
    std::sort(copies.begin(), copies.end(), std::greater<>());
    // Files are read newest first and only until one qualifies; a copy that cannot be read, is too
    // large or holds one value throughout is passed over for the next older one.
    for (const auto& copy : copies) {
        std::string text;
        if (ReadRegularFile(copy, text, kMaxBackupFileBytes) == FileRead::kRead &&
            !BackupTextLooksErased(text)) {
            return copy;
        }
    }
    return std::nullopt;
}

void BackupArchive::Prune(const std::vector<std::string>& keep) const {
    // The error code given to the directory iterator covers only its opening; a step of the loop
    // can still throw, and that must not reach the caller.
    try {
        PruneFiles(keep);
    } catch (...) {
        // A folder that cannot be listed is pruned next time.
    }
}

// Works in two passes: the first removes stale temporary files and adds up the archive files, the
// second removes the oldest until the total fits. The temporary files go even when the archive is
// within its limit.
void BackupArchive::PruneFiles(const std::vector<std::string>& keep) const {
    std::error_code error;
    std::vector<ArchivedFile> files;
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        if (IsLeftTemporaryFile(entry)) {
            fs::remove(entry.path(), error);
            continue;
        }
        if (!entry.is_regular_file(error) || entry.path().extension() != kExtension) continue;
        const auto size = entry.file_size(error);
        // A file whose size or time cannot be read is neither counted nor a candidate for removal.
        if (error) continue;
        const auto written = entry.last_write_time(error);
        if (error) continue;
        files.push_back({written, entry.path().string(), size});
        total += size;
    }
    if (total <= limitBytes_) return;
    std::sort(files.begin(), files.end(), [](const ArchivedFile& a, const ArchivedFile& b) {
        // The path breaks ties between equal write times, so the order of removal is fixed.
        return std::tie(a.written, a.path) < std::tie(b.written, b.path);
    });
    for (const auto& file : files) {
        // Tested before each removal, so no more goes than needed: with a limit of 500 and files
        // of 300, 150 and 100 from oldest to newest, the total of 550 falls to 250 after the first
        // and the loop ends.
        if (total <= limitBytes_) break;
        const auto kept = [&file](const std::string& one) { return SamePath(one, file.path); };
        // Kept files still count towards the total, so the archive can stay above its limit when
        // they alone exceed it.
        if (std::any_of(keep.begin(), keep.end(), kept)) continue;
        if (fs::remove(file.path, error)) total -= file.size;
    }
}

}  // namespace vantrel
