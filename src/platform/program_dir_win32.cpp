#include <windows.h>

#include <string>

#include "platform/program_dir.h"
#include "platform/wide_text.h"

namespace vantrel {

// The buffer grows until the path fits: a program under a long path is not cut off.
std::string ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? "." : Utf8FromWide(path.substr(0, separator));
}

}  // namespace vantrel
