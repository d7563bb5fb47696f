#pragma once

#include "transfers/download.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The transfers with a sensor on the link; owns EepromImage and DownloadArmed.
class SensorTransfers final : public Transfers {
public:
    SensorTransfers(Link& link, const CurrentPaths& paths, TransferFileDisplay& display,
                    Progress& progress)
        : eeprom(link, paths, display, progress), download(link, progress) {}

    void BackupEeprom(const ProjectSettingsRecord& project) override {
        eeprom.BackupEeprom(project);
    }
    void RestoreEeprom(const ProjectSettingsRecord& project) override {
        eeprom.RestoreEeprom(project);
    }
    void DownloadFirmware(const ProjectSettingsRecord& project, int selector) override {
        download.DownloadFirmware(project, selector);
    }
    void DisarmDownload() override { download.DownloadArmed = 0; }

    EepromTransfers eeprom;
    FirmwareDownload download;
};

}  // namespace vantrel
