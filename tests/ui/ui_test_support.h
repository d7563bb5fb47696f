#pragma once
// What the widget tests share: the application object, where the built program is, and a
// port with nothing behind it.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "support/fakes.h"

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

// Every open fails as for a COM number with no device behind it, unless silentClock is
// set: then the port opens and nothing ever arrives on it, its waits moving that clock.
// Records the COM numbers opened and closed.
class UnpluggedPort final : public SerialPorts {
public:
    OpenedPort Open(const std::string& devicePath, const LineSettings&) override {
        const int number = testing::ComNumberOf(devicePath);
        openedPorts.push_back(number);
        if (onOpen) onOpen();
        if (silentClock == nullptr) return OpenFailure(kCannotOpenPort);
        return std::make_unique<SilentPort>(*this, number);
    }
    void WaitWithoutPort(double seconds) override {
        if (silentClock != nullptr) silentClock->Advance(seconds);
    }

    std::vector<int> openedPorts;
    std::vector<int> closedPorts;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    testing::ManualClock* silentClock = nullptr;

private:
    class SilentPort final : public SerialPort {
    public:
        SilentPort(UnpluggedPort& ports, int number) : ports_(ports), number_(number) {}
        ~SilentPort() override { Close(); }
        SilentPort(const SilentPort&) = delete;
        SilentPort& operator=(const SilentPort&) = delete;
        bool Close() override {
            if (closed_) return false;
            closed_ = true;
            ports_.closedPorts.push_back(number_);
            if (ports_.onClose) ports_.onClose();
            return true;
        }
        bool SetTimeout(double) override { return true; }
        bool SetHardwareFlowControl(bool) override { return true; }
        bool SetSoftwareFlowControl(bool) override { return true; }
        bool DiscardInput() override { return true; }
        bool DiscardOutput() override { return true; }
        int Write(const std::uint8_t*, int count) override { return count; }
        int Read(std::uint8_t*, int) override { return 0; }
        int ReadUntil(std::uint8_t*, int, std::uint8_t) override { return 0; }
        int InputWaiting() override { return 0; }
        int OutputWaiting() override { return 0; }
        int LineStatus() override { return 0; }
        void WaitForInput(double seconds) override { ports_.WaitWithoutPort(seconds); }

    private:
        UnpluggedPort& ports_;
        int number_;
        bool closed_ = false;
    };
};

}  // namespace vantrel
