#include "files/sensor_identification.h"

namespace vantrel {
namespace {

bool IsVersionCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

struct Split {
    std::string_view before;
    std::string_view version;
    std::string_view after;
};

// A run of digits and dots is a version when it holds a dot or follows a 'V': a serial
// number ("4711") is none, so two sensors told apart only by it are never taken for one.
bool IsVersion(std::string_view text, std::size_t begin, std::size_t end) {
    const std::string_view run = text.substr(begin, end - begin);
    const bool afterV = begin > 0 && (text[begin - 1] == 'V' || text[begin - 1] == 'v');
    return run.find_first_of("0123456789") != std::string_view::npos &&
           (afterV || run.find('.') != std::string_view::npos);
}

Split SplitAtVersion(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && !IsVersionCharacter(text[end - 1])) --end;
        std::size_t begin = end;
        while (begin > 0 && IsVersionCharacter(text[begin - 1])) --begin;
        if (begin < end && IsVersion(text, begin, end)) {
            return {text.substr(0, begin), text.substr(begin, end - begin), text.substr(end)};
        }
        end = begin;
    }
    return {text, {}, {}};
}

}  // namespace

std::string_view VersionPartOf(std::string_view identification) {
    return SplitAtVersion(identification).version;
}

bool DiffersOnlyInVersion(std::string_view a, std::string_view b) {
    if (a == b) return false;
    const Split first = SplitAtVersion(a);
    const Split second = SplitAtVersion(b);
    return !first.version.empty() && !second.version.empty() && first.before == second.before &&
           first.after == second.after;
}

bool MayBeOneSensor(std::string_view a, std::string_view b) {
    if (a == b || a.empty() || b.empty()) return false;
    return DiffersOnlyInVersion(a, b) || a.starts_with(b) || b.starts_with(a);
}

}  // namespace vantrel
