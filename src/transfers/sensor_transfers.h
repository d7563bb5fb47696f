#pragma once

#include <string>
#include <utility>
#include <vector>

#include "transfers/download.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The transfers with a sensor on the link; owns EepromImage and DownloadArmed.
class SensorTransfers final : public Transfers {
public:
    SensorTransfers(Link& link, const CurrentPaths& paths, TransferFileDisplay& display,
                    Progress& progress, std::vector<std::string> trustedKeyDirectories = {})
        : eeprom(link, paths, display, progress),
          download(link, progress, std::move(trustedKeyDirectories)) {}

    bool BackupEeprom(const ProjectSettingsRecord& project) override {
        return eeprom.BackupEeprom(project);
    }
    bool RestoreEeprom(const ProjectSettingsRecord& project) override {
        return eeprom.RestoreEeprom(project);
    }
    bool DownloadFirmware(const ProjectSettingsRecord& project, int selector) override {
        return download.DownloadFirmware(project, selector);
    }
    void DisarmDownload() override { download.DownloadArmed = 0; }

    EepromTransfers eeprom;
    FirmwareDownload download;
};

}  // namespace vantrel
