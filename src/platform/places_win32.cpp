/*
 * Answers the directory and permission questions of places.h from Windows environment variables
 * and by opening files. Paths are handled as wide text inside and cross the interface as UTF-8. A
 * variable counts only if it holds an absolute path; the user's directories otherwise fall back to
 * USERPROFILE, while the system directory is left empty. MayReplaceFile first relies on the probe
 * in MayWriteInDirectory, then tries the file itself.
 */
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/places.h"
#include "platform/wide_text.h"

namespace vantrel {
namespace {

constexpr std::wstring_view kOwnDirectory = L"vantrel";

// "C:\..." or "\\server\...": a relative directory would put files wherever the program
// happens to be started.
bool IsAbsolute(const std::wstring& path) {
    // "C:\x" passes; "C:x", relative to that drive's current directory, and an empty value do not.
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.starts_with(L"\\\\");
}

std::wstring Environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value == nullptr ? std::wstring() : std::wstring(value);
}

// %<variable>%\vantrel, else %USERPROFILE%\<underProfile>\vantrel.
DirectoryLookup KnownDirectory(const wchar_t* variable, std::wstring_view underProfile) {
    std::wstring base = Environment(variable);
    if (!IsAbsolute(base)) {
        const std::wstring profile = Environment(L"USERPROFILE");
        if (!IsAbsolute(profile)) {
            return {{}, "neither " + Utf8FromWide(variable) + " nor USERPROFILE names a directory"};
        }
        base = profile + L"\\" + std::wstring(underProfile);
    }
    return {Utf8FromWide(base + L"\\" + std::wstring(kOwnDirectory)), {}};
}

}  // namespace

std::string UserHomeDirectory() {
    const std::wstring profile = Environment(L"USERPROFILE");
    return IsAbsolute(profile) ? Utf8FromWide(profile) : std::string();
}

DirectoryLookup UserConfigDirectory() { return KnownDirectory(L"APPDATA", L"AppData\\Roaming"); }

DirectoryLookup UserStateDirectory() { return KnownDirectory(L"LOCALAPPDATA", L"AppData\\Local"); }

std::string SystemConfigDirectory() {
    const std::wstring programData = Environment(L"ProgramData");
    if (!IsAbsolute(programData)) return {};
    return Utf8FromWide(programData + L"\\" + std::wstring(kOwnDirectory));
}

// Access rights on Windows are lists that only trying tells: a file that deletes itself
// on close is made and dropped.
bool MayWriteInDirectory(const std::string& directory) {
    const std::wstring probe = WideFromUtf8(directory) + L"\\.vantrel-write-probe";
    // CREATE_NEW fails rather than open an existing file, so the deletion on close can only remove
    // the probe made here.
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool MayReplaceFile(const std::string& path) {
    const std::filesystem::path file(WideFromUtf8(path));
    if (!MayWriteInDirectory(Utf8FromWide(file.parent_path().wstring()))) return false;
    // OPEN_EXISTING neither creates nor empties the file; full sharing keeps this brief open from
    // shutting out other programs.
    const HANDLE open = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a missing file counts as replaceable here, since the directory is known to be writable;
    // a refused open does not.
    if (open == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::CloseHandle(open);
    return true;
}

// The user's profile directories are the user's alone already.
Result MakeUserDirectory(const std::string& directory) {
    std::error_code error;
    const std::filesystem::path path(WideFromUtf8(directory));
    std::filesystem::create_directories(path, error);
    // is_directory runs only after success, since it would overwrite the creation error with its
    // own outcome.
    if (!error && std::filesystem::is_directory(path, error)) return {};
    return Result::Failed(error ? error.message() : "not a directory");
}

}  // namespace vantrel
