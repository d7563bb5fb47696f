#pragma once
// EEPROM backup and restore: every page of the sensor into a backup file, and a backup
// file back into the pages that the project's page map selects.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "files/backup_file.h"
#include "files/current_paths.h"
#include "files/project_file.h"
#include "link/link.h"
#include "platform/progress.h"

namespace vantrel {

inline constexpr std::size_t kMaxEepromPages = 64;

// Page p occupies words 256 * p .. 256 * p + 255.
using EepromImageWords = std::array<std::uint16_t, kMaxEepromPages * kWordsPerPage>;

// Where the operator sees which file the EEPROM backup or restore works on.
class TransferFileDisplay {
public:
    virtual ~TransferFileDisplay() = default;
    virtual void ShowEepromTransferFile(const std::string& path) = 0;
};

class EepromTransfers {
public:
    EepromTransfers(Link& link, const CurrentPaths& paths, TransferFileDisplay& display,
                    Progress& progress)
        : link_(link), paths_(paths), display_(display), progress_(progress) {}

    // Reads every page of the project's geometry into EepromImage and writes the current
    // EEPROM backup file as mode allows. Gives the text written; none when no file was.
    std::optional<std::string> BackupEeprom(const ProjectSettingsRecord& project,
                                            BackupWrite mode = BackupWrite::kReplace);
    // Reads the current EEPROM backup file, or takes ownBackup (a backup text the caller
    // made) when given, and writes the pages that the project's page map selects, then
    // restarts. True when the sensor took every page and the restart.
    bool RestoreEeprom(const ProjectSettingsRecord& project,
                       const std::string* ownBackup = nullptr);

    EepromImageWords EepromImage{};
    // Each restored page is read back before the restart; a page that differs fails the
    // restore. Off by default: the restore's exchanges stay those of the sensor's protocol.
    bool verifyRestoredPages = false;
    // Asked before an existing backup file is replaced by an image that looks erased; without
    // it the file is kept.
    std::function<bool()> mayReplaceWithErasedImage;

private:
    // Reads back every page the restore wrote; false, with the page named, when one
    // cannot be read or differs.
    bool ReadBackRestoredPages(const ProjectSettingsRecord& project, std::size_t pageCount);

    Link& link_;
    const CurrentPaths& paths_;
    TransferFileDisplay& display_;
    Progress& progress_;
};

}  // namespace vantrel
