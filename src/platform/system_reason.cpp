/*
 * Upper-cases a failure reason by plain ASCII range, not toupper, so the locale has no say in it.
 */
#include "platform/system_reason.h"

#include <cstring>

namespace vantrel {

std::string StatusReason(std::string_view reason) {
    std::string upper(reason);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string StatusReasonOf(int errorNumber) { return StatusReason(std::strerror(errorNumber)); }

}  // namespace vantrel
