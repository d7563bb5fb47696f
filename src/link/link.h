#pragma once
// The sensor link: the port and its two configurations, the frame exchange with the
// sensor's control unit, and connect-and-identify. One object holds the link state for
// the life of the process.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/frames.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/link_controls.h"
#include "platform/port_address.h"
#include "platform/serial_port.h"
#include "platform/status_window.h"

namespace vantrel {

inline constexpr std::size_t kMaxMessageLength = 255;

// Stands in for the port while none is open: every call finds it closed, and its waits
// pass the time as the opener's do.
class ClosedPort final : public SerialPort {
public:
    explicit ClosedPort(SerialPorts& ports) : ports_(ports) {}
    bool Close() override { return false; }
    bool SetTimeout(double) override { return false; }
    bool SetHardwareFlowControl(bool) override { return false; }
    bool SetSoftwareFlowControl(bool) override { return false; }
    bool DiscardInput() override { return false; }
    bool DiscardOutput() override { return false; }
    int Write(const std::uint8_t*, int) override { return kPortNotOpen; }
    int Read(std::uint8_t*, int) override { return kPortNotOpen; }
    int ReadUntil(std::uint8_t*, int, std::uint8_t) override { return kPortNotOpen; }
    int InputWaiting() override { return kPortNotOpen; }
    int OutputWaiting() override { return kPortNotOpen; }
    int LineStatus() override { return kComStatusPortNotOpen; }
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

// Which request of a page write the control unit did not take.
enum class PageWriteStep { kPrepare, kWrite };

class Link {
public:
    // How a failed open is told after its fixed text: the device, then these words about it
    // when there are any. Where it is not given, the fixed text stands alone, as beside a
    // selector that shows the port.
    using OpenFailureWords = std::function<std::string(const std::string& device)>;

    Link(SerialPorts& ports, Clock& clock, StatusWindow& status, EventPump& events,
         OpenFailureWords openFailureWords = {})
        : ports_(ports),
          closed_(ports),
          clock_(clock),
          status_(status),
          events_(events),
          openFailureWords_(std::move(openFailureWords)) {}

    // The port and bit rate the next open uses; a connect takes them from the controls.
    void Select(PortAddress address, std::uint16_t baudIndex);
    void SelectBaudIndex(std::uint16_t baudIndex) { baudIndex_ = baudIndex; }
    const PortAddress& Address() const { return address_; }
    std::uint16_t BaudIndex() const { return baudIndex_; }

    // Opens the port for the control unit at the selected bit rate. False when it cannot be
    // opened: the status window has the reason, OpenError() the RS-232 code.
    bool OpenPort();
    // Opens the port for the boot loader and hands it over, since S-records go out as they
    // are rather than in frames. The stand-in that is never open when the open fails. Valid
    // until the port is opened again or closed.
    SerialPort& OpenPortForDownload();
    void ClosePort();
    bool IsOpen() const { return port_ != nullptr; }
    // The RS-232 code of the last open; 0 when it succeeded.
    int OpenError() const { return openError_; }
    // Drops what waits in either queue of the port.
    void FlushQueues();

    // Opens the port the controls select and identifies the sensor: the identification as
    // the status window shows it, or none when the sensor did not identify itself.
    std::optional<std::string> Connect(const LinkControls& controls);
    std::optional<std::string> Identify();

    // The control unit's EEPROM pages and its restart. Each false when a request was not
    // taken, with the reason already in the status window.
    // Reads words.size() words of the page at address into words; they keep their values
    // when the read fails, also when the data frame holds fewer words than asked for.
    bool ReadPage(std::uint16_t address, std::span<std::uint16_t> words);
    // Prepares the page at address, then writes words into it. failedStep (when given) tells
    // which of the two requests failed.
    bool WritePage(std::uint16_t address, std::span<const std::uint16_t> words,
                   PageWriteStep* failedStep = nullptr);
    bool Restart();

    // A failure as the exchange reports its own: the text as ShownMessage gives it, then a
    // blank line.
    void ReportFailure(std::string_view text);
    // Waits until at least `seconds` have passed, letting events run meanwhile; false when a
    // stop was requested before then.
    bool PauseWithEvents(double seconds);
    // A stop was requested: requests are no longer sent, and waits end at once.
    bool StopRequested() const { return events_.StopRequested(); }

    Clock& TimeSource() { return clock_; }
    StatusWindow& Status() { return status_; }
    EventPump& Events() { return events_; }

private:
    bool OpenAt(long bitRate, const PortConfiguration& configuration);
    // The open port, or a stand-in that is never open.
    SerialPort& Port() { return port_ ? *port_ : closed_; }

    // What the control unit answered a request it took: the header and its data frame.
    struct Reply {
        ReplyHeaderRecord header;
        std::vector<std::uint8_t> data;
    };
    // One request and its reply; none when the exchange failed, with the reason already in
    // the status window.
    std::optional<Reply> Exchange(std::uint8_t command, std::uint16_t parameter,
                                  std::span<const std::uint16_t> data = {});
    std::optional<ReplyHeaderRecord> ReceiveHeaderFrame();
    std::optional<std::vector<std::uint8_t>> ReceiveDataFrame(const ReplyHeaderRecord& header);
    // Reads count bytes that have come into a zeroed buffer, so that a short read leaves
    // zeros rather than stale bytes.
    std::vector<std::uint8_t> ReadReceived(std::size_t count);
    enum class Arrival { kArrived, kTimedOut, kStopped };
    // Whether awaited bytes came within the reply time-out.
    static Arrival AwaitBytes(Link& link, int awaited);

    void TellOpenFailure();

    SerialPorts& ports_;
    PortAddress address_;
    std::uint16_t baudIndex_ = 0;
    std::unique_ptr<SerialPort> port_;
    ClosedPort closed_;
    Clock& clock_;
    StatusWindow& status_;
    EventPump& events_;
    OpenFailureWords openFailureWords_;
    int openError_ = 0;
};

// A message as the status window shows it: at most kMaxMessageLength bytes, cut without
// splitting a character.
std::string ShownMessage(std::string_view text);

}  // namespace vantrel
