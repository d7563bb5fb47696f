/*
 * Trims and splits text into views of the caller's buffer, which must outlive them.
 */
#include "files/text_lines.h"

namespace vantrel {

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> NonBlankLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = TrimBlanks(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(line);
        // Steps over one character only: CR LF leaves an empty piece between the two, dropped as
        // blank. After the last line start passes text.size() and ends the loop.
        start = end + 1;
    }
    return lines;
}

}  // namespace vantrel
