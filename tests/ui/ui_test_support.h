#pragma once
// What the widget tests share: the application object, where the built program is, and a
// port with nothing behind it.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/rs232.h"

namespace vantrel {

// One application object for every widget test of the process; the service log of the
// application objects the tests build goes to a scratch directory, never the user's.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    new QApplication(argc, argv);
    static QTemporaryDir stateDirectory;
    qputenv("XDG_STATE_HOME", stateDirectory.path().toUtf8());
}

inline std::string BinDir() {
    const char* dir = std::getenv("VANTREL_BIN_DIR");
    return dir != nullptr ? dir : VANTREL_BUILT_BIN_DIR;
}

// Every open fails as for a COM number with no device behind it; records what the
// busy set looked like when the open was tried.
class UnpluggedPort final : public Rs232 {
public:
    int OpenComConfig(int port, const std::string&, long, int, int, int, int, int) override {
        openedPorts.push_back(port);
        if (onOpen) onOpen();
        return kCannotOpenPort;
    }
    int CloseCom(int port) override {
        closedPorts.push_back(port);
        if (onClose) onClose();
        return 0;
    }
    int SetComTime(int, double) override { return kPortNotOpen; }
    int SetCTSMode(int, int) override { return kPortNotOpen; }
    int SetXMode(int, int) override { return kPortNotOpen; }
    int FlushInQ(int) override { return kPortNotOpen; }
    int FlushOutQ(int) override { return kPortNotOpen; }
    int ComWrt(int, const std::uint8_t*, int) override { return kPortNotOpen; }
    int ComRd(int, std::uint8_t*, int) override { return kPortNotOpen; }
    int ComRdTerm(int, std::uint8_t*, int, int) override { return kPortNotOpen; }
    int GetInQLen(int) override { return kPortNotOpen; }
    int GetOutQLen(int) override { return kPortNotOpen; }
    int GetComStat(int) override { return 1; }
    void WaitForInput(int, double) override {}

    std::vector<int> openedPorts;
    std::vector<int> closedPorts;
    std::function<void()> onOpen;
    std::function<void()> onClose;
};

}  // namespace vantrel
