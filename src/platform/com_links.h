#pragma once
// The serial ports a system lists and the COM links that give them their numbers: a
// "COM<n>" entry in the program's directory or the user's (see places.h), a symbolic link
// to the device or to its stable /dev/serial/by-id/... path. This is the file-system side
// only; which number each port gets is operations' (com_port_plan).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A port the system lists (for instance through QSerialPortInfo).
struct FoundPort {
    std::string systemPath;    // "/dev/ttyUSB0", "/dev/ttyS0"
    std::string byIdPath;      // "/dev/serial/by-id/usb-FTDI_...-if00-port0", or empty
    std::string description;   // "FTDI FT232R USB UART", or empty
    std::string serialNumber;  // "A10K1ABC", or empty
    int accessError = 0;       // errno of access(R_OK | W_OK) on systemPath; 0 when allowed
};

// An entry "COM<n>" in a COM-link directory.
struct ComLink {
    int number = 0;
    std::string target;     // what the link holds; empty when the entry is not a link
    bool dangling = false;  // nothing behind it (an adapter that is unplugged)
    int accessError = 0;    // errno of access(R_OK | W_OK) through the entry; 0 when allowed
};

struct ComLinkToMake {
    int number = 0;
    std::string target;
};

// n for the name "COM<n>" (n in 1..255, no leading zero); nothing for any other name.
std::optional<int> ComLinkNumber(std::string_view name);

// The number the system itself gives a port: n for /dev/ttyS<n-1>, and for a port it
// names COM n (Windows); nothing for any other port.
std::optional<int> SystemComNumber(std::string_view systemPath);

// The COM<n> entries (n in 1..255) of the program's directory.
std::vector<ComLink> ReadComLinks(const std::string& programDirectory);
// The same over several directories, the first that has COM<n> giving it.
std::vector<ComLink> ReadComLinks(const std::vector<std::string>& directories);

// errno of access(path, R_OK | W_OK), or 0 when the user may open the port.
int AccessError(const std::string& path);

// The entry of the by-id directory that leads to the device at systemPath; empty if none.
std::string FindByIdPath(const std::string& systemPath,
                         const std::string& byIdDirectory = "/dev/serial/by-id");

// Creates directory/COM<n> as a symbolic link; errno on failure, 0 on success.
int MakeComLink(const std::string& directory, const ComLinkToMake& link);

}  // namespace vantrel
