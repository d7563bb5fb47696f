#pragma once
// What made an operation fail, in a few words, read from the texts it appended: the status
// texts say it at length and end with their advice, and a verdict names the cause first.

#include <string_view>

namespace vantrel {

// The cause of the last failure the status texts report; empty when none is known.
std::string_view FailureCause(std::string_view status);

}  // namespace vantrel
