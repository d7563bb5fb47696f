/*
 * Ties IniDocument's text conversion to the file system: only a completely read file is parsed,
 * and only finished text is written.
 */
#include "files/ini_document.h"
#include "platform/file_system.h"

namespace vantrel {

bool IniDocument::ReadFromFile(const std::string& path) {
    std::string contents;
    if (!ReadWholeFile(path, contents)) return false;
    ReadFromText(contents);
    return true;
}

Result IniDocument::WriteToFile(const std::string& path) const {
    return ReplaceFileContents(path, ToText());
}

}  // namespace vantrel
