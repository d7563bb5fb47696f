#pragma once
// ScriptedPort: an in-memory serial line with its opener, whose far end (the sensor, or its
// boot loader) answers from a script, on the time of a ManualClock. A port opened on it is
// known by its COM number: /dev/ttyS<n-1> and .../COM<n> are COM n (see ComPortDevicePath).
//
// Time. The clock moves only when a test advances it or when the port waits:
//   - WaitForInput waits for the next byte to arrive, at most maxSeconds (also for a port
//     that is not open, so that a polling loop always makes progress); a wait without any
//     port (WaitWithoutPort) lets the whole time pass;
//   - Read / ReadUntil, when short of bytes, wait for them up to the I/O time-out
//     (SetTimeout; 2.0 s until set).
// So a 3-s time-out costs a pass or two, not three seconds.
//
// Input. One line with one peer, served to whichever port is open. Bytes are scheduled to
// arrive at clock times:
//   - ArriveAt / ArriveAfter: at an absolute time, or after a delay from now;
//   - QueueReply: the next Write schedules these pieces, each delay counted from the write
//     (a reply split into pieces with their own delays models a frame arriving in parts);
//   - peer: a callback that sees every write and may schedule anything (for a simulated
//     device that answers many requests); it runs after the queued reply, if any.
// Arrived bytes wait in the input queue until read or flushed; bytes arriving while no port
// is open are lost, and closing a port discards its input.
//
// Faults. FailOpen(port, code) makes the open of that COM number give the code; LineStatus
// gives the values of comStatSequence in turn, then comStat; inQueueError, when non-zero, is
// what InputWaiting gives.
//
// Record. `writes` holds the bytes of every Write that reached the peer; `calls` one line
// per operation ("Open 3 115200", "Close 1", "SetTimeout 3 2", "DiscardInput 3",
// "Write 3 8", "Read 3 8", ...), each with the COM number of the port it went to, for
// checking order and arguments; `openPorts` the ports open now.
//
// Frame helpers at the end build the control unit's replies with a CRC of their own, so
// tests cross-check the link's table-driven CRC instead of mirroring it.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "support/fakes.h"

namespace vantrel::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

class ScriptedPort : public SerialPorts {
public:
    struct Piece {
        double delay;  // seconds after the write that triggers the reply
        Bytes bytes;
    };

    class Opened;

    explicit ScriptedPort(ManualClock& clock) : clock_(clock) {}

    // ---- script ----
    void ArriveAt(double time, const Bytes& bytes) {
        auto& slot = scheduled_[time];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }
    void ArriveAfter(double delay, const Bytes& bytes) { ArriveAt(clock_.now + delay, bytes); }
    void QueueReply(std::vector<Piece> pieces) { replies_.push_back(std::move(pieces)); }
    void QueueReply(const Bytes& bytes, double delay = 0.0) { QueueReply({{delay, bytes}}); }
    void FailOpen(int port, int code) { openFailures_[port] = code; }

    std::function<void(ScriptedPort&, const Bytes& written)> peer;
    int comStat = 0;
    std::deque<int> comStatSequence;
    int inQueueError = 0;
    std::function<int()> outQueueLength;  // OutputWaiting; 0 when unset

    // ---- record ----
    std::vector<Bytes> writes;
    std::vector<std::string> calls;
    std::set<int> openPorts;
    long baudRate = 0;
    double ioTimeout = 2.0;
    int xMode = 0;
    int ctsMode = 0;

