#include "link/port_channel.h"

#include <array>
#include <string>
#include <utility>

#include "link/link.h"

namespace vantrel {
namespace {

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

constexpr PortConfiguration kSensorTraffic{2.0, 0};
constexpr PortConfiguration kDownload{60.0, 1};

}  // namespace

std::string_view OpenErrorText(int code) {
    for (const auto& entry : kOpenErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return kOtherOpenErrorText;
}

void Link::Select(PortAddress address, std::uint16_t baudIndex) {
    address_ = std::move(address);
    baudIndex_ = baudIndex;
}

bool Link::OpenPort() { return OpenAt(BaudRateFor(baudIndex_), kSensorTraffic); }

SerialPort& Link::OpenPortForDownload() {
    // The result can be dropped: a failed open leaves port_ null, so Port() returns closed_, whose
    // writes give kPortNotOpen.
    OpenAt(kDownloadBitRate, kDownload);
    return Port();
}

void Link::ClosePort() { port_.reset(); }

void Link::FlushQueues() {
    Port().DiscardInput();
    Port().DiscardOutput();
}

// The old port goes first: the device is locked while it is open, also against us.
bool Link::OpenAt(long bitRate, const PortConfiguration& configuration) {
    port_.reset();
    LineSettings line;
    line.baudRate = bitRate;
    line.inputQueueSize = kPortQueueSize;
    line.outputQueueSize = kPortQueueSize;
    OpenedPort opened = ports_.Open(address_.device, line);
    // Stored before the test, since TellOpenFailure reads it.
    openError_ = opened.Code();
    if (!opened) {
        TellOpenFailure();
        return false;
    }
    port_ = std::move(*opened);
    port_->SetTimeout(configuration.timeoutSeconds);
    // Bytes queued before this point belong to no request of ours and could be taken for a reply.
    port_->DiscardInput();
    port_->DiscardOutput();
    port_->SetHardwareFlowControl(false);
    port_->SetSoftwareFlowControl(configuration.xonXoffMode);
    return true;
}

void Link::TellOpenFailure() {
    std::string text(OpenErrorText(openError_));
    if (openFailureWords_) {
        // With kCannotOpenPort, device /dev/ttyUSB0 and the words "in use", the line reads "Cannot
        // open port: /dev/ttyUSB0: in use"; empty words leave off the last part.
        text += ": " + address_.device;
        if (const std::string words = openFailureWords_(address_.device); !words.empty()) {
            text += ": " + words;
        }
    }
    status_.Append(text + "\n");
}

}  // namespace vantrel
