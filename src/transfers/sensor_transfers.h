#pragma once

#include "transfers/download.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The transfers with a sensor on the link; owns EepromImage and DownloadArmed.
class SensorTransfers final : public Transfers {
public:
    SensorTransfers(Link& link, const ProjectSettingsRecord& project, const CurrentPaths& paths,
                    TransferFileDisplay& display, Progress& progress)
        : eeprom(link, project, paths, display, progress), download(link, project, progress) {}

    void BackupEeprom() override { eeprom.BackupEeprom(); }
    void RestoreEeprom() override { eeprom.RestoreEeprom(); }
    void DownloadFirmware(int selector) override { download.DownloadFirmware(selector); }
    void DisarmDownload() override { download.DownloadArmed = 0; }

    EepromTransfers eeprom;
    FirmwareDownload download;
};

}  // namespace vantrel
