#include <algorithm>
#include <string_view>

#include "link/link.h"

namespace vantrel {

namespace {
constexpr std::string_view kLineBreak = "\n";
}  // namespace

bool Link::Connect(const LinkControls& controls, std::string* identification) {
    ClosePort();
    Select(controls.Port(), controls.BaudIndex());
    if (StopRequested() || !OpenPort()) return false;
    return Identify(identification);
}

bool Link::Identify(std::string* identification) {
    if (!Exchange(CMD_IDENTIFY, 0)) return false;
    const std::string shown = ShownMessage(IdentificationText());
    status_.Append(shown);
    status_.Append(kLineBreak);
    if (identification != nullptr) *identification = shown;
    return true;
}

// The identification text is zero-terminated, but a reply filling the whole data area
// leaves no zero behind it: the search stops at the buffer's end.
std::string_view Link::IdentificationText() const {
    const auto* data = reinterpret_cast<const char*>(replyFrame_.data() + kHeaderSize);
    const auto* end = std::find(data, data + kMaxDataLength, '\0');
    return {data, static_cast<std::size_t>(end - data)};
}

}  // namespace vantrel
