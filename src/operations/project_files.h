#pragma once
// Choosing the project file, and showing settings in the project editor and taking
// them back from it. The files layer only reads and writes; what is asked and what is
// reported lives here.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "files/current_paths.h"
#include "files/project_file.h"
#include "platform/dialogs.h"
#include "platform/status_window.h"

namespace vantrel {

// The fields of the project editor, one pair of accessors each.
class ProjectEditorView {
public:
    virtual ~ProjectEditorView() = default;
    // The project's comment.
    virtual void EmptyComment() = 0;
    virtual void AppendComment(const std::string& text) = 0;
    virtual std::string Comment() const = 0;
    // The microcontroller, which gives the EEPROM's geometry.
    virtual std::int32_t MicrocontrollerNumber() const = 0;
    virtual void SetMicrocontrollerNumber(std::int32_t number) = 0;
    // 1: the program memory is downloaded before the backup.
    virtual std::int32_t ProgramMemoryFirst() const = 0;
    virtual void SetProgramMemoryFirst(std::int32_t value) = 0;
    // 1: the update backs the EEPROM up and restores it after the new firmware.
    virtual std::int32_t CreateEepromBackup() const = 0;
    virtual void SetCreateEepromBackup(std::int32_t value) = 0;
    // The program memory's S-record file, beside the project file.
    virtual std::string ProgramMemoryFileName() const = 0;
    virtual void SetProgramMemoryFileName(const std::string& name) = 0;
    // The new firmware's S-record file, beside the project file.
    virtual std::string FirmwareFileName() const = 0;
    virtual void SetFirmwareFileName(const std::string& name) = 0;
    // The page map: column 1 to 64 stands for page column - 1, the value is the page it is
    // restored into, or kPageNotRestored.
    virtual std::int32_t PageSelection(int column) const = 0;
    virtual void SetPageSelection(int column, std::int32_t value) = 0;
    // The project file the editor's fields were last loaded from or saved to.
    virtual void ShowProjectFile(const std::string& /*path*/) {}
};

// Shows every field of the project file in the editor.
void ShowProjectSettings(const ProjectSettingsRecord& settings, ProjectEditorView& editor);

// The dialog in which a project file is chosen, for loading, saving and the firmware files.
FileSelectRequest ProjectFileDialogRequest(const CurrentPaths& paths);

// Opens that dialog; a chosen path becomes the current project file. Gives the dialog's
// result, or no file chosen for a path that does not fit.
FileSelectResult ChooseProjectFile(Dialogs& dialogs, CurrentPaths& paths);

// How a selection comes by its project file: true when an existing file was chosen, which
// is then the current project file.
using ProjectFileChoice = std::function<bool()>;

// The operator's choice in the project-file dialog.
ProjectFileChoice ChoiceByDialog(Dialogs& dialogs, CurrentPaths& paths);

// A file named beforehand, as on the command line: chosen when it is an existing file and
// its path fits.
ProjectFileChoice ChoiceOfFile(std::string path, CurrentPaths& paths);

// settings and ready with the operations that fill them.
class ProjectFiles {
public:
    // With the editor: the dialog chooses, and every load shows its fields there.
    ProjectFiles(StatusWindow& status, Dialogs& dialogs, ProjectEditorView& editor,
                 CurrentPaths& paths)
        : status_(status),
          editor_(&editor),
          paths_(paths),
          choose_(ChoiceByDialog(dialogs, paths)) {}
    // Without an editor, choosing as told.
    ProjectFiles(StatusWindow& status, CurrentPaths& paths, ProjectFileChoice choose)
        : status_(status), editor_(nullptr), paths_(paths), choose_(std::move(choose)) {}

    // Reads the current project file into settings and the editor; clears
    // ready when an item is missing or invalid, never sets it.
    void LoadProjectFile();
    // Takes every field from the editor and writes the current project file. A file that
    // could not be replaced says why in the system's words; settings then stay as they were.
    Result SaveProjectFile();
    // Chooses the project file, loads it and checks its S-record files, reporting each
    // step in the status window. True when the project is ready.
    bool SelectProjectFile();
    // The same with a choice of the caller's.
    bool SelectProjectFile(const ProjectFileChoice& choose);

    ProjectSettingsRecord settings;
    bool ready = false;

private:
    void TakeCurrentProjectFile();
    void CheckProjectInForce();
    void RefuseTargetsOutOfRange();
    void CheckSrecordFile(const std::string& path, const std::string& fileName);

    StatusWindow& status_;
    ProjectEditorView* editor_;
    CurrentPaths& paths_;
    ProjectFileChoice choose_;
};

}  // namespace vantrel
