#pragma once
// The RS-232 operations the program relies on: an opener that turns a device path and its
// line settings into one object per open port. A negative count is an error code of the
// error-text table, whose texts the status window shows.

#include <cstdint>
#include <memory>
#include <utility>
#include <string>

#include "platform/result.h"

namespace vantrel {

// Error codes of the RS-232 layer.
enum Rs232Error : int {
    kUnknownSystemError = -1,
    kInvalidPortNumber = -2,
    kPortNotOpen = -3,
    kUnknownIoError = -4,
    kRs232Error = -5,
    kNoSerialPortFound = -6,
    kCannotOpenPort = -7,
    kRs232Timeout = -99,
};

// Bits of a LineStatus result; any of them makes it greater than 0.
inline constexpr int kComStatusOverrun = 0x0001;
inline constexpr int kComStatusParityError = 0x0002;
inline constexpr int kComStatusFramingError = 0x0004;
inline constexpr int kComStatusBreak = 0x0008;
inline constexpr int kComStatusDeviceGone = 0x0100;
inline constexpr int kComStatusPortNotOpen = 0x0200;

struct LineSettings {
    long baudRate = 9600;
    int parity = 0;  // 0 none, 1 odd, 2 even
    int dataBits = 8;
    int stopBits = 1;
    int inputQueueSize = 512;
    int outputQueueSize = 512;
};

// The system's object that becomes ready when a port has new input: a descriptor that polls
// readable (POSIX), or an event handle that is signalled (Win32, by an overlapped
// WaitCommEvent the port keeps armed).
struct InputSignal {
    enum class Kind {
        kNone,   // nothing to watch: the port's own WaitForInput keeps the time
        kNever,  // no input can come (no port, or a vanished one): only time and events
        kDescriptor,
        kEventHandle,
        kUntoldInput,  // input the caller has not been told of is there: no wait
    };
    Kind kind = Kind::kNone;
    std::intptr_t value = -1;
    // Queued output the port pushes out when the descriptor polls writable.
    bool outputPending = false;
};

// One open port. Once closed (or its object destroyed) the port is released; the calls
// then fail: false, kPortNotOpen, or kComStatusPortNotOpen.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Each of these is true when done.
    virtual bool Close() = 0;
    // The I/O time-out of Write, Read and ReadUntil.
    virtual bool SetTimeout(double seconds) = 0;
    // CTS gates the output.
    virtual bool SetHardwareFlowControl(bool on) = 0;
    // XON/XOFF both ways.
    virtual bool SetSoftwareFlowControl(bool on) = 0;
    virtual bool DiscardInput() = 0;
    virtual bool DiscardOutput() = 0;

    // Queues the bytes; returns the count queued or a negative code.
    virtual int Write(const std::uint8_t* bytes, int count) = 0;
    // Reads count bytes, waiting at most the port's I/O time-out; returns bytes read.
    virtual int Read(std::uint8_t* buffer, int count) = 0;
    // Reads at most count bytes, ending early after the terminator, which is consumed but
    // neither stored nor counted.
    virtual int ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) = 0;
    // Bytes received and not yet read, or a negative code.
    virtual int InputWaiting() = 0;
    // Bytes written and not yet on the line, or a negative code.
    virtual int OutputWaiting() = 0;
    // kComStatus bits; > 0: the port reports an error condition (line error, vanished
    // device, not open).
    virtual int LineStatus() = 0;

    // Blocks until input is there that the caller has not been told of, the port fails, or
    // maxSeconds have passed. The caller is told of the bytes waiting by InputWaiting, and
    // by a wait that ends for them: a loop that looks, then waits, misses no byte that came
    // in between, and does not spin on bytes it has seen. Loops wait through
    // EventPump::Wait, which comes here when no events may run.
    virtual void WaitForInput(double maxSeconds) = 0;
    // What an event loop watches to wake when input arrives, under the same rule; input
    // already there that the caller has not been told of gives kUntoldInput. Nothing on a
    // port that cannot signal.
    virtual InputSignal ArmInputSignal() { return {}; }
};

// A port that passes every call on to the port it owns; a wrapper overrides only the calls
// it watches.
class ForwardingPort : public SerialPort {
public:
    explicit ForwardingPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

    bool Close() override { return port_->Close(); }
    bool SetTimeout(double seconds) override { return port_->SetTimeout(seconds); }
    bool SetHardwareFlowControl(bool on) override { return port_->SetHardwareFlowControl(on); }
    bool SetSoftwareFlowControl(bool on) override { return port_->SetSoftwareFlowControl(on); }
    bool DiscardInput() override { return port_->DiscardInput(); }
    bool DiscardOutput() override { return port_->DiscardOutput(); }
    int Write(const std::uint8_t* bytes, int count) override { return port_->Write(bytes, count); }
    int Read(std::uint8_t* buffer, int count) override { return port_->Read(buffer, count); }
    int ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) override {
        return port_->ReadUntil(buffer, count, terminator);
    }
    int InputWaiting() override { return port_->InputWaiting(); }
    int OutputWaiting() override { return port_->OutputWaiting(); }
    int LineStatus() override { return port_->LineStatus(); }
    void WaitForInput(double maxSeconds) override { port_->WaitForInput(maxSeconds); }
    InputSignal ArmInputSignal() override { return port_->ArmInputSignal(); }

protected:
    SerialPort& Inner() { return *port_; }

private:
    std::unique_ptr<SerialPort> port_;
};

// An open port, or why it could not be opened: the Rs232Error in Failure::code, and the
// system's words where it gave some.
using OpenedPort = ResultOf<std::unique_ptr<SerialPort>>;

// A failed open with its RS-232 code.
inline Failure OpenFailure(int code, std::string reason = {}) {
    return Failure{std::move(reason), code};
}

class SerialPorts {
public:
    virtual ~SerialPorts() = default;

    virtual OpenedPort Open(const std::string& devicePath, const LineSettings& line) = 0;
    // What a wait on a port that is not open does: the time passes, nothing arrives.
    virtual void WaitWithoutPort(double maxSeconds) = 0;
    // What an event loop watches while no port is open; by default nothing, so that the
    // wait is WaitWithoutPort's.
    virtual InputSignal SignalWithoutPort() { return {}; }
};

// The back end of the system the program was built for.
std::unique_ptr<SerialPorts> MakeSystemSerialPorts();

}  // namespace vantrel
