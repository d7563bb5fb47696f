#include "files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vantrel {
namespace {

constexpr int kFailed = -1;
constexpr int kMaxTemporaryNameAttempts = 100;

// Closes the descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (a delayed write error) can be seen.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct TargetCheck {
    bool writable = false;
    std::optional<mode_t> existingMode;  // kept by the replacement
};

// An existing target is opened for update, an absent one created and deleted again, so
// that nothing is written when the target cannot be replaced.
TargetCheck CheckTargetWritable(const std::string& path) {
    FileDescriptor existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (existing.Valid()) {
        struct stat info {};
        if (::fstat(existing.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
        return {true, info.st_mode & 07777};
    }
    if (errno != ENOENT) return {};
    FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!created.Valid()) return {};
    ::unlink(path.c_str());
    return {true, std::nullopt};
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

int CreateTemporaryFile(const std::string& path, std::string& temporaryPath) {
    const auto prefix = path + ".tmp" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        temporaryPath = prefix + std::to_string(attempt);
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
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

int GetFileInfo(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? 1 : 0;
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : kFailed;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    contents.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char chunk[4096];
    for (;;) {
        const auto got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            contents.clear();
            return false;
        }
        if (got == 0) return true;
        contents.append(chunk, static_cast<std::size_t>(got));
    }
}

int ReplaceFileContents(const std::string& path, std::string_view contents) {
    const auto target = CheckTargetWritable(path);
    if (!target.writable) return kFailed;
    std::string temporaryPath;
    FileDescriptor temporary(CreateTemporaryFile(path, temporaryPath));
    if (!temporary.Valid()) return kFailed;
    if (!WriteSyncedFile(temporary, contents, target.existingMode) ||
        ::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return kFailed;
    }
    SyncDirectory(path);
    return 0;
}

}  // namespace vantrel
