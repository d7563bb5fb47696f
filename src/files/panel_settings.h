#pragma once
// The panel settings file "PanelSettings.cfg": the main window's place, the two remembered
// paths, the COM port and the baud index between two runs. Beside the program in portable
// use, the user's own in installed use (see places.h).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"

namespace vantrel {

inline constexpr const char* kPanelSettingsFileName = "PanelSettings.cfg";

struct PanelSettingsRecord {
    std::int32_t left = 0;  // position of the main window in pixels
    std::int32_t top = 0;
    std::string projectFile;
    std::string eepromBackupFile;
    std::uint16_t comPort = 0;  // 1 = COM1
    std::uint16_t baudIndex = 0;
    // Restored pages are read back; written only when on, so that a file stays as it was.
    bool verifyRestoredPages = false;
};

// Reads the settings file at path; nothing when there is none of the right type. An item it
// lacks, or holds out of range, takes its default; a missing project file is
// defaultProjectFile, a missing backup file none.
std::optional<PanelSettingsRecord> ReadPanelSettings(const std::string& path,
                                                     const std::string& defaultProjectFile);

// Writes every item; a failed write keeps the old file.
Result WritePanelSettings(const std::string& path, const PanelSettingsRecord& settings);

}  // namespace vantrel
