#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct FileSelectRequest {
    std::string defaultDirectory;
    std::string defaultFileName;
    std::string fileTypeFilter;  // e.g. "*.ini"
    std::string title;
};

// What the file dialog ended with; kFailed when it could not be shown.
enum class FileSelectResult { kNoFileChosen, kExistingFileChosen, kNewFileNameTyped, kFailed };

inline bool FileWasChosen(FileSelectResult result) {
    return result == FileSelectResult::kExistingFileChosen ||
           result == FileSelectResult::kNewFileNameTyped;
}

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // 0 cancel, 1 existing file, 2 new name, negative error; on 1 or 2 path holds the choice.
    virtual FileSelectResult FileSelectPopup(const FileSelectRequest& request,
                                             std::string& path) = 0;
    virtual void MessagePopup(const std::string& title, const std::string& message) = 0;
    // 1 for yes, 0 for no.
    virtual bool ConfirmPopup(const std::string& title, const std::string& message) = 0;
};

}  // namespace vantrel
