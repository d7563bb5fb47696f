#pragma once
// The firmware download: the sensor restarted into its boot loader and one S-record file
// streamed to it line by line.

#include <cstdint>

#include "files/project_file.h"
#include "link/link.h"
#include "platform/progress.h"

namespace vantrel {

enum FirmwareFileSelector : int {
    kProgramMemoryFile = 0,
    kNewFirmwareFile = 1,
};

class FirmwareDownload {
public:
    FirmwareDownload(Link& link, const ProjectSettingsRecord& project, Progress& progress)
        : link_(link), project_(project), progress_(progress) {}

    void DownloadFirmware(int selector);

    // Cleared by the disarm button; a download in progress aborts when it finds 0.
    std::uint16_t DownloadArmed = 0;

private:
    Link& link_;
    const ProjectSettingsRecord& project_;
    Progress& progress_;
};

}  // namespace vantrel
