#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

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
ResultOf<int> OpenRegularForAppend(const std::string& path) {
    const auto notARegularFile = ResultOf<int>::Failed(std::string(kNotARegularFile));
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return notARegularFile;
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return ResultOf<int>::Failed(std::strerror(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notARegularFile;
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

Result AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit) {
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        const auto opened = OpenRegularForAppend(path);
        if (!opened) return opened.Outcome();
        FileDescriptor log(*opened);
        if (!LockExclusive(log.Get())) return FailedWithErrno();
        if (!StillAtPath(log.Get(), path)) continue;
        struct stat info {};
        if (::fstat(log.Get(), &info) != 0) return FailedWithErrno();
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > 0 && size + block.size() > limit) {
            const auto rotated = path + std::string(kRotatedSuffix);
            if (::rename(path.c_str(), rotated.c_str()) == 0) continue;
        }
        if (!WriteAll(log.Get(), block) || ::fsync(log.Get()) != 0) {
            const Result failed = FailedWithErrno();
            log.Close();
            return failed;
        }
        if (!log.Close()) return FailedWithErrno();
        return {};
    }
    return Result::Failed(std::string(kLogKeptMoving));
}

std::string_view NoLogDirectoryReason() {
    return "neither XDG_STATE_HOME nor HOME names a directory";
}

bool LocalTime(std::time_t seconds, std::tm& local) {
    return ::localtime_r(&seconds, &local) != nullptr;
}

}  // namespace vantrel
