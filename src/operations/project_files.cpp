/*
 * Moves project settings between the editor, the settings record and the project file, and decides
 * whether a chosen project may be used. A selection clears ready, asks the choice function to make
 * a path current, loads that file and then checks it. The loading and checking steps share ready:
 * it is set once before the load, and each later step can only clear it. Saving runs the other
 * way, from the editor through a copy of the record to disk. Without an editor, the same paths
 * work on the record alone.
 */
#include "operations/project_files.h"

#include <utility>

#include "operations/operation_texts.h"
#include "platform/file_system.h"

namespace vantrel {
namespace {

// Pages count from 0 and the editor's columns from 1, so page 0 is column 1 and page 5 is column
// 6.
int PageColumn(std::size_t page) { return static_cast<int>(page) + 1; }

// Takes every field from the editor, cut to what its field of the file holds.
void TakeProjectSettings(const ProjectEditorView& editor, ProjectSettingsRecord& settings) {
    settings.comment = CutToLength(editor.Comment(), kMaxCommentLength);
    settings.microcontrollerNumber = editor.MicrocontrollerNumber();
    // Must follow the number: the record arrives as a copy of the earlier settings, so the
    // geometry would otherwise be worked out for the previous microcontroller.
    ApplyGeometry(settings);
    settings.programMemoryFirst = editor.ProgramMemoryFirst();
    settings.createEepromBackup = editor.CreateEepromBackup();
    settings.programMemoryFileName =
        CutToLength(editor.ProgramMemoryFileName(), kMaxSrecordFileNameLength);
    settings.firmwareFileName = CutToLength(editor.FirmwareFileName(), kMaxSrecordFileNameLength);
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        settings.pageMap[page] = editor.PageSelection(PageColumn(page));
    }
}

}  // namespace

void ShowProjectSettings(const ProjectSettingsRecord& settings, ProjectEditorView& editor) {
    // The view can only append to the comment, so without emptying it first a second load would
    // add its text to the old one.
    editor.EmptyComment();
    editor.AppendComment(settings.comment);
    editor.SetMicrocontrollerNumber(settings.microcontrollerNumber);
    editor.SetProgramMemoryFirst(settings.programMemoryFirst);
    editor.SetCreateEepromBackup(settings.createEepromBackup);
    editor.SetProgramMemoryFileName(settings.programMemoryFileName);
    editor.SetFirmwareFileName(settings.firmwareFileName);
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        editor.SetPageSelection(PageColumn(page), settings.pageMap[page]);
    }
}

FileSelectRequest ProjectFileDialogRequest(const CurrentPaths& paths) {
    return FileSelectRequest{paths.DialogFolderFor(paths.ProjectFile()),
                             std::string(operation_texts::kProjectFileDefaultName),
                             std::string(operation_texts::kProjectFileFilter),
                             std::string(operation_texts::kProjectFileDialogTitle)};
}

FileSelectResult ChooseProjectFile(Dialogs& dialogs, CurrentPaths& paths) {
    std::string chosen = paths.ProjectFile();
    const FileSelectResult result =
        dialogs.FileSelectPopup(ProjectFileDialogRequest(paths), chosen);
    // On a cancelled dialog the current path is not touched. A path that is refused is reported as
    // no choice, so callers may rely on the chosen file being current whenever the result names
    // one.
    if (FileWasChosen(result) && !paths.SetProjectFile(chosen))
        return FileSelectResult::kNoFileChosen;
    return result;
}

ProjectFileChoice ChoiceByDialog(Dialogs& dialogs, CurrentPaths& paths) {
    // Holds references, so dialogs and paths must outlive the returned function. A newly typed
    // name gives false, since there is no file to load yet.
    return [&dialogs, &paths] {
        return ChooseProjectFile(dialogs, paths) == FileSelectResult::kExistingFileChosen;
    };
}

ProjectFileChoice ChoiceOfFile(std::string path, CurrentPaths& paths) {
    // The function owns its copy of the path but refers to paths. Existence is tested when the
    // choice is made, not when the function is built.
    return [path = std::move(path), &paths] {
        return RegularFileExists(path) && paths.SetProjectFile(path);
    };
}