    std::size_t QueuedInput() {
        Deliver();
        return input_.size();
    }
    std::size_t ScheduledInput() const {
        std::size_t count = 0;
        for (const auto& entry : scheduled_) count += entry.second.size();
        return count;
    }
    bool IsOpen(int port) const { return openPorts.count(port) > 0; }
    std::vector<std::string> CallsStartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }

    // ---- SerialPorts ----
    OpenedPort Open(const std::string& devicePath, const LineSettings& line) override;
    void WaitWithoutPort(double maxSeconds) override {
        Deliver();
        clock_.now += std::max(maxSeconds, 0.0);
        Deliver();
    }

    // ---- one open port, by its COM number ----
    virtual int Open(int port, long rate, int parity, int dataBits, int stopBits,
                     int inputQueueSize, int outputQueueSize) {
        Log("Open", port,
            std::to_string(rate) + " " + std::to_string(parity) + " " + std::to_string(dataBits) +
                " " + std::to_string(stopBits) + " " + std::to_string(inputQueueSize) + " " +
                std::to_string(outputQueueSize));
        Deliver();
        if (auto failure = openFailures_.find(port); failure != openFailures_.end()) {
            return failure->second;
        }
        openPorts.insert(port);
        baudRate = rate;
        return 0;
    }
    virtual bool Close(int port) {
        Log("Close", port);
        Deliver();
        if (openPorts.erase(port) > 0) input_.clear();
        return true;
    }
    virtual bool SetTimeout(int port, double seconds) {
        Log("SetTimeout", port, Number(seconds));
        ioTimeout = seconds;
        return IsOpen(port);
    }
    virtual bool SetHardwareFlowControl(int port, bool on) {
        Log("SetHardwareFlowControl", port, std::to_string(on));
        ctsMode = on;
        return IsOpen(port);
    }
    virtual bool SetSoftwareFlowControl(int port, bool on) {
        Log("SetSoftwareFlowControl", port, std::to_string(on));
        xMode = on;
        return IsOpen(port);
    }
    virtual bool DiscardInput(int port) {
        Log("DiscardInput", port);
        if (!IsOpen(port)) return false;
        Deliver();
        input_.clear();
        return true;
    }
    virtual bool DiscardOutput(int port) {
        Log("DiscardOutput", port);
        return IsOpen(port);
    }
    virtual int Write(int port, const std::uint8_t* bytes, int count) {
        Log("Write", port, std::to_string(count));
        if (!IsOpen(port)) return kPortNotOpen;
        Bytes written(bytes, bytes + count);
        writes.push_back(written);
        if (!replies_.empty()) {
            for (const auto& piece : replies_.front()) ArriveAfter(piece.delay, piece.bytes);
            replies_.pop_front();
        }
        if (peer) peer(*this, written);
        return count;
    }
    virtual int Read(int port, std::uint8_t* buffer, int count) {
        Log("Read", port, std::to_string(count));
        if (!IsOpen(port)) return kPortNotOpen;
        const auto wanted = static_cast<std::size_t>(std::max(count, 0));
        WaitUntil([&] { return input_.size() >= wanted; });
        return Take(buffer, std::min(wanted, input_.size()));
    }
    virtual int ReadUntil(int port, std::uint8_t* buffer, int count, std::uint8_t terminator) {
        Log("ReadUntil", port, std::to_string(count));
        if (!IsOpen(port)) return kPortNotOpen;
        const auto wanted = static_cast<std::size_t>(std::max(count, 0));
        auto available = [&] {
            auto end =
                input_.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, input_.size()));
            auto term = std::find(input_.begin(), end, terminator);
            return term == end ? static_cast<std::size_t>(end - input_.begin())
                               : static_cast<std::size_t>(term - input_.begin()) + 1;
        };
        WaitUntil([&] {
            const std::size_t ready = available();
            return ready == wanted || (ready > 0 && input_[ready - 1] == terminator);
        });
        // As on the real port, the termination byte is consumed but neither stored nor counted.
        const std::size_t ready = available();
        const bool terminated = ready > 0 && input_[ready - 1] == terminator;
        const int taken = Take(buffer, terminated ? ready - 1 : ready);
        if (terminated) input_.pop_front();
        return taken;
    }
    virtual int InputWaiting(int port) {
        if (!IsOpen(port)) return kPortNotOpen;
        if (inQueueError != 0) return inQueueError;
        Deliver();
        return static_cast<int>(input_.size());
    }
    virtual int OutputWaiting(int port) {
        if (!IsOpen(port)) return kPortNotOpen;
        return outQueueLength ? outQueueLength() : 0;
    }
    virtual int LineStatus(int port) {
        Log("LineStatus", port);
        if (comStatSequence.empty()) return comStat;
        const int status = comStatSequence.front();
        comStatSequence.pop_front();
        return status;
    }
    virtual void WaitForInput(int, double maxSeconds) {
        Deliver();
        double until = clock_.now + maxSeconds;
        if (!scheduled_.empty()) until = std::min(until, scheduled_.begin()->first);
        clock_.now = std::max(clock_.now, until);
        Deliver();
    }

