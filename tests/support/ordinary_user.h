#pragma once
// Permissions as an ordinary user meets them. Root may write everywhere, so a check that
// a file cannot be written runs, under root, in a child process that has become "nobody".

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace vantrel::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// The user that AsOrdinaryUser runs as: nobody under root, else the one running the tests.
inline uid_t OrdinaryUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
inline gid_t OrdinaryGid() { return ::geteuid() == 0 ? kNoGroup : ::getegid(); }

// The check's result as that user. The child reports only through its exit code, so the
// check returns false (and may print why) rather than use assertions.
inline bool AsOrdinaryUser(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        const bool ok = check();
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel::testing
