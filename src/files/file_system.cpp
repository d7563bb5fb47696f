/*
 * Reads a whole file through ReadRegularFile without a practical size limit, reporting only
 * success or failure.
 */
#include "files/file_system.h"

#include <limits>

namespace vantrel {

bool ReadWholeFile(const std::string& path, std::string& contents) {
    int ignored = 0;
    return ReadRegularFile(path, contents, std::numeric_limits<std::size_t>::max(), ignored) ==
           FileRead::kRead;
}

}  // namespace vantrel
