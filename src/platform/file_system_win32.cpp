/*
 * Reads, checks and writes files through C runtime descriptors, with UTF-8 paths widened before
 * each open or move. Both ways of writing share one path: the contents go into a randomly named
 * temporary file in the target's folder, are flushed and closed, and MoveFileExW then gives the
 * file its final name. The two differ in whether that move may replace a file. Failures up to the
 * move are told by errno, those of the move by GetLastError, so each kind has its own text
 * function.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "platform/file_read_chunks.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"

namespace vantrel {
namespace {

constexpr int kMaxTemporaryNameAttempts = 100;
constexpr int kMaxNewNameAttempts = 1000;
constexpr std::size_t kTemporaryRandomLength = 10;
constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned int kLargestChunk = 1u << 20;


// Keeps the separator only where it belongs to a root: "logs\a.ini" gives "logs", but "C:\a.ini"
// gives "C:\", because the character before the separator is a colon. A bare name gives ".".
std::string DirectoryOf(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator + (separator == 0 || path[separator - 1] == ':' ? 1 : 0));
}

// An empty wide path is reported as ENOENT, so callers treat it like a missing file. Binary mode
// keeps the runtime from translating line ends, so byte counts match the file, and _O_NOINHERIT
// keeps child processes from holding the file open.
int OpenWide(const std::string& path, int flags, int mode = _S_IREAD | _S_IWRITE) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

std::string RandomName() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string name(kTemporaryFilePrefix);
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i)
        name += kNameCharacters[pick(generator)];
    return name;
}

int CreateTemporaryFile(const std::string& path, std::string& temporaryPath);

// 0 when an existing target is a regular file that may be written, or a file may be created
// beside an absent one (a temporary of our own is made and deleted: the free name itself
// may be taken meanwhile by another program); errno otherwise.
int TargetError(const std::string& path) {
    // Opened without _O_TRUNC or _O_CREAT, so the check neither empties an existing file nor
    // creates an absent one.
    FileDescriptor existing(OpenWide(path, _O_WRONLY));
    if (existing.Valid()) {
        struct _stat64 info {};
        if (::_fstat64(existing.Get(), &info) != 0) return errno;
        const auto kind = info.st_mode & _S_IFMT;
        return kind == _S_IFREG ? 0 : kind == _S_IFDIR ? EISDIR : kNotARegularFile;
    }
    if (errno != ENOENT) return errno;
    std::string probe;
    FileDescriptor created(CreateTemporaryFile(path, probe));
    if (!created.Valid()) return errno;
    // Windows does not delete a file that the C runtime still holds open, so the probe is closed
    // before its removal rather than by the destructor.
    created.Close();
    ::DeleteFileW(WideFromUtf8(probe).c_str());
    return 0;
}

// Only the folder part of path matters here. _O_EXCL makes the open fail with EEXIST when the name
// is taken, and just that error leads to another random name; any other one returns at once with
// errno intact for the caller. After 100 taken names errno is set to EEXIST.
int CreateTemporaryFile(const std::string& path, std::string& temporaryPath) {
    const auto directory = DirectoryOf(path);
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        temporaryPath = directory + "\\" + RandomName();
        const int fd = OpenWide(temporaryPath, _O_WRONLY | _O_CREAT | _O_EXCL);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool Sync(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::_close(fd_);
}

bool FileDescriptor::Close() {
    // The member becomes -1 before the close, so the destructor does not close the same number
    // again, even when this close fails.
    const int fd = std::exchange(fd_, -1);
    return ::_close(fd) == 0;
}

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        // _write takes an unsigned int count and returns an int, so a longer text goes out in
        // pieces of at most 1 MiB: 2.5 MiB needs at least three calls. A short write is no error,
        // as the loop goes on from the first unwritten byte.
        const auto chunk =
            static_cast<unsigned int>(std::min<std::size_t>(contents.size(), kLargestChunk));
        const int written = ::_write(fd, contents.data(), chunk);
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool RegularFileExists(const std::string& path) {
    struct _stat64 info {};
    const std::wstring wide = WideFromUtf8(path);
    return !wide.empty() && ::_wstat64(wide.c_str(), &info) == 0 &&
           (info.st_mode & _S_IFMT) == _S_IFREG;
}

FileRead ReadRegularFile(const std::string& path, std::string& contents, std::size_t maxBytes,
                         std::string* reason) {
    contents.clear();
    if (reason != nullptr) reason->clear();
    FileDescriptor file(OpenWide(path, _O_RDONLY));
    if (!file.Valid()) {
        // Saved first, since the calls that follow may change errno before it is compared.
        const int error = errno;
        SetReasonOf(error, reason);
        return error == ENOENT ? FileRead::kMissing : FileRead::kFailed;
    }
    // The type and size are asked of the open descriptor, not of the path, so they belong to the
    // very file that is read even if the path is given to another one meanwhile.
    struct _stat64 info {};
    if (::_fstat64(file.Get(), &info) != 0) {
        SetReasonOf(errno, reason);
        return FileRead::kFailed;
    }
    if ((info.st_mode & _S_IFMT) != _S_IFREG) return FileRead::kNotARegularFile;
    // Refuses an oversized file before any of it is read; ReadChunksInto counts again, because the
    // file may grow after this check.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return FileRead::kTooLarge;
    return ReadChunksInto(
        [&file](char* into, std::size_t most) {
            return static_cast<long>(::_read(file.Get(), into, static_cast<unsigned int>(most)));
        },
        contents, maxBytes, reason);
}

namespace {

// A synced temporary file with the contents, made beside `beside` (a path in the folder
// the file is meant for); its wide path in `from`. On failure none is left.
Result WriteTemporaryFile(const std::string& beside, std::string_view contents,
                          std::wstring& from) {
    std::string temporaryPath;
    FileDescriptor temporary(CreateTemporaryFile(beside, temporaryPath));
    if (!temporary.Valid()) return Result::Failed(std::strerror(errno));
    from = WideFromUtf8(temporaryPath);
    // The order matters: the flush needs the descriptor still open, and the callers can rename the
    // file only once it is closed.
    if (!WriteAll(temporary.Get(), contents) || !Sync(temporary.Get()) || !temporary.Close()) {
        const int error = errno;
        ::DeleteFileW(from.c_str());
        return Result::Failed(std::strerror(error));
    }
    return {};
}

}  // namespace

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
Result ReplaceFileContents(const std::string& path, std::string_view contents) {
    // Checked before the contents are written anywhere, so a directory, a device or a
    // write-protected file is refused with its own reason.
    if (const int error = TargetError(path); error != 0) {
        return Result::Failed(FileErrorText(error));
    }
    std::wstring from;
    if (auto written = WriteTemporaryFile(path, contents, from); !written) return written;
    if (::MoveFileExW(from.c_str(), WideFromUtf8(path).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        // Read before the temporary file is deleted, as DeleteFileW may overwrite the thread's
        // last error.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(from.c_str());
        return Result::Failed(SystemErrorText(error));
    }
    return {};
}

Result FileReplaceable(const std::string& path) {
    if (const int error = TargetError(path); error != 0) {
        return Result::Failed(FileErrorText(error));
    }
    return {};
}

Result FolderTakesNewFiles(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return Result::Failed(std::strerror(errno));
    return {};
}

bool RemoveFileIfPresent(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails on a name that is taken.
ResultOf<std::string> WriteNewFile(const std::string& directory, std::string_view contents,
                                   const std::function<std::string(int)>& nameFor) {
    std::wstring from;
    // The trailing separator makes DirectoryOf give the folder itself: "logs\" gives "logs", where
    // plain "logs" would give "." and put the temporary file in the wrong place.
    if (auto written = WriteTemporaryFile(directory + "\\", contents, from); !written) {
        return Failure{written.Reason()};
    }
    // The starting value is the reason given when nameFor(0) is already empty and no move was
    // tried.
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kMaxNewNameAttempts; ++attempt) {
        const std::string name = nameFor(attempt);
        if (name.empty()) break;
        const std::string path = directory + "\\" + name;
        // The move is both the test for a free name and the taking of it, so no other program can
        // slip in between. It also uses up the temporary file, which leaves nothing to delete on
        // success.
        if (::MoveFileExW(from.c_str(), WideFromUtf8(path).c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
            return path;
        }
        error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    ::DeleteFileW(from.c_str());
    return ResultOf<std::string>::Failed(SystemErrorText(error));
}

}  // namespace vantrel
