#pragma once
// The firmware download: the sensor restarted into its boot loader and one S-record file
// streamed to it line by line.

#include <cstdint>
#include <string>

#include "files/project_file.h"
#include "link/link.h"
#include "platform/progress.h"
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
    FirmwareDownload(Link& link, Progress& progress) : link_(link), progress_(progress) {}

    // Streams the project's program-memory or new-firmware S-record file. False when the
    // file was refused or the stream failed or was aborted; an unanswered restart request
    // alone does not fail it.
    // The listener (when given) hears of the restart and of the new application's start.
    bool DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                          SensorStateListener* listener = nullptr);

    // Cleared by the disarm button; a download in progress aborts when it finds 0.
    std::uint16_t DownloadArmed = 0;

private:
    Link& link_;
    Progress& progress_;
};

}  // namespace vantrel
