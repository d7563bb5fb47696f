#pragma once
// The archive of every EEPROM backup: a copy of each backup file under a name of its own
// (date, time and sensor) in the state directory, so that choosing the same backup file for
// the next sensor never destroys the last one. Files are added, never replaced, and
// removed only when the archive grows past its size limit, oldest first.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::uintmax_t kBackupArchiveLimitBytes = std::uintmax_t{500} * 1024 * 1024;

// backups/ in the state directory; empty when there is no state directory.
std::string BackupArchiveDirectory();

// The identification as a file-name part: letters, digits, '.', '-' and '_' as they are,
// every run of anything else one '-' between them, at most 64 characters; "SENSOR" for
// nothing usable.
std::string FileSafeIdentification(std::string_view identification);

// "2026-12-17T10-42-03_SIM-SENSOR-4711-V2.05.dat" in local time; a second archive of the
// same second and sensor gets "_2" before the extension, and so on.
std::string ArchiveFileName(std::chrono::system_clock::time_point time,
                            std::string_view identification, int attempt);

class BackupArchive {
public:
    explicit BackupArchive(std::string directory = BackupArchiveDirectory(),
                           std::uintmax_t limitBytes = kBackupArchiveLimitBytes);

    // Keeps the bytes as a new archive file, creating the directory when needed. Gives the
    // file's path.
    ResultOf<std::string> Keep(std::string_view contents, std::string_view identification,
                               std::chrono::system_clock::time_point time) const;

    // Whether a copy can be kept at all: the directory is made when missing and takes a
    // new file. Asked before an update touches the sensor.
    Result Writable() const;
    // The newest copy of a backup of the sensor that identified itself so, other than
    // except, whose words are not all the same; none when there is no such copy.
    std::optional<std::string> NewestCopyOf(std::string_view identification,
                                            const std::string& except) const;
    // While the archive's files take more than the limit, removes the oldest of them; the
    // files named in keep stay whatever their age. Removes the temporary files that killed
    // writes left, once they are an hour old.
    void Prune(const std::vector<std::string>& keep) const;

    const std::string& Directory() const { return directory_; }

private:
    void PruneFiles(const std::vector<std::string>& keep) const;

    std::string directory_;
    std::uintmax_t limitBytes_;
};

}  // namespace vantrel
