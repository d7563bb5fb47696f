#pragma once
// The service log: one block of plain UTF-8 text per operation, so that a technician can
// tell afterwards what was done to which sensor. Appended and synced; a full log is moved
// to "service.log.1". A log that cannot be written never stops an operation.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::uintmax_t kServiceLogRotateBytes = 10 * 1024 * 1024;

enum class ServiceOperation { kConnect, kBackup, kRestore, kDownload, kUpdate, kResume };

// Interrupted: the operator stopped it before it could succeed.
enum class ServiceOutcome { kSucceeded, kFailed, kInterrupted };

// "succeeded", "failed" or "interrupted": the word the log and the command line share.
std::string_view ServiceOutcomeWord(ServiceOutcome outcome);

// What an operation fills in; texts are bytes as the sensor, the files and the status
// window hold them.
struct ServiceRecord {
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    ServiceOperation operation = ServiceOperation::kConnect;
    std::string port;  // as the operator chose it: "COM3", or a device path
    int baudRate = 0;  // bit/s
    std::string sensorIdentification;
    std::string projectFile;
    std::string backupFile;
    std::string archiveFile;  // the backup's copy in the archive; shown when there is one
    std::string srecordFile;  // shown for a download
    // Shown for a download and an update: each S-record file's signature, one a line.
    std::string signature;
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    std::string lastStatusText;
};

// Where the program keeps its state (the service log, the backup archive, the update
// journals), as UserStateDirectory finds it; empty when there is none.
std::string StateDirectory();

// Why there is no state directory, as a file's failure reason says it.
std::string NoStateDirectoryReason();

// A directory of the state directory made for this user alone when missing; a directory
// that is empty (no state directory) fails with NoStateDirectoryReason.
Result MadeDirectory(const std::string& directory);
// The same, and the directory takes new files.
Result DirectoryTakesNewFiles(const std::string& directory);

// service.log in the state directory; empty when there is none.
std::string ServiceLogPath();

// The time in local time, by strftime's format; empty when the system cannot tell it.
std::string LocalTimeText(std::chrono::system_clock::time_point time, const char* format);

// The block for one record, in local time, ending with a blank line.
std::string FormatServiceRecord(const ServiceRecord& record);

// Bytes as the program shows them: a valid UTF-8 text as it is, any other as Windows-1252.
std::string LogTextFromBytes(std::string_view bytes);

// The status window's note when Append failed, with the reason it gave; shown once.
std::string ServiceLogFailureText(const std::string& path, const std::string& reason);

class ServiceLog {
public:
    explicit ServiceLog(std::string path = ServiceLogPath(),
                        std::uintmax_t rotateAtBytes = kServiceLogRotateBytes);

    // Creates the directories, moves a log that the block would take past the limit to
    // "<path>.1" (replacing the older one), appends the block and syncs it, all under a
    // lock on the log that other processes writing to it take as well. Anything but a
    // regular file in the log's place is never opened for writing. Fails, never with an
    // exception, when it could not be written.
    Result Append(const ServiceRecord& record) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::uintmax_t rotateAtBytes_;
};

}  // namespace vantrel
