#include "platform/com_ports.h"

#include <array>
#include <cerrno>

#include "platform/serial_port.h"

namespace vantrel {
namespace {

struct ErrnoMapping {
    int errorNumber;
    Rs232Error code;
};

constexpr std::array kErrnoMappings{
    ErrnoMapping{ENOENT, kNoSerialPortFound},  // nothing behind the port number
    ErrnoMapping{ENODEV, kNoSerialPortFound},
    ErrnoMapping{ENXIO, kNoSerialPortFound},
    ErrnoMapping{ENOTDIR, kNoSerialPortFound},
    ErrnoMapping{ENOTTY, kNoSerialPortFound},  // something is there, but not a serial port
    ErrnoMapping{EACCES, kCannotOpenPort},
    ErrnoMapping{EPERM, kCannotOpenPort},
    ErrnoMapping{EBUSY, kCannotOpenPort},
    ErrnoMapping{EROFS, kCannotOpenPort},
    ErrnoMapping{EISDIR, kCannotOpenPort},
    ErrnoMapping{ELOOP, kNoSerialPortFound},  // a COM link whose chain of links goes round
    ErrnoMapping{EIO, kUnknownIoError},
    ErrnoMapping{EINVAL, kRs232Error},  // the driver refused the line settings
    ErrnoMapping{ETIMEDOUT, kRs232Timeout},
};

}  // namespace

bool IsValidComPort(int port) { return port >= kLowestComPort && port <= kHighestComPort; }

std::string ComPortDevicePath(const std::string& programDirectory, int port) {
    return ComPortDevicePath(PlacesOf(programDirectory), port);
}

int Rs232ErrorFromErrno(int errorNumber) {
    for (const auto& mapping : kErrnoMappings) {
        if (mapping.errorNumber == errorNumber) return mapping.code;
    }
    return kUnknownSystemError;
}

}  // namespace vantrel
