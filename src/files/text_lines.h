#pragma once
// Lines of text as the service log, the status summaries and the backup files read them.

#include <string_view>
#include <vector>

namespace vantrel {

// The text without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// The lines of a text, each trimmed, blank ones left out; CR LF, LF and a lone CR all end
// a line.
std::vector<std::string_view> NonBlankLines(std::string_view text);

}  // namespace vantrel