void ProjectFiles::LoadProjectFile() {
    const std::string& path = paths_.ProjectFile();
    // The qualifier is needed because the member of the same name hides the free function.
    if (!vantrel::LoadProjectFile(path, settings)) ready = false;
    if (editor_ == nullptr) return;
    editor_->ShowProjectFile(path);
    ShowProjectSettings(settings, *editor_);
}

// The fields become the project in force only once they are on disk: a failed write must
// not leave the editor's fields beside another file's S-record paths.
Result ProjectFiles::SaveProjectFile() {
    // Starting from a copy carries over what the editor has no field for, such as the S-record
    // paths.
    ProjectSettingsRecord taken = settings;
    if (editor_ != nullptr) TakeProjectSettings(*editor_, taken);
    if (auto saved = vantrel::SaveProjectFile(paths_.ProjectFile(), taken); !saved) return saved;
    settings = std::move(taken);
    if (editor_ != nullptr) editor_->ShowProjectFile(paths_.ProjectFile());
    return {};
}

bool ProjectFiles::SelectProjectFile() { return SelectProjectFile(choose_); }

bool ProjectFiles::SelectProjectFile(const ProjectFileChoice& choose) {
    using namespace operation_texts;
    // Cleared before asking, so that a cancelled choice also leaves the earlier project unusable.
    ready = false;
    if (!choose()) {
        status_.Append(kNoProjectFileChosen);
        return false;
    }
    TakeCurrentProjectFile();
    return ready;
}

void ProjectFiles::TakeCurrentProjectFile() {
    // Has to precede the load, which only ever clears the flag; set afterwards, it would hide a
    // failed load.
    ready = true;
    LoadProjectFile();
    CheckProjectInForce();
}

void ProjectFiles::CheckProjectInForce() {
    using namespace operation_texts;
    const std::string& projectFile = paths_.ProjectFile();
    if (!ready) {
        status_.Append(kCouldNotLoadFile);
        status_.Append(projectFile);
        status_.Append(kProjectFileIncomplete);
        return;
    }
    status_.Append(kFileLoaded);
    status_.Append(projectFile);
    status_.Append(kLineBreak);

    // The S-record files are looked up beside the project file, which needs a folder.
    if (FolderOfPath(projectFile).empty()) {
        ready = false;
        status_.Append(kNoProjectFolder);
        return;
    }
    settings.programMemorySrecPath = SrecordPathBeside(projectFile, settings.programMemoryFileName);
    settings.firmwareSrecPath = SrecordPathBeside(projectFile, settings.firmwareFileName);
    // The program memory's file matters only when it is to be downloaded; otherwise it may be
    // missing. These checks do not stop at the first failure, so one selection reports every
    // missing file and bad target.
    if (settings.programMemoryFirst == 1) {
        CheckSrecordFile(settings.programMemorySrecPath, settings.programMemoryFileName);
    }
    CheckSrecordFile(settings.firmwareSrecPath, settings.firmwareFileName);
    RefuseTargetsOutOfRange();
}

// A page mapped into a page the sensor does not have would be left out of the restore
// without a word: the project is refused before the sensor is touched.
void ProjectFiles::RefuseTargetsOutOfRange() {
    using namespace operation_texts;
    const auto targets = TargetsOutOfRange(settings.pageMap, settings.pageCount);
    if (targets.empty()) return;
    ready = false;
    // Pages count from 0: with a pageCount of 16 the text gives 15 as the last valid target.
    std::string text = std::string(kTargetsRefused) + std::to_string(settings.pageCount - 1) +
                       std::string(kTargetsRefusedColon);
    for (const PageTarget& entry : targets) {
        text += std::string(kRefusedTargetPage) + std::to_string(entry.page) +
                std::string(kRefusedTargetInto) + std::to_string(entry.target);
    }
    status_.Append(text + std::string(kTargetsRefusedAfter));
}

void ProjectFiles::CheckSrecordFile(const std::string& path, const std::string& fileName) {
    if (!path.empty() && RegularFileExists(path)) return;
    ready = false;
    status_.Append(operation_texts::kCouldNotLoadFile);
    status_.Append(fileName);
    status_.Append(operation_texts::kSrecordFileMissing);
}

}  // namespace vantrel
