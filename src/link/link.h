#pragma once
// The sensor link: the port and its two configurations, the frame exchange with the
// sensor's control unit, and connect-and-identify. One object holds the link state for
// the life of the process.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "link/link_settings.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/status_window.h"

namespace vantrel {

struct ReplyHeaderRecord {
    std::uint8_t replyCode = 0;
    std::uint16_t errorCode = 0;
    std::uint16_t dataLength = 0;
    std::uint8_t dataCrc = 0;
};

// The COM-port and baud-rate selectors of the update panel.
class LinkControls {
public:
    virtual ~LinkControls() = default;
    virtual std::uint16_t ComPort() const = 0;
    virtual std::uint16_t BaudIndex() const = 0;
};

enum Command : std::uint8_t {
    CMD_IDENTIFY = 0x07,
    CMD_EEPROM_PAGE_PREPARE = 0xB4,
    CMD_EEPROM_PAGE_WRITE = 0xB6,
    CMD_EEPROM_PAGE_READ = 0xB8,
    CMD_RESTART = 0xBB,
};

// The parameter a restart request carries.
inline constexpr std::uint16_t kRestartParameter = 0x00BB;

inline constexpr std::size_t kFrameBufferSize = 1024;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxDataLength = kFrameBufferSize - kHeaderSize;
inline constexpr std::size_t kMessageBufferSize = 256;  // including the terminating zero

// Stands in for the port while none is open: every call finds it closed, and its waits
// pass the time as the opener's do.
class ClosedPort final : public SerialPort {
public:
    explicit ClosedPort(SerialPorts& ports) : ports_(ports) {}
    int CloseCom() override { return kPortNotOpen; }
    int SetComTime(double) override { return kPortNotOpen; }
    int SetCTSMode(int) override { return kPortNotOpen; }
    int SetXMode(int) override { return kPortNotOpen; }
    int FlushInQ() override { return kPortNotOpen; }
    int FlushOutQ() override { return kPortNotOpen; }
    int ComWrt(const std::uint8_t*, int) override { return kPortNotOpen; }
    int ComRd(std::uint8_t*, int) override { return kPortNotOpen; }
    int ComRdTerm(std::uint8_t*, int, int) override { return kPortNotOpen; }
    int GetInQLen() override { return kPortNotOpen; }
    int GetOutQLen() override { return kPortNotOpen; }
    int GetComStat() override { return kComStatusPortNotOpen; }
    void WaitForInput(double maxSeconds) override { ports_.WaitWithoutPort(maxSeconds); }
    InputSignal ArmInputSignal() override { return ports_.SignalWithoutPort(); }

private:
    SerialPorts& ports_;
};

// How the port is set up after opening: for the control unit, or for the boot loader.
struct PortConfiguration {
    double timeoutSeconds;
    int xonXoffMode;
};

class Link {
public:
    // programDirectory holds the COM<n> links (see ComPortDevicePath).
    Link(SerialPorts& ports, std::string programDirectory, Clock& clock, StatusWindow& status,
         EventPump& events)
        : ports_(ports),
          programDirectory_(std::move(programDirectory)),
          closed_(ports),
          clock_(clock),
          status_(status),
          events_(events) {}

    // Serial port channel.
    void OpenPort();
    void OpenPortForDownload();
    void ClosePort();

    // Sensor frames.
    void BuildRequest(std::uint8_t command, std::uint16_t wordCount, std::uint16_t parameter,
                      std::uint16_t dataLength);
    int ExchangeFrames(int sendCount);
    int ReceiveHeaderFrame();
    int ReceiveDataFrame();
    int CheckHeaderFrame();
    void ReportFailure();
    void TakeReceivedWords(std::uint16_t count);
    // Waits until at least `seconds` have passed, letting events run meanwhile.
    void PauseWithEvents(double seconds);
    // Puts a text into MessageBuffer, shortened to what the buffer holds without
    // splitting a character.
    void PutMessage(std::string_view text);

    // Connection and identification.
    // 1 when the sensor identified itself, -1 otherwise; the status window tells why. On
    // success, identification (when given) gets the text shown.
    int ConnectSensor(const LinkControls& controls, std::string* identification = nullptr);
    int IdentifySensor(std::string* identification = nullptr);

    // The open port, or a stand-in that is never open.
    SerialPort& Port() { return port_ ? *port_ : closed_; }
    Clock& TimeSource() { return clock_; }
    StatusWindow& Status() { return status_; }
    EventPump& Events() { return events_; }

    LinkSettingsRecord LinkSettings;
    // A device to open instead of the COM number's own (the command line's --port path).
    std::string DevicePath;
    std::int32_t PortStatus = 0;
    std::array<std::uint8_t, kFrameBufferSize> RequestFrame{};
    std::array<std::uint8_t, kFrameBufferSize> ReplyFrame{};
    ReplyHeaderRecord ReplyHeader;
    std::array<std::uint16_t, 1024> PayloadWords{};
    std::string MessageBuffer;  // at most kMessageBufferSize - 1 characters

private:
    void OpenAt(long bitRate, const PortConfiguration& configuration);

    SerialPorts& ports_;
    std::string programDirectory_;
    std::unique_ptr<SerialPort> port_;
    ClosedPort closed_;
    Clock& clock_;
    StatusWindow& status_;
    EventPump& events_;
};

}  // namespace vantrel
