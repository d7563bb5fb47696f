#pragma once
// The serial port channel's tables: bit rates by baud index, and the texts reported for a
// failed open.

#include <string_view>

namespace vantrel {

inline constexpr int kPortQueueSize = 4096;
inline constexpr long kDownloadBitRate = 115200;

// Indices 0..4 select 9600..115200; any other value gives 115200.
long BaudRateFor(int baudIndex);

// The text for a negative open result; unknown codes give "RS-232 error!".
std::string_view OpenErrorText(int code);

}  // namespace vantrel
