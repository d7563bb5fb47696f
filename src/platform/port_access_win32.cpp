/*
 * Reports through the C runtime whether a path may be read and written, as 0 or errno.
 */
#include <io.h>

#include <cerrno>

#include "platform/com_links.h"

namespace vantrel {

int AccessError(const std::string& path) {
    return _access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

}  // namespace vantrel
