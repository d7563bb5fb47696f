#include "files/current_paths.h"

#include "files/file_texts.h"
#include "platform/text_bytes.h"

namespace vantrel {

std::string CutToLength(std::string_view text, std::size_t limit) {
    return CutToWholeCharacters(text, limit);
}

bool FitsPathBuffer(std::string_view path) { return path.size() <= kMaxPathLength; }

std::string FolderOfPath(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string{} : std::string(path.substr(0, slash + 1));
}

FileSelectRequest ProjectFileDialogRequest(const CurrentPaths& paths) {
    return FileSelectRequest{FolderOfPath(paths.ProjectFile()),
                             std::string(file_texts::kProjectFileDefaultName),
                             std::string(file_texts::kProjectFileFilter),
                             std::string(file_texts::kProjectFileDialogTitle)};
}

int ChooseProjectFile(Dialogs& dialogs, CurrentPaths& paths) {
    std::string chosen = paths.ProjectFile();
    const int result = dialogs.FileSelectPopup(ProjectFileDialogRequest(paths), chosen);
    const bool fileChosen = result == kExistingFileChosen || result == kNewFileNameTyped;
    if (fileChosen && !paths.SetProjectFile(chosen)) return kNoFileChosen;
    return result;
}

}  // namespace vantrel
