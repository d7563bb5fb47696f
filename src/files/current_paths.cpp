/*
 * Splits a path after its last separator and picks the folder in which a file dialog starts, with
 * the remembered dialog folder as fallback.
 */
#include "files/current_paths.h"

#include "platform/path_separators.h"
#include "platform/text_bytes.h"

namespace vantrel {

std::string CutToLength(std::string_view text, std::size_t limit) {
    return CutToWholeCharacters(text, limit);
}

bool FitsPathBuffer(std::string_view path) { return path.size() <= kMaxPathLength; }

std::string FolderOfPath(std::string_view path) {
    const auto slash = path.find_last_of(PathSeparators());
    return slash == std::string_view::npos ? std::string{} : std::string(path.substr(0, slash + 1));
}

std::string CurrentPaths::DialogFolderFor(std::string_view file) const {
    std::string folder = FolderOfPath(file);
    if (!folder.empty() || dialogFolder_.empty()) return folder;
    folder = dialogFolder_;
    // Added only when the last byte is no separator yet: with "/", "/data" becomes "/data/" and
    // "/data/" stays.
    if (folder.find_last_of(PathSeparators()) != folder.size() - 1) folder += PathSeparators()[0];
    return folder;
}

}  // namespace vantrel
