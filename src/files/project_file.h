#pragma once
// The project file: what one firmware update downloads and which EEPROM pages it restores,
// moved between disk, ProjectSettings and the controls of the project editor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/current_paths.h"
#include "platform/dialogs.h"
#include "platform/status_window.h"

namespace vantrel {

inline constexpr std::size_t kPageMapSize = 64;
inline constexpr std::size_t kMaxCommentLength = 2047;
inline constexpr std::size_t kMaxSrecordFileNameLength = 99;
inline constexpr std::uint16_t kDefaultEepromBaseAddress = 0x1000;

struct ProjectSettingsRecord {
    std::string comment;
    std::int32_t microcontrollerNumber = 0;
    std::int32_t programMemoryFirst = 0;  // on when 1
    std::int32_t createEepromBackup = 0;  // on when 1
    std::string programMemoryFileName;    // without directory
    std::string firmwareFileName;         // without directory
    // Entry i: the EEPROM page that page i of a backup is written back into; -1 for none.
    std::array<std::int32_t, kPageMapSize> pageMap{};
    std::uint16_t pageCount = 0;
    std::uint16_t eepromBaseAddress = kDefaultEepromBaseAddress;
    std::string programMemorySrecPath;  // empty until a project file was chosen
    std::string firmwareSrecPath;
};

struct MicrocontrollerGeometry {
    std::int32_t number;
    std::uint16_t pageCount;
    std::uint16_t eepromBaseAddress;
};

// The geometry of an accepted microcontroller number; nullopt for any other number.
std::optional<MicrocontrollerGeometry> FindMicrocontroller(std::int32_t number);

inline constexpr std::int32_t kPageNotRestored = -1;

// True for a page-map entry the restore can act on: -1, or a page of a sensor that has
// pageCount pages.
constexpr bool IsPageTargetInRange(std::int32_t target, std::uint16_t pageCount) {
    return target == kPageNotRestored || (target >= 0 && target < pageCount);
}

// The controls of the project editor panel INIFILEP.
class ProjectEditorView {
public:
    virtual ~ProjectEditorView() = default;
    // TextboxComment
    virtual void EmptyComment() = 0;
    virtual void AppendComment(const std::string& text) = 0;
    virtual std::string Comment() const = 0;
    // EditSelectMc
    virtual std::int32_t MicrocontrollerNumber() const = 0;
    virtual void SetMicrocontrollerNumber(std::int32_t number) = 0;
    // EditProgMemFirst
    virtual std::int32_t ProgramMemoryFirst() const = 0;
    virtual void SetProgramMemoryFirst(std::int32_t value) = 0;
    // EditCreateEEBackup
    virtual std::int32_t CreateEepromBackup() const = 0;
    virtual void SetCreateEepromBackup(std::int32_t value) = 0;
    // EditSrecFileNameP
    virtual std::string ProgramMemoryFileName() const = 0;
    virtual void SetProgramMemoryFileName(const std::string& name) = 0;
    // EditSrecFileNameC
    virtual std::string FirmwareFileName() const = 0;
    virtual void SetFirmwareFileName(const std::string& name) = 0;
    // Row 2 of GridPage; column 1 to 64 stands for page column - 1.
    virtual std::int32_t PageSelection(int column) const = 0;
    virtual void SetPageSelection(int column, std::int32_t value) = 0;
    // The project file the editor's fields were last loaded from or saved to.
    virtual void ShowProjectFile(const std::string& /*path*/) {}
};

// ProjectSettings and ProjectReady with the operations that fill them.
class ProjectFiles {
public:
    ProjectFiles(StatusWindow& status, Dialogs& dialogs, ProjectEditorView& editor,
                 CurrentPaths& paths)
        : status_(status), dialogs_(dialogs), editor_(editor), paths_(paths) {}

    // Reads the current project file into ProjectSettings and the editor; clears
    // ProjectReady when an item is missing or invalid, never sets it.
    void LoadProjectFile();
    // Takes every field from the editor and writes the current project file. Returns the
    // result of the write (0, or negative when the file could not be replaced, with the
    // system's text for why in reason when given).
    int SaveProjectFile(std::string* reason = nullptr);
    // Lets the operator choose the project file, loads it and checks its S-record files.
    void SelectProjectFile();

    ProjectSettingsRecord ProjectSettings;
    std::int16_t ProjectReady = 0;

private:
    void ApplyGeometry(const std::optional<MicrocontrollerGeometry>& geometry);
    void FormSrecordPaths(const std::string& directory);
    void CheckSrecordFile(const std::string& path, const std::string& fileName);

    StatusWindow& status_;
    Dialogs& dialogs_;
    ProjectEditorView& editor_;
    CurrentPaths& paths_;
};

}  // namespace vantrel
