#include <algorithm>
#include <string_view>

#include "link/link.h"

namespace vantrel {

namespace {

constexpr std::string_view kLineBreak = "\n";

// The identification text is zero-terminated, but a reply filling the whole data area
// leaves no zero behind it: the search stops at the buffer's end.
std::string_view IdentificationText(const Link& link) {
    const auto* data = reinterpret_cast<const char*>(link.ReplyFrame.data() + kHeaderSize);
    const auto* end = std::find(data, data + kMaxDataLength, '\0');
    return {data, static_cast<std::size_t>(end - data)};
}

}  // namespace

int Link::ConnectSensor(const LinkControls& controls, std::string* identification) {
    ClosePort();
    LinkSettings.portNumber = controls.ComPort();
    LinkSettings.baudIndex = controls.BaudIndex();
    OpenPort();
    if (PortStatus < 0) return -1;
    return IdentifySensor(identification);
}

int Link::IdentifySensor(std::string* identification) {
    BuildRequest(CMD_IDENTIFY, 0, 0, 0);
    if (ExchangeFrames(static_cast<int>(kHeaderSize)) != 1) return -1;
    PutMessage(IdentificationText(*this));
    status_.Append(MessageBuffer);
    status_.Append(kLineBreak);
    if (identification != nullptr) *identification = MessageBuffer;
    return 1;
}

}  // namespace vantrel
