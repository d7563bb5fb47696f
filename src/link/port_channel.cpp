#include "link/port_channel.h"

#include <array>
#include <string>

#include "link/link.h"

namespace vantrel {
namespace {

constexpr std::array kBaudRates{9600L, 19200L, 38400L, 57600L, 115200L};
constexpr long kBaudRateForOtherIndices = 115200;

struct OpenErrorEntry {
    int code;
    std::string_view text;
};

constexpr std::array kOpenErrorTexts{
    OpenErrorEntry{kUnknownSystemError, "Unknown system error"},
    OpenErrorEntry{kInvalidPortNumber, "Invalid port number"},
    OpenErrorEntry{kPortNotOpen, "Port is not open"},
    OpenErrorEntry{kUnknownIoError, "Unknown I/0 error"},
    OpenErrorEntry{kRs232Error, "RS-232 error!"},
    OpenErrorEntry{kNoSerialPortFound, "No serial port found"},
    OpenErrorEntry{kCannotOpenPort, "Cannot open port"},
    OpenErrorEntry{kRs232Timeout, "Timeout"},
};
constexpr std::string_view kOtherOpenErrorText = "RS-232 error!";

struct PortConfiguration {
    double timeoutSeconds;
    int xonXoffMode;
};

constexpr PortConfiguration kSensorTraffic{2.0, 0};
constexpr PortConfiguration kDownload{60.0, 1};

void OpenInConfiguration(Link& link, long bitRate, const PortConfiguration& configuration) {
    Rs232& port = link.Port();
    const int number = link.LinkSettings.portNumber;
    port.CloseCom(number);
    link.PortStatus =
        port.OpenComConfig(number, "", bitRate, 0, 8, 1, kPortQueueSize, kPortQueueSize);
    if (link.PortStatus < 0) {
        link.Status().Append(std::string(OpenErrorText(link.PortStatus)) + "\n");
        return;
    }
    port.SetComTime(number, configuration.timeoutSeconds);
    port.FlushInQ(number);
    port.FlushOutQ(number);
    port.SetCTSMode(number, 0);
    port.SetXMode(number, configuration.xonXoffMode);
}

}  // namespace

long BaudRateFor(int baudIndex) {
    if (baudIndex < 0 || static_cast<std::size_t>(baudIndex) >= kBaudRates.size()) {
        return kBaudRateForOtherIndices;
    }
    return kBaudRates[static_cast<std::size_t>(baudIndex)];
}

std::string_view OpenErrorText(int code) {
    for (const auto& entry : kOpenErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return kOtherOpenErrorText;
}

void Link::OpenPort() {
    OpenInConfiguration(*this, BaudRateFor(LinkSettings.baudIndex), kSensorTraffic);
}

void Link::OpenPortForDownload() { OpenInConfiguration(*this, kDownloadBitRate, kDownload); }

void Link::ClosePort() { port_.CloseCom(LinkSettings.portNumber); }

}  // namespace vantrel
