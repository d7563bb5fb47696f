#pragma once
// The two paths the file dialogs start from and replace, kept between runs in the panel
// settings file: the current project file and the current EEPROM backup file.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

inline constexpr std::size_t kMaxPathLength = 259;

// The text cut to at most limit bytes, never inside a character.
std::string CutToLength(std::string_view text, std::size_t limit);

// Drive and directory of a path, joined: everything up to and including the last "/".
std::string FolderOfPath(std::string_view path);

// True when a path fits the paths' buffers. A shortened path would name another file,
// so a path that does not fit is never cut: it counts as not chosen.
bool FitsPathBuffer(std::string_view path);

class CurrentPaths {
public:
    // A setter takes a path that fits and gives true; it keeps the path it has and gives
    // false for one that does not fit.
    const std::string& ProjectFile() const { return projectFile_; }
    bool SetProjectFile(std::string_view path) { return Take(projectFile_, path); }

    const std::string& EepromBackupFile() const { return eepromBackupFile_; }
    bool SetEepromBackupFile(std::string_view path) { return Take(eepromBackupFile_, path); }

    // Where a dialog starts when the current file names no folder.
    const std::string& DialogFolder() const { return dialogFolder_; }
    void SetDialogFolder(std::string folder) { dialogFolder_ = std::move(folder); }
    // The folder of the file, else DialogFolder() with a separator after it.
    std::string DialogFolderFor(std::string_view file) const;

private:
    static bool Take(std::string& kept, std::string_view path) {
        if (!FitsPathBuffer(path)) return false;
        kept.assign(path);
        return true;
    }

    std::string projectFile_;
    std::string eepromBackupFile_;
    std::string dialogFolder_;
};

}  // namespace vantrel
