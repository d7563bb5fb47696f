#pragma once
// The system's reason for a failure, as it stands inside a status text: those are upper
// case throughout, and a reason in the system's own spelling would break the line's case.

#include <string>
#include <string_view>

namespace vantrel {

// "Permission denied" -> "PERMISSION DENIED". Only ASCII letters change, so a reason in
// another language's UTF-8 keeps its characters whole.
std::string StatusReason(std::string_view reason);

// The system's text for an errno value, as StatusReason gives it.
std::string StatusReasonOf(int errorNumber);

}  // namespace vantrel
