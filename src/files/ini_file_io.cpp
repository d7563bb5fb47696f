#include "files/file_system.h"
#include "files/ini_document.h"

namespace vantrel {

int IniDocument::ReadFromFile(const std::string& path) {
    std::string contents;
    if (!ReadWholeFile(path, contents)) return kIniCannotRead;
    ReadFromText(contents);
    return kIniOk;
}

int IniDocument::WriteToFile(const std::string& path, std::string* reason) const {
    return ReplaceFileContents(path, ToText(), reason) == 0 ? kIniOk : kIniCannotWrite;
}

}  // namespace vantrel
