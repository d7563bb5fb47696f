#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "platform/file_read_chunks.h"
#include "platform/file_system.h"

namespace vantrel {
namespace {

constexpr int kMaxTemporaryNameAttempts = 100;
constexpr int kMaxNewNameAttempts = 1000;
// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
// Short whatever the target's name: a target name near the system's limit still leaves
// room for it beside the target.
constexpr std::size_t kTemporaryRandomLength = 10;
constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The failure with the system's text for the errno value.
Failure FailureOf(int error) { return Failure{FileErrorText(error)}; }

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once every symbolic link at its end is followed; a dangling link
// gives the path it points to. Renaming over the link itself would turn it into a plain file
// and leave the file it points to as it was.
bool FollowLinks(const std::string& path, std::string& target, int& error) {
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::array<char, PATH_MAX> buffer{};
        const auto length = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string pointsTo(buffer.data(), static_cast<std::size_t>(length));
        target = pointsTo.front() == '/' ? pointsTo : DirectoryOf(target) + "/" + pointsTo;
    }
    error = ELOOP;
    return false;
}

struct TargetCheck {
    bool writable = false;
    std::optional<mode_t> existingMode;  // kept by the replacement
    int error = 0;                       // errno of why it is not writable
};

int CreateTemporaryFile(const std::string& path, std::string& temporaryPath);

// An existing target is opened for update; for an absent one a temporary file is created
// beside it and deleted again, so that nothing is written when the target cannot be made.
TargetCheck CheckTargetWritable(const std::string& path) {
    FileDescriptor existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (existing.Valid()) {
        struct stat info {};
        if (::fstat(existing.Get(), &info) != 0) return {false, std::nullopt, errno};
        if (S_ISDIR(info.st_mode)) return {false, std::nullopt, EISDIR};
        if (!S_ISREG(info.st_mode)) return {false, std::nullopt, kNotARegularFile};
        return {true, info.st_mode & 07777, 0};
    }
    if (errno != ENOENT) return {false, std::nullopt, errno};
    // The free name is never taken for the probe: another program may write it meanwhile,
    // and the probe's removal would then remove that file.
    std::string probe;
    FileDescriptor created(CreateTemporaryFile(path, probe));
    if (!created.Valid()) return {false, std::nullopt, errno};
    ::unlink(probe.c_str());
    return {true, std::nullopt, 0};
}

std::string RandomName() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string name(kTemporaryFilePrefix);
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i)
        name += kNameCharacters[pick(generator)];
    return name;
}

// Created with mode 0666 less the umask, as the target itself would be.
int CreateTemporaryFile(const std::string& path, std::string& temporaryPath) {
    const auto directory = DirectoryOf(path);
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        temporaryPath = directory + "/" + RandomName();
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteSyncedFile(FileDescriptor& file, std::string_view contents,
                     std::optional<mode_t> keepMode) {
    if (keepMode && ::fchmod(file.Get(), *keepMode) != 0) return false;
    return WriteAll(file.Get(), contents) && ::fsync(file.Get()) == 0 && file.Close();
}

void SyncDirectory(const std::string& path) {
    FileDescriptor directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid()) ::fsync(directory.Get());
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const auto written = ::write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool RegularFileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileRead ReadRegularFile(const std::string& path, std::string& contents, std::size_t maxBytes,
                         std::string* reason) {
    contents.clear();
    if (reason != nullptr) reason->clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) {
        const int error = errno;
        SetReasonOf(error, reason);
        return error == ENOENT ? FileRead::kMissing : FileRead::kFailed;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        SetReasonOf(errno, reason);
        return FileRead::kFailed;
    }
    if (!S_ISREG(info.st_mode)) return FileRead::kNotARegularFile;
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return FileRead::kTooLarge;
    return ReadChunksInto(
        [&file](char* into, std::size_t most) {
            for (;;) {
                const auto got = ::read(file.Get(), into, most);
                if (got >= 0 || errno != EINTR) return static_cast<long>(got);
            }
        },
        contents, maxBytes, reason);
}

Result ReplaceFileContents(const std::string& path, std::string_view contents) {
    const auto fail = [](int error) { return Result{FailureOf(error)}; };
    std::string file;
    if (int error = 0; !FollowLinks(path, file, error)) return fail(error);
    const auto target = CheckTargetWritable(file);
    if (!target.writable) return fail(target.error);
    std::string temporaryPath;
    FileDescriptor temporary(CreateTemporaryFile(file, temporaryPath));
    if (!temporary.Valid()) return fail(errno);
    if (!WriteSyncedFile(temporary, contents, target.existingMode) ||
        ::rename(temporaryPath.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.c_str());
        return fail(error);
    }
    SyncDirectory(file);
    return {};
}

Result FileReplaceable(const std::string& path) {
    std::string file;
    if (int error = 0; !FollowLinks(path, file, error)) return FailureOf(error);
    const auto target = CheckTargetWritable(file);
    if (!target.writable) return FailureOf(target.error);
    return {};
}

// A new file is made through a temporary one beside it, so the folder must take one.
Result FolderTakesNewFiles(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return FailureOf(errno);
    return {};
}

bool RemoveFileIfPresent(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

ResultOf<std::string> WriteNewFile(const std::string& directory, std::string_view contents,
                                   const std::function<std::string(int)>& nameFor) {
    const auto fail = [](int error) { return ResultOf<std::string>{FailureOf(error)}; };
    std::string temporaryPath;
    FileDescriptor temporary(CreateTemporaryFile(directory + "/", temporaryPath));
    if (!temporary.Valid()) return fail(errno);
    if (!WriteSyncedFile(temporary, contents, std::nullopt)) {
        const int error = errno;
        ::unlink(temporaryPath.c_str());
        return fail(error);
    }
    // link() fails on a name that is taken, where rename() would replace the file.
    int error = EEXIST;
    for (int attempt = 0; attempt < kMaxNewNameAttempts; ++attempt) {
        const std::string name = nameFor(attempt);
        if (name.empty()) break;
        const std::string path = directory + "/" + name;
        if (::link(temporaryPath.c_str(), path.c_str()) == 0) {
            ::unlink(temporaryPath.c_str());
            SyncDirectory(path);
            return path;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    ::unlink(temporaryPath.c_str());
    return fail(error);
}

}  // namespace vantrel
