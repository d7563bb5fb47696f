/*
 * Hands out a text line by line as views, without copying, so the text must outlive both the
 * reader and its lines.
 */
#include "files/text_line_file.h"

namespace vantrel {

bool TextLines::Next(std::string_view& line) {
    if (rest_.empty()) return false;
    const auto end = rest_.find('\n');
    line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    // Only a CR directly before an LF is dropped; "a\r" at the end of the text keeps it.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

}  // namespace vantrel
