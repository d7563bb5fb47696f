#pragma once
// The read loop of ReadRegularFile, the same on every system: readChunk(into, most) gives
// the count read, 0 at the end, or a negative count with errno set, which then becomes
// the reason.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/file_system.h"

namespace vantrel {

// The system's text for an errno value; empty for 0, which names no reason.
inline void SetReasonOf(int errorNumber, std::string* reason) {
    if (reason != nullptr) *reason = errorNumber != 0 ? std::strerror(errorNumber) : "";
}

template <class ReadChunk>
FileRead ReadChunksInto(ReadChunk readChunk, std::string& contents, std::size_t maxBytes,
                        std::string* reason) {
    char chunk[8192];
    for (;;) {
        const long got = readChunk(chunk, sizeof chunk);
        if (got == 0) return FileRead::kRead;
        const auto count = static_cast<std::size_t>(got);
        if (got < 0 || contents.size() + count > maxBytes) {  // or it grew while being read
            if (got < 0) SetReasonOf(errno, reason);
            contents.clear();
            return got < 0 ? FileRead::kFailed : FileRead::kTooLarge;
        }
        contents.append(chunk, count);
    }
}

}  // namespace vantrel
