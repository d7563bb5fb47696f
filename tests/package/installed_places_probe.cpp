// Run by scripts/check-package as an ordinary user, against the program directory of the
// unpacked package: it must mean installed use, a new adapter (a fake one, as the port-list
// tests use) gets its COM link in the user's directory, and an administrator's password
// file beside the program cannot be changed by this user.
// Usage: installed_places_probe <program-dir> <device-path> <by-id-path>

#include <cstdio>
#include <string>

#include "files/gate_password.h"
#include "platform/places.h"
#include "operations/com_port_plan.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: installed_places_probe <program-dir> <device-path> <by-id-path>\n",
                   stderr);
        return 2;
    }
    const auto places = vantrel::PlacesOf(argv[1]);
    std::printf("use: %s\n", places.portable ? "portable" : "installed");
    std::printf("user directory: %s%s\n", places.userDirectory.c_str(),
                places.userDirectoryProblem.c_str());
    const vantrel::FoundPort adapter{argv[2], argv[3], "Fake adapter", "F1", 0};
    for (const auto& entry : vantrel::ListComPorts(places, {adapter})) {
        std::printf("port: COM%d %s%s\n", entry.number, entry.device.c_str(),
                    entry.mayOpen ? "" : (" (" + entry.Reason() + ")").c_str());
    }
    const auto password = vantrel::GatePassword(places).Place();
    std::printf("password: %s administrators=%d changeable=%d\n", password.path.c_str(),
                password.administrators ? 1 : 0, password.changeable ? 1 : 0);
    return 0;
}
