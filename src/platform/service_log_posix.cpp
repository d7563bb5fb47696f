#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/service_log_system.h"

namespace vantrel {
namespace {

// Another writer can move the log away between our open and our lock; after this many
// such moves in a row something is wrong with the directory.
constexpr int kMaxOpenAttempts = 100;

constexpr std::string_view kNotARegularFile = "not a regular file";
constexpr std::string_view kLogKeptMoving = "the log was moved away again and again";

// A FIFO would block the open until someone reads it, and a device may react to being
// opened: only a missing path or a regular file is opened, and without waiting, in case
// something else took the path's place in between.
int OpenRegularForAppend(const std::string& path, std::string* reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Fail(reason, kNotARegularFile);
        return -1;
    }
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        FailWithErrno(reason);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail(reason, kNotARegularFile);
        return -1;
    }
    return fd;
}

bool LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether the path still leads to the file open on fd.
bool StillAtPath(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

bool AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit,
                     std::string* reason) {
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        FileDescriptor log(OpenRegularForAppend(path, reason));
        if (log.Get() < 0) return false;
        if (!LockExclusive(log.Get())) return FailWithErrno(reason);
        if (!StillAtPath(log.Get(), path)) continue;
        struct stat info {};
        if (::fstat(log.Get(), &info) != 0) return FailWithErrno(reason);
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > 0 && size + block.size() > limit) {
            const auto rotated = path + std::string(kRotatedSuffix);
            if (::rename(path.c_str(), rotated.c_str()) == 0) continue;
        }
        if (!WriteAll(log.Get(), block) || ::fsync(log.Get()) != 0) {
            FailWithErrno(reason);
            log.Close();
            return false;
        }
        return log.Close() || FailWithErrno(reason);
    }
    return Fail(reason, kLogKeptMoving);
}

std::string_view NoLogDirectoryReason() {
    return "neither XDG_STATE_HOME nor HOME names a directory";
}

bool LocalTime(std::time_t seconds, std::tm& local) {
    return ::localtime_r(&seconds, &local) != nullptr;
}

}  // namespace vantrel