private:
    static std::string Number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }
    void Log(const char* operation, int port, const std::string& arguments = {}) {
        std::string line = std::string(operation) + " " + std::to_string(port);
        if (!arguments.empty()) line += " " + arguments;
        calls.push_back(std::move(line));
    }
    // Moves every byte whose time has come into the input queue (or drops it, port closed).
    void Deliver() {
        while (!scheduled_.empty() && scheduled_.begin()->first <= clock_.now) {
            if (!openPorts.empty()) {
                const Bytes& bytes = scheduled_.begin()->second;
                input_.insert(input_.end(), bytes.begin(), bytes.end());
            }
            scheduled_.erase(scheduled_.begin());
        }
    }
    // Lets scheduled bytes arrive until ready() holds or the I/O time-out has passed.
    template <typename Ready>
    void WaitUntil(Ready ready) {
        const double deadline = clock_.now + ioTimeout;
        Deliver();
        while (!ready()) {
            if (scheduled_.empty() || scheduled_.begin()->first > deadline) {
                clock_.now = deadline;
                return;
            }
            clock_.now = std::max(clock_.now, scheduled_.begin()->first);
            Deliver();
        }
    }
    int Take(std::uint8_t* buffer, std::size_t count) {
        std::copy_n(input_.begin(), count, buffer);
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
        return static_cast<int>(count);
    }

    ManualClock& clock_;
    std::map<double, Bytes> scheduled_;
    std::deque<std::uint8_t> input_;
    std::deque<std::vector<Piece>> replies_;
    std::map<int, int> openFailures_;
};

// A port opened on the line; what it is asked goes to the line under its COM number.
class ScriptedPort::Opened final : public SerialPort {
public:
    Opened(ScriptedPort& line, int port) : line_(line), port_(port) {}
    ~Opened() override { Close(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    bool Close() override {
        if (closed_) return false;
        closed_ = true;
        return line_.Close(port_);
    }
    bool SetTimeout(double seconds) override { return line_.SetTimeout(Port(), seconds); }
    bool SetHardwareFlowControl(bool on) override {
        return line_.SetHardwareFlowControl(Port(), on);
    }
    bool SetSoftwareFlowControl(bool on) override {
        return line_.SetSoftwareFlowControl(Port(), on);
    }
    bool DiscardInput() override { return line_.DiscardInput(Port()); }
    bool DiscardOutput() override { return line_.DiscardOutput(Port()); }
    int Write(const std::uint8_t* bytes, int count) override {
        return line_.Write(Port(), bytes, count);
    }
    int Read(std::uint8_t* buffer, int count) override { return line_.Read(Port(), buffer, count); }
    int ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) override {
        return line_.ReadUntil(Port(), buffer, count, terminator);
    }
    int InputWaiting() override { return line_.InputWaiting(Port()); }
    int OutputWaiting() override { return line_.OutputWaiting(Port()); }
    int LineStatus() override { return line_.LineStatus(Port()); }
    void WaitForInput(double maxSeconds) override { line_.WaitForInput(Port(), maxSeconds); }

private:
    // A closed port is asked under a number that is never open.
    int Port() const { return closed_ ? -1 : port_; }

    ScriptedPort& line_;
    int port_;
    bool closed_ = false;
};

inline OpenedPort ScriptedPort::Open(const std::string& devicePath, const LineSettings& line) {
    if (devicePath.empty()) return OpenFailure(kInvalidPortNumber);
    const int port = ComNumberOf(devicePath);
    const int error = Open(port, line.baudRate, line.parity, line.dataBits, line.stopBits,
                           line.inputQueueSize, line.outputQueueSize);
    if (error != 0) return OpenFailure(error);
    return std::make_unique<Opened>(*this, port);
}

// ---- replies of the sensor's control unit ----

// CRC-8 of the frames computed bit by bit (reflected 0x31, start 0xAA).
inline std::uint8_t ReferenceCrc(const Bytes& bytes, std::size_t start, std::size_t count) {
    std::uint8_t crc = 0xAA;
    for (std::size_t i = start; i < start + count; ++i) {
        crc = static_cast<std::uint8_t>(crc ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
        }
    }
    return crc;
}

// A header frame with the given fields, start byte 0x55 and a correct header CRC.
inline Bytes HeaderFrame(std::uint8_t replyCode, std::uint16_t errorCode, std::uint16_t dataLength,
                         std::uint8_t dataCrc) {
    Bytes header = {0x55,
                    replyCode,
                    static_cast<std::uint8_t>(errorCode & 0xFF),
                    static_cast<std::uint8_t>(errorCode >> 8),
                    static_cast<std::uint8_t>(dataLength & 0xFF),
                    static_cast<std::uint8_t>(dataLength >> 8),
                    dataCrc,
                    0};
    header[7] = ReferenceCrc(header, 0, 7);
    return header;
}

// A complete, correct reply: header frame followed by the data frame.
inline Bytes SensorReply(std::uint8_t replyCode, std::uint16_t errorCode, const Bytes& data = {}) {
    Bytes reply = HeaderFrame(replyCode, errorCode, static_cast<std::uint16_t>(data.size()),
                              ReferenceCrc(data, 0, data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// The little-endian bytes of 16-bit words, as an EEPROM page travels in a data frame.
inline Bytes WordBytes(const std::vector<std::uint16_t>& words) {
    Bytes bytes;
    for (std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

}  // namespace vantrel::testing
