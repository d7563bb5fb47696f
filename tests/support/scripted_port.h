#pragma once
// ScriptedPort: an in-memory serial line with its opener, whose far end (the sensor, or its
// boot loader) answers from a script, on the time of a ManualClock. A port opened on it is
// known by its COM number: /dev/ttyS<n-1> and .../COM<n> are COM n (see ComPortDevicePath).
//
// Time. The clock moves only when a test advances it or when the port waits:
//   - WaitForInput waits for the next byte to arrive, at most maxSeconds (also for a port
//     that is not open, so that a polling loop always makes progress); a wait without any
//     port (WaitWithoutPort) lets the whole time pass;
//   - ComRd / ComRdTerm, when short of bytes, wait for them up to the I/O time-out
//     (SetComTime; 2.0 s until set).
// So a 3-s time-out costs a pass or two, not three seconds.
//
// Input. One line with one peer, served to whichever port is open. Bytes are scheduled to
// arrive at clock times:
//   - ArriveAt / ArriveAfter: at an absolute time, or after a delay from now;
//   - QueueReply: the next ComWrt schedules these pieces, each delay counted from the write
//     (a reply split into pieces with their own delays models a frame arriving in parts);
//   - peer: a callback that sees every write and may schedule anything (for a simulated
//     device that answers many requests); it runs after the queued reply, if any.
// Arrived bytes wait in the input queue until read or flushed; bytes arriving while no port
// is open are lost, and closing a port discards its input.
//
// Faults. FailOpen(port, code) makes the open of that COM number give the code; GetComStat
// gives the values of comStatSequence in turn, then comStat; inQueueError, when non-zero, is
// what GetInQLen gives.
//
// Record. `writes` holds the bytes of every ComWrt that reached the peer; `calls` one line
// per operation ("OpenComConfig 3 115200", "CloseCom 1", "SetComTime 3 2", "FlushInQ 3",
// "ComWrt 3 8", "ComRd 3 8", ...), each with the COM number of the port it went to, for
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
    std::function<int()> outQueueLength;  // GetOutQLen; 0 when unset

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
    std::unique_ptr<SerialPort> OpenComConfig(const std::string& devicePath,
                                              const LineSettings& line, int& error) override;
    void WaitWithoutPort(double maxSeconds) override {
        Deliver();
        clock_.now += std::max(maxSeconds, 0.0);
        Deliver();
    }

    // ---- one open port, by its COM number ----
    virtual int OpenComConfig(int port, long rate, int parity, int dataBits, int stopBits,
                              int inputQueueSize, int outputQueueSize) {
        Log("OpenComConfig", port,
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
    virtual int CloseCom(int port) {
        Log("CloseCom", port);
        Deliver();
        if (openPorts.erase(port) > 0) input_.clear();
        return 0;
    }
    virtual int SetComTime(int port, double seconds) {
        Log("SetComTime", port, Number(seconds));
        ioTimeout = seconds;
        return IsOpen(port) ? 0 : kPortNotOpen;
    }
    virtual int SetCTSMode(int port, int mode) {
        Log("SetCTSMode", port, std::to_string(mode));
        ctsMode = mode;
        return IsOpen(port) ? 0 : kPortNotOpen;
    }
    virtual int SetXMode(int port, int mode) {
        Log("SetXMode", port, std::to_string(mode));
        xMode = mode;
        return IsOpen(port) ? 0 : kPortNotOpen;
    }
    virtual int FlushInQ(int port) {
        Log("FlushInQ", port);
        if (!IsOpen(port)) return kPortNotOpen;
        Deliver();
        input_.clear();
        return 0;
    }
    virtual int FlushOutQ(int port) {
        Log("FlushOutQ", port);
        return IsOpen(port) ? 0 : kPortNotOpen;
    }
    virtual int ComWrt(int port, const std::uint8_t* bytes, int count) {
        Log("ComWrt", port, std::to_string(count));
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
    virtual int ComRd(int port, std::uint8_t* buffer, int count) {
        Log("ComRd", port, std::to_string(count));
        if (!IsOpen(port)) return kPortNotOpen;
        const auto wanted = static_cast<std::size_t>(std::max(count, 0));
        WaitUntil([&] { return input_.size() >= wanted; });
        return Take(buffer, std::min(wanted, input_.size()));
    }
    virtual int ComRdTerm(int port, std::uint8_t* buffer, int count, int terminationByte) {
        Log("ComRdTerm", port, std::to_string(count));
        if (!IsOpen(port)) return kPortNotOpen;
        const auto wanted = static_cast<std::size_t>(std::max(count, 0));
        auto available = [&] {
            auto end =
                input_.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, input_.size()));
            auto term = std::find(input_.begin(), end, static_cast<std::uint8_t>(terminationByte));
            return term == end ? static_cast<std::size_t>(end - input_.begin())
                               : static_cast<std::size_t>(term - input_.begin()) + 1;
        };
        WaitUntil([&] {
            const std::size_t ready = available();
            return ready == wanted ||
                   (ready > 0 && input_[ready - 1] == static_cast<std::uint8_t>(terminationByte));
        });
        // As on the real port, the termination byte is consumed but neither stored nor counted.
        const std::size_t ready = available();
        const bool terminated =
            ready > 0 && input_[ready - 1] == static_cast<std::uint8_t>(terminationByte);
        const int taken = Take(buffer, terminated ? ready - 1 : ready);
        if (terminated) input_.pop_front();
        return taken;
    }
    virtual int GetInQLen(int port) {
        if (!IsOpen(port)) return kPortNotOpen;
        if (inQueueError != 0) return inQueueError;
        Deliver();
        return static_cast<int>(input_.size());
    }
    virtual int GetOutQLen(int port) {
        if (!IsOpen(port)) return kPortNotOpen;
        return outQueueLength ? outQueueLength() : 0;
    }
    virtual int GetComStat(int port) {
        Log("GetComStat", port);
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
    ~Opened() override { CloseCom(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    int CloseCom() override {
        if (closed_) return kPortNotOpen;
        closed_ = true;
        return line_.CloseCom(port_);
    }
    int SetComTime(double seconds) override { return line_.SetComTime(Port(), seconds); }
    int SetCTSMode(int mode) override { return line_.SetCTSMode(Port(), mode); }
    int SetXMode(int mode) override { return line_.SetXMode(Port(), mode); }
    int FlushInQ() override { return line_.FlushInQ(Port()); }
    int FlushOutQ() override { return line_.FlushOutQ(Port()); }
    int ComWrt(const std::uint8_t* bytes, int count) override {
        return line_.ComWrt(Port(), bytes, count);
    }
    int ComRd(std::uint8_t* buffer, int count) override {
        return line_.ComRd(Port(), buffer, count);
    }
    int ComRdTerm(std::uint8_t* buffer, int count, int terminationByte) override {
        return line_.ComRdTerm(Port(), buffer, count, terminationByte);
    }
    int GetInQLen() override { return line_.GetInQLen(Port()); }
    int GetOutQLen() override { return line_.GetOutQLen(Port()); }
    int GetComStat() override { return line_.GetComStat(Port()); }
    void WaitForInput(double maxSeconds) override { line_.WaitForInput(Port(), maxSeconds); }

private:
    // A closed port is asked under a number that is never open.
    int Port() const { return closed_ ? -1 : port_; }

    ScriptedPort& line_;
    int port_;
    bool closed_ = false;
};

inline std::unique_ptr<SerialPort> ScriptedPort::OpenComConfig(const std::string& devicePath,
                                                               const LineSettings& line,
                                                               int& error) {
    if (devicePath.empty()) {
        error = kInvalidPortNumber;
        return nullptr;
    }
    const int port = ComNumberOf(devicePath);
    error = OpenComConfig(port, line.baudRate, line.parity, line.dataBits, line.stopBits,
                          line.inputQueueSize, line.outputQueueSize);
    if (error != 0) return nullptr;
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
