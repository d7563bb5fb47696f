/*
 * Appends a block of text to a log that several processes may write to, and moves the log aside
 * when the block would take it past the limit. Each attempt opens the path, locks the open file
 * and then checks that the path still leads to it. If the log was moved meanwhile, or this writer
 * has just moved it, the next attempt starts with a fresh handle. The size check, the move and the
 * write all happen while the lock is held.
 */
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <utility>

#include "platform/service_log_system.h"
#include "platform/wide_text.h"

namespace vantrel {
namespace {

// A writer's own move uses up one attempt too: with no one else interfering, an append that
// rotates the log takes two.
constexpr int kMaxOpenAttempts = 100;

constexpr std::string_view kNotARegularFile = "not a regular file";
constexpr std::string_view kLogKeptMoving = "the log was moved away again and again";

// The lock is taken on a byte far past any log's end: writers exclude each other while a
// reader of the log is never refused.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
// The halves join to 0x7FFFFFFFFFFFFFFE, just below the largest signed 64-bit offset. Writers
// exclude each other only if they all lock this same byte.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;

// Owns a file handle, with INVALID_HANDLE_VALUE as the empty state since CreateFileW fails with
// it. Closing also gives up the lock, so each early return or continue in AppendUnderLock releases
// it.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (Valid()) ::CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The member is emptied first, so the destructor cannot close the handle a second time.
    bool Close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE handle_;
};

Result FailedWithLastError() { return Result::Failed(SystemErrorText(::GetLastError())); }

// Others may move or delete the log while it is open: FILE_SHARE_DELETE lets a writer in
// another process rotate it, as a rename does on POSIX.
HANDLE OpenForAppend(const std::wstring& path) {
    // Append access without general write access puts each write at the file's current end.
    // OPEN_ALWAYS creates the new log after a move.
    return ::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Only a missing path or a plain file is opened: a device name must not be touched.
bool IsRegularOrMissing(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Any failed lookup passes as missing; the open that follows reports the real error.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// False also when the path leads nowhere, as between another writer's move and the next open.
bool SameFile(HANDLE open, const std::wstring& path) {
    Handle named(::CreateFileW(path.c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return named.Valid() && ::GetFileInformationByHandle(open, &a) != 0 &&
           ::GetFileInformationByHandle(named.Get(), &b) != 0 &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool WriteAllTo(HANDLE file, std::string_view block) {
    while (!block.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(block.size(), 1u << 20));
        DWORD written = 0;
        // A write of zero bytes counts as failure, or the loop would never end.
        if (::WriteFile(file, block.data(), chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        block.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::string_view NoLogDirectoryReason() {
    return "neither LOCALAPPDATA nor USERPROFILE names a directory";
}

bool LocalTime(std::time_t seconds, std::tm& local) { return ::localtime_s(&local, &seconds) == 0; }

Result AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit) {
    const auto notARegularFile = Result::Failed(std::string(kNotARegularFile));
    const std::wstring wide = WideFromUtf8(path);
    const std::wstring rotated = WideFromUtf8(path + std::string(kRotatedSuffix));
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        if (!IsRegularOrMissing(wide)) return notARegularFile;
        Handle log(OpenForAppend(wide));
        if (!log.Valid()) return FailedWithLastError();
        if (::GetFileType(log.Get()) != FILE_TYPE_DISK) return notARegularFile;
        OVERLAPPED at{};
        at.Offset = kLockOffsetLow;
        at.OffsetHigh = kLockOffsetHigh;
        if (::LockFileEx(log.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) == 0) {
            return FailedWithLastError();
        }
        // While this writer waited for the lock, the previous holder may have moved the log, and
        // the handle would follow it to the rotated name.
        if (!SameFile(log.Get(), wide)) continue;
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(log.Get(), &size) == 0) return FailedWithLastError();
        const auto bytes = static_cast<std::uintmax_t>(size.QuadPart);
        // With a limit of 1000 and 900 bytes in the log, a block of 100 still fits and one of 101
        // moves the log. An empty log is never moved, so a block larger than the limit is still
        // written.
        if (bytes > 0 && bytes + block.size() > limit &&
            ::MoveFileExW(wide.c_str(), rotated.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
            continue;
        }
        if (!WriteAllTo(log.Get(), block) || ::FlushFileBuffers(log.Get()) == 0) {
            return FailedWithLastError();
        }
        if (!log.Close()) return FailedWithLastError();
        return {};
    }
    return Result::Failed(std::string(kLogKeptMoving));
}

}  // namespace vantrel
