/*
 * Opens the selected port afresh and asks the control unit for its identification, which goes to
 * the status and the caller.
 */
#include <string_view>

#include "link/link.h"

namespace vantrel {

namespace {
constexpr std::string_view kLineBreak = "\n";
}  // namespace

std::optional<std::string> Link::Connect(const LinkControls& controls) {
    ClosePort();
    Select(controls.Port(), controls.BaudIndex());
    if (StopRequested() || !OpenPort()) return std::nullopt;
    return Identify();
}

std::optional<std::string> Link::Identify() {
    const auto reply = Exchange(CMD_IDENTIFY, 0);
    // Exchange has already reported a failure; a stop request ends it silently.
    if (!reply) return std::nullopt;
    std::string shown = ShownMessage(DecodeIdentification(reply->data));
    status_.Append(shown);
    status_.Append(kLineBreak);
    return shown;
}

}  // namespace vantrel
