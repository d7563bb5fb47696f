// The serial ports found without a toolkit, over a fake sysfs and /dev: which ttys are
// ports, and where the adapter's name and serial number come from.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_ports_posix.h"
#include "support/temporary_directory.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class FakeDeviceTree {
public:
    FakeDeviceTree() : root_(testing::MakeTemporaryDirectory("vantrel-sysfs-")) {
        fs::create_directories(root_ + "/sys/class/tty");
        fs::create_directories(root_ + "/dev/serial/by-id");
    }
    ~FakeDeviceTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    // A tty under devicePath (relative to sys/devices), with its class entry and /dev node;
    // withDevice: the link to its parent device that real ports have.
    void AddTty(const std::string& devicePath, const std::string& name, bool withDevice) {
        const fs::path tty = fs::path(root_) / "sys/devices" / devicePath / "tty" / name;
        fs::create_directories(tty);
        if (withDevice) fs::create_directory_symlink("../..", tty / "device");
        fs::create_directory_symlink(tty, fs::path(root_) / "sys/class/tty" / name);
        std::ofstream(root_ + "/dev/" + name) << "";
    }
    // A file under sys/devices.
    void Write(const std::string& path, const std::string& text) {
        std::ofstream(root_ + "/sys/devices/" + path) << text;
    }
    std::string ByIdLink(const std::string& name, const std::string& target) {
        const std::string link = root_ + "/dev/serial/by-id/" + name;
        fs::create_symlink(root_ + "/dev/" + target, link);
        return link;
    }
    DeviceTree Tree() const {
        return {root_ + "/sys/class/tty", root_ + "/dev", root_ + "/dev/serial/by-id"};
    }
    std::string Dev(const std::string& name) const { return root_ + "/dev/" + name; }

private:
    std::string root_;
};

struct Found {
    std::string systemPath, byIdPath, description, serialNumber;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* out) {
    *out << "{" << f.systemPath << ", " << f.byIdPath << ", " << f.description << ", "
         << f.serialNumber << "}";
}

TEST(FindSerialPortsTest, ListsTheTtysADeviceStandsBehindWithTheirAdapters) {
    FakeDeviceTree tree;
    tree.AddTty("virtual", "tty0", false);  // a console
    tree.AddTty("virtual", "ptmx", false);
    tree.AddTty("pnp0/00:00", "ttyS0", true);  // a UART
    tree.Write("pnp0/00:00/tty/ttyS0/type", "4\n");
    tree.AddTty("platform/serial8250", "ttyS1", true);  // an empty UART slot
    tree.Write("platform/serial8250/tty/ttyS1/type", "0\n");
    tree.AddTty("usb1/1-1/1-1:1.0/ttyUSB0", "ttyUSB0", true);
    tree.Write("usb1/1-1/product", "FT232R USB UART\n");
    tree.Write("usb1/1-1/serial", "A10K1ABC\n");
    tree.AddTty("usb1/1-2/1-2:1.0", "ttyACM0", true);  // no serial number
    tree.Write("usb1/1-2/product", "CDC Device\n");
    const std::string byId =
        tree.ByIdLink("usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0", "ttyUSB0");

    std::vector<Found> found;
    for (const auto& port : FindSerialPortsIn(tree.Tree())) {
        found.push_back({port.systemPath, port.byIdPath, port.description, port.serialNumber});
    }
    EXPECT_EQ(found, (std::vector<Found>{
                         {tree.Dev("ttyACM0"), "", "CDC Device", ""},
                         {tree.Dev("ttyS0"), "", "", ""},
                         {tree.Dev("ttyUSB0"), byId, "FT232R USB UART", "A10K1ABC"},
                     }));
}

TEST(FindSerialPortsTest, NoTtyClassListsNothing) {
    EXPECT_TRUE(
        FindSerialPortsIn({"/nonexistent/vantrel/tty", "/dev", "/dev/serial/by-id"}).empty());
}

}  // namespace
}  // namespace vantrel
