#pragma once
// The three transfers the update panel chains, behind one seam so that the panel's logic
// can be driven against recorded fakes as well as against a sensor.

namespace vantrel {

class Transfers {
public:
    virtual ~Transfers() = default;
    virtual void BackupEeprom() = 0;
    virtual void RestoreEeprom() = 0;
    virtual void DownloadFirmware(int selector) = 0;
    // ButtonDisarmPL: a download in progress aborts at its next check.
    virtual void DisarmDownload() = 0;
};

}  // namespace vantrel
