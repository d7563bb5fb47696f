/*
 * Lists the serial ports found in a tty class directory and tells whether a single port can be had
 * now. The listing drops entries without hardware behind them, adds the adapter's details from
 * nearby sysfs files and sorts by path. The probe opens the port, checks for other holders and
 * closes it again, with errno values turned into a PortUse.
 */
#include "platform/system_ports_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/system_ports.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The USB device sits a few levels above its tty: interface, port, tty.
constexpr int kLevelsToTheUsbDevice = 4;

// A file that is missing or cannot be read gives an empty string.
std::string FirstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool IsVirtual(const fs::path& classEntry) {
    std::error_code error;
    const auto target = fs::canonical(classEntry, error);
    // An entry whose link cannot be resolved counts as virtual and is left out of the list.
    return error || target.string().find("/virtual/") != std::string::npos;
}

// A UART slot of the serial core shows type 0 (PORT_UNKNOWN) while no UART is there.
bool IsEmptyUartSlot(const fs::path& classEntry) {
    std::error_code error;
    const auto type = classEntry / "type";
    // Without a type file the entry is not taken for an empty slot and stays in the list.
    return fs::exists(type, error) && FirstLineOf(type) == "0";
}

// Fills the adapter's name and serial number from the first device above that has them.
void ReadAdapter(const fs::path& classEntry, FoundPort& port) {
    std::error_code error;
    fs::path device = fs::canonical(classEntry / "device", error);
    // For a USB adapter the walk may go from 1-2/1-2:1.0/ttyUSB0 up to 1-2:1.0 and then to 1-2,
    // where product and serial lie. The bound keeps it from taking the name of some device further
    // up.
    for (int level = 0; !error && level < kLevelsToTheUsbDevice; ++level) {
        if (fs::exists(device / "product", error)) {
            port.description = FirstLineOf(device / "product");
            if (fs::exists(device / "serial", error))
                port.serialNumber = FirstLineOf(device / "serial");
            return;
        }
        device = device.parent_path();
    }
}

PortUse UseOfErrno(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return PortUse::kNoSuchDevice;
        case EBUSY:  // another program's TIOCEXCL
            return PortUse::kInUse;
        case EACCES:
        case EPERM:
            return PortUse::kNoPermission;
        default:
            return PortUse::kOtherError;
    }
}

// The system's text goes along with every use, though PortUseWords shows it only for kOtherError.
PortProbe ProbeOfErrno(int errorNumber) {
    return {UseOfErrno(errorNumber), std::strerror(errorNumber)};
}

// Whether another holder asked for the terminal alone; root's opens pass TIOCEXCL.
bool HeldExclusively(int fd) {
    int exclusive = 0;
    // A failed query counts as not held; the flock test in ProbeOpenPort still follows.
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// The port is open; the tool itself holds a port by flock(LOCK_EX) and TIOCEXCL.
PortProbe ProbeOpenPort(int fd) {
    if (!isatty(fd)) return {PortUse::kNotASerialPort, {}};
    if (HeldExclusively(fd)) return {PortUse::kInUse, {}};
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the holder to
    // finish.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? PortProbe{PortUse::kInUse, {}} : ProbeOfErrno(errno);
    }
    flock(fd, LOCK_UN);
    return {};
}

}  // namespace

std::vector<FoundPort> FindSerialPortsIn(const DeviceTree& tree) {
    std::vector<FoundPort> ports;
    std::error_code error;
    for (fs::directory_iterator entries(tree.ttyClass, error);
         !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& entry = entries->path();
        // Kept apart from error, which ends the walk: a failed look at one entry skips only that
        // entry.
        std::error_code missing;
        if (IsVirtual(entry) || !fs::exists(entry / "device", missing) || IsEmptyUartSlot(entry)) {
            continue;
        }
        FoundPort port;
        port.systemPath = (fs::path(tree.devices) / entry.filename()).string();
        port.byIdPath = FindByIdPath(port.systemPath, tree.byId);
        ReadAdapter(entry, port);
        ports.push_back(std::move(port));
    }
    // Directory order is unspecified. The comparison is by character, so ttyUSB10 comes before
    // ttyUSB2.
    std::sort(ports.begin(), ports.end(),
              [](const FoundPort& a, const FoundPort& b) { return a.systemPath < b.systemPath; });
    return ports;
}

std::vector<FoundPort> FindSystemSerialPorts() { return FindSerialPortsIn(DeviceTree{}); }

PortProbe ProbePort(const std::string& devicePath) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ProbeOfErrno(errno);
    const PortProbe probe = ProbeOpenPort(fd);
    close(fd);
    return probe;
}

}  // namespace vantrel
