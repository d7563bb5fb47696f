#pragma once
// The list the COM selector shows: every port found, each under the COM number that
// opens it (see ComPortDevicePath). A USB adapter keeps its number across unplugging and
// restarts through a "COM<n>" link to its stable /dev/serial/by-id/... path, in the
// program's directory or the user's (see places.h); a new adapter gets the first free
// number from 5 up.
//
// PlanComPorts is the rule alone, over plain data. ReadComLinks, AccessError, FindByIdPath
// and MakeComLink are the file-system side; ListComPorts joins them.

#include <string>
#include <vector>

#include "platform/places.h"

namespace vantrel {

inline constexpr int kFirstAdapterComPort = 5;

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

struct ComEntry {
    int number = 0;
    std::string label;  // "COM5  FTDI FT232R USB UART (A10K1ABC)", with the reason it cannot open
    bool mayOpen = false;
    // The parts of the label: what stands behind the number (the device found, else what
    // its link holds), the adapter's name and serial number, and why it cannot be opened.
    std::string device{};
    std::string adapter{};
    std::string serialNumber{};
    std::string reason{};  // "not connected"; empty when it may be opened
};

struct ComPortPlan {
    std::vector<ComEntry> entries;  // by COM number
    std::vector<ComLinkToMake> linksToMake;
};

// The rule:
// - each COM<n> entry keeps n; it shows the found port it leads to (by by-id or system
//   path), else its target, "(not connected)" when dangling;
// - /dev/ttyS<n-1>, and a port the system itself calls COM n (Windows), shows as COM n
//   unless an entry COM<n> shadows it;
// - any other port that no entry leads to gets the first number from 5 up that no entry
//   and no listed ttyS port holds, to be recorded as a link to its by-id path (its system
//   path when it has none).
ComPortPlan PlanComPorts(const std::vector<FoundPort>& ports, const std::vector<ComLink>& links);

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

// Reads the links, plans, and makes the new links where places say. An adapter whose link
// cannot be made is listed as one that cannot be opened, with the file and the reason,
// since its number would lead elsewhere. The ports' accessError is filled here.
std::vector<ComEntry> ListComPorts(const Places& places, std::vector<FoundPort> ports);


}  // namespace vantrel
