#pragma once
// The lines of an S-record file already read into memory: what its check counts and what
// the download streams are the same lines of the same bytes.

#include <string_view>

namespace vantrel {

class TextLines {
public:
    explicit TextLines(std::string_view text) : rest_(text) {}

    // The next line without its LF or CR LF (a lone CR stays in the line); false at the end.
    // Text after the last LF is one more line; an empty text has none.
    bool Next(std::string_view& line);

private:
    std::string_view rest_;
};

}  // namespace vantrel
