#pragma once
// The two paths the file dialogs start from and replace, kept between runs in the panel
// settings file: the current project file and the current EEPROM backup file.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace vantrel {

inline constexpr std::size_t kMaxPathLength = 259;

// The text cut to at most limit bytes, never inside a character.
std::string CutToLength(std::string_view text, std::size_t limit);

// Drive and directory of a path, joined: everything up to and including the last "/".
std::string FolderOfPath(std::string_view path);

class CurrentPaths {
public:
    const std::string& ProjectFile() const { return projectFile_; }
    void SetProjectFile(std::string_view path) { projectFile_ = CutToLength(path, kMaxPathLength); }

    const std::string& EepromBackupFile() const { return eepromBackupFile_; }
    void SetEepromBackupFile(std::string_view path) {
        eepromBackupFile_ = CutToLength(path, kMaxPathLength);
    }

private:
    std::string projectFile_;
    std::string eepromBackupFile_;
};

// The dialog in which a project file is chosen, for loading, saving and the firmware files.
FileSelectRequest ProjectFileDialogRequest(const CurrentPaths& paths);

}  // namespace vantrel
