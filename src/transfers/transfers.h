#pragma once
// The three transfers the update panel chains, behind one seam so that the panel's logic
// can be driven against recorded fakes as well as against a sensor.

#include <optional>
#include <string>

#include "files/backup_file.h"
#include "files/project_file.h"

namespace vantrel {

// Told by a download as the sensor's state changes, so that what the caller remembers of
// the sensor never lags behind it.
class SensorStateListener {
public:
    virtual ~SensorStateListener() = default;
    // The restart request is about to go out: the sensor leaves its application.
    virtual void LeavingApplication() = 0;
    // The boot loader has reported the new application started.
    virtual void ApplicationStarted() = 0;
};

// The records of a download's stream: the file's line count, the records written to the
// port, and those the boot loader answered.
struct DownloadRecords {
    int total = 0;
    int sent = 0;
    int answered = 0;
};

// What one download did: whether it succeeded, and its stream's records once the stream
// began.
struct DownloadOutcome {
    bool succeeded = false;
    std::optional<DownloadRecords> records;
};

// Each transfer works from the project settings it is handed: the caller's copy taken when
// its operation started, so that a project loaded or saved meanwhile changes nothing. Each
// gives whether it succeeded; what happened is in the status window when it returns.
class Transfers {
public:
    virtual ~Transfers() = default;
    // mode: whether the backup file may replace one that is there. Gives the text written
    // into it; none when the backup failed.
    virtual std::optional<std::string> BackupEeprom(const ProjectSettingsRecord& project,
                                                    BackupWrite mode) = 0;
    // Writes back the current backup file; with ownBackup, the backup text the caller made
    // itself, whatever the file holds now (a file that differs is named).
    virtual bool RestoreEeprom(const ProjectSettingsRecord& project,
                               const std::string* ownBackup) = 0;
    // listener (when given) hears of the restart and of the new application's start.
    virtual DownloadOutcome DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                                             SensorStateListener* listener) = 0;
    // The check a download makes of its file before it restarts the sensor, made ahead of
    // a sequence so that no step changes the sensor before a later file is refused. The
    // refusal's text is appended as the download's would be.
    virtual bool CheckFirmwareFile(const ProjectSettingsRecord& project, int selector) = 0;
    // The operator's disarm: a download in progress aborts at its next check.
    virtual void DisarmDownload() = 0;
};

}  // namespace vantrel
