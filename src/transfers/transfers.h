#pragma once
// The three transfers the update panel chains, behind one seam so that the panel's logic
// can be driven against recorded fakes as well as against a sensor.

#include "files/project_file.h"

namespace vantrel {

// Each transfer works from the project settings it is handed: the caller's copy taken when
// its operation started, so that a project loaded or saved meanwhile changes nothing. Each
// gives whether it succeeded; what happened is in the status window when it returns.
class Transfers {
public:
    virtual ~Transfers() = default;
    virtual bool BackupEeprom(const ProjectSettingsRecord& project) = 0;
    virtual bool RestoreEeprom(const ProjectSettingsRecord& project) = 0;
    virtual bool DownloadFirmware(const ProjectSettingsRecord& project, int selector) = 0;
    // ButtonDisarmPL: a download in progress aborts at its next check.
    virtual void DisarmDownload() = 0;
};

}  // namespace vantrel
