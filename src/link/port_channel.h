#pragma once
// The serial port channel's settings, and the texts reported for a failed open.

#include <string_view>

#include "platform/baud_rates.h"

namespace vantrel {

inline constexpr int kPortQueueSize = 4096;
inline constexpr long kDownloadBitRate = 115200;

// The text for a negative open result; unknown codes give "RS-232 error!".
std::string_view OpenErrorText(int code);

}  // namespace vantrel
