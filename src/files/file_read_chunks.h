#pragma once
// The read loop of ReadRegularFile, the same on every system: readChunk(into, most) gives
// the count read, 0 at the end, or a negative count with errno set.

#include <cerrno>
#include <cstddef>
#include <string>

#include "files/file_system.h"

namespace vantrel {

template <class ReadChunk>
FileRead ReadChunksInto(ReadChunk readChunk, std::string& contents, std::size_t maxBytes,
                        int& errorNumber) {
    char chunk[8192];
    for (;;) {
        const long got = readChunk(chunk, sizeof chunk);
        if (got == 0) return FileRead::kRead;
        const auto count = static_cast<std::size_t>(got);
        if (got < 0 || contents.size() + count > maxBytes) {  // or it grew while being read
            errorNumber = got < 0 ? errno : 0;
            contents.clear();
            return got < 0 ? FileRead::kFailed : FileRead::kTooLarge;
        }
        contents.append(chunk, count);
    }
}

}  // namespace vantrel
