/*
 * Answers from the options what a user would otherwise pick in dialogs, with paths made absolute,
 * and remembers the backup path it gave so that a later refusal to replace the file can name it.
 */
#include "cli/option_seams.h"

#include <filesystem>

#include "cli/cli_texts.h"

namespace vantrel::cli {

std::string Absolute(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

FileSelectResult AnsweringDialogs::FileSelectPopup(const FileSelectRequest&, std::string& path) {
    if (backupFile_.empty()) return FileSelectResult::kNoFileChosen;
    path = Absolute(backupFile_);
    backupAnswered_ = path;
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(path, error);
    // With --overwrite a file that does not exist yet is also answered as an existing one.
    return exists || overwrite_ ? FileSelectResult::kExistingFileChosen
                                : FileSelectResult::kNewFileNameTyped;
}

// The one question asked is whether to replace an existing backup file.
bool AnsweringDialogs::ConfirmPopup(const std::string&, const std::string&) {
    if (overwrite_) return true;
    // Until a status window is set, the refusal is silent but still holds.
    if (status_ != nullptr)
        status_->Append(std::string(cli_texts::kBackupFileExists) + backupAnswered_ +
                        std::string(cli_texts::kReplacedOnlyWithOverwrite));
    return false;
}

ProjectFileChoice ProjectFileOfOptions(const std::string& projectFile, CurrentPaths& paths) {
    return ChoiceOfFile(Absolute(projectFile), paths);
}

}  // namespace vantrel::cli
