/*
 * Implements the Transfers interface by handing each call to one of two members: eeprom for backup
 * and restore, download for checking and sending firmware. Both are built on the same link and
 * progress, and the class itself adds no state beyond them.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "transfers/download.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The transfers with a sensor on the link; owns EepromImage and the download's arming.
class SensorTransfers final : public Transfers {
public:
    SensorTransfers(Link& link, const CurrentPaths& paths, TransferFileDisplay& display,
                    Progress& progress, std::vector<std::string> trustedKeyDirectories = {})
        : eeprom(link, paths, display, progress),
          download(link, progress, std::move(trustedKeyDirectories)) {}

    std::optional<std::string> BackupEeprom(const ProjectSettingsRecord& project,
                                            BackupWrite mode) override {
        return eeprom.BackupEeprom(project, mode);
    }
    bool RestoreEeprom(const ProjectSettingsRecord& project,
                       const std::string* ownBackup) override {
        return eeprom.RestoreEeprom(project, ownBackup);
    }
    DownloadOutcome DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                                     SensorStateListener* listener) override {
        return download.DownloadFirmware(project, selector, listener);
    }
    bool CheckFirmwareFile(const ProjectSettingsRecord& project, int selector) override {
        // Checks without touching download.armed. A refusal has already been written to the link's
        // status and noted among the signatures when false comes back.
        return download.CheckFile(project, selector);
    }
    // Clears the flag directly in the download, which holds the only copy kept here.
    void DisarmDownload() override { download.armed = false; }

    EepromTransfers eeprom;
    FirmwareDownload download;
};

}  // namespace vantrel
