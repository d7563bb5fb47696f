#pragma once
// What the service log needs of the system it runs on: local time, and an append that
// writers in other processes cannot interleave with.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kRotatedSuffix = ".1";

// False with the reason (when given) set to why.
inline bool Fail(std::string* reason, std::string_view why) {
    if (reason != nullptr) *reason = why;
    return false;
}

inline bool FailWithErrno(std::string* reason) { return Fail(reason, std::strerror(errno)); }

// Why the state directory could not be found, in the words of this system's lookup.
std::string_view NoLogDirectoryReason();

bool LocalTime(std::time_t seconds, std::tm& local);

// The size check, the move to "<path>.1" and the append happen under one lock on the log,
// so that writers in other processes neither move a log twice nor append to a moved one.
// A failed move leaves the log growing past the limit rather than losing the record.
bool AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit,
                     std::string* reason);

}  // namespace vantrel
