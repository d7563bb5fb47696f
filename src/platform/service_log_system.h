#pragma once
// What the service log needs of the system it runs on: local time, and an append that
// writers in other processes cannot interleave with.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::string_view kRotatedSuffix = ".1";

// The failure with the system's text for errno.
inline Result FailedWithErrno() { return Result::Failed(std::strerror(errno)); }

// Why the state directory could not be found, in the words of this system's lookup.
std::string_view NoLogDirectoryReason();

bool LocalTime(std::time_t seconds, std::tm& local);

// The size check, the move to "<path>.1" and the append happen under one lock on the log,
// so that writers in other processes neither move a log twice nor append to a moved one.
// A failed move leaves the log growing past the limit rather than losing the record.
Result AppendUnderLock(const std::string& path, std::string_view block, std::uintmax_t limit);

}  // namespace vantrel
