#pragma once
// Where a COM port number leads on this system, and how the system's errors read as
// RS-232 error codes.

#include <string>

#include "platform/places.h"

namespace vantrel {

inline constexpr int kLowestComPort = 1;
inline constexpr int kHighestComPort = 255;

bool IsValidComPort(int port);

// COM n is the entry "COM<n>" in the first of the COM-link directories that has one
// (normally a symbolic link to a device, even a dangling one), otherwise /dev/ttyS<n-1>.
// On Windows it is the system's own \\.\COM<n>. Empty for a port number outside
// kLowestComPort..kHighestComPort.
std::string ComPortDevicePath(const Places& places, int port);
// The same with the places of the program whose directory is given (see PlacesOf).
std::string ComPortDevicePath(const std::string& programDirectory, int port);

// The device a port's path leads to, the same for every path that reaches it: symbolic
// links followed to the device, then its stable name under byIdDirectory when the adapter
// has one there, so that the key outlives a USB renumbering. A path that leads nowhere now
// (an adapter unplugged) gives the last name it reached. On Windows the path as it is.
std::string DeviceKeyOf(const std::string& devicePath, const std::string& byIdDirectory);
// The same with the system's /dev/serial/by-id.
std::string DeviceKeyOf(const std::string& devicePath);

// The RS-232 error code (Rs232Error) for an errno value; unknown values give
// kUnknownSystemError.
int Rs232ErrorFromErrno(int errorNumber);

}  // namespace vantrel
