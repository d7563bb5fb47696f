#pragma once
// The firmware download: the sensor restarted into its boot loader and one S-record file
// streamed to it line by line.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/project_file.h"
#include "link/link.h"
#include "platform/progress.h"
#include "transfers/firmware_file_check.h"
#include "transfers/transfers.h"

namespace vantrel {

enum FirmwareFileSelector : int {
    kProgramMemoryFile = 0,
    kNewFirmwareFile = 1,
};

// The S-record file the selector names in the project; empty for any other selector.
const std::string& SrecordPathOf(const ProjectSettingsRecord& project, int selector);

class FirmwareDownload {
public:
    // trustedKeyDirectories: where an administrator's keys are (TrustedKeyDirectories);
    // once one holds a key, every file must be signed by one.
    FirmwareDownload(Link& link, Progress& progress,
                     std::vector<std::string> trustedKeyDirectories = {})
        : link_(link),
          progress_(progress),
          trustedKeyDirectories_(std::move(trustedKeyDirectories)) {}

    // Streams the project's program-memory or new-firmware S-record file. False when the
    // file was refused or the stream failed or was aborted; an unanswered restart request
    // alone does not fail it.
    // The listener (when given) hears of the restart and of the new application's start.
    DownloadOutcome DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                                     SensorStateListener* listener = nullptr);

    // The file check the download makes before the restart, alone; a refusal's text is
    // appended to the status window.
    bool CheckFile(const ProjectSettingsRecord& project, int selector);
    // Cleared by the disarm button; a download in progress aborts when it finds it false.
    bool armed = false;
    // Each file's signature as checked; whoever records an operation clears it.
    FirmwareSignatures signatures;

private:
    Link& link_;
    Progress& progress_;
    std::vector<std::string> trustedKeyDirectories_;
};

}  // namespace vantrel
