#pragma once
// The program's one serial port, standing on the few calls each system gives for an open
// device (SerialDevice, in serial_posix.cpp and serial_win32.cpp). What is the same on
// every system lives here: the output queue, the I/O time-out, the reads, the line-error
// report and the waits.
//
// Output goes through a queue of the port's own, bounded by the output queue size given at
// open, which is pushed to the device whenever the port is called. So an XOFF that stalls
// the line shows as an output queue that does not drain.
//
// A device that vanishes (hang-up, adapter pulled) stays "gone" until the port is opened
// again: LineStatus reports kComStatusDeviceGone, InputWaiting and OutputWaiting give
// kUnknownIoError, reads return at once with what they have, writes give kUnknownIoError.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace vantrel {

// What ended a device's wait.
enum class DeviceWake {
    kInput,   // input is there to read
    kOther,   // the bound passed, or the device may take more output
    kFailed,  // the wait itself failed: the port's wait ends without input
    kGone,    // the device vanished
};

// What the driver holds: received and not read, written and not yet on the line.
struct DeviceQueues {
    std::size_t input = 0;
    std::size_t output = 0;
};

// The system calls on one open device. Only Await blocks. An empty result means that the
// device has gone; the port then asks it nothing more but to close.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;  // closes the device and releases its claim

    // Hands the driver what it takes of queued, the port's output queue: the bytes an
    // earlier call did not count come first, in the same order. Gives how many bytes from
    // the front are sent now; a device that writes in the background counts them once its
    // write has ended.
    virtual std::optional<std::size_t> Send(std::span<const std::uint8_t> queued) = 0;
    // What has arrived, up to into.size() bytes, without waiting.
    virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> into) = 0;
    // Blocks until there is input (when input), the device may take more output (when
    // output), or bound has passed.
    virtual DeviceWake Await(bool input, bool output, std::chrono::nanoseconds bound) = 0;
    // Output counts only what the driver holds beyond the bytes Send has not yet counted.
    virtual std::optional<DeviceQueues> Queues() = 0;
    // The kComStatus line-error bits (overrun, parity, framing, break) seen since the last
    // call, or since the open.
    virtual int TakeLineErrors() = 0;
    virtual bool SetHardwareFlowControl(bool on) = 0;
    virtual bool SetSoftwareFlowControl(bool on) = 0;
    virtual bool DiscardInput() = 0;
    // Also drops a write in the background; the next Send starts afresh.
    virtual bool DiscardOutput() = 0;
    // What an event loop watches for input that arrives after this call.
    virtual InputSignal Signal() = 0;
};

// The time the waits keep: the steady clock, or a test's.
class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WaitClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepUntil(TimePoint deadline) = 0;
};

WaitClock& SteadyWaitClock();

class SystemSerialPort final : public SerialPort {
public:
    SystemSerialPort(std::unique_ptr<SerialDevice> device, std::size_t outputLimit,
                     WaitClock& clock = SteadyWaitClock());

    bool Close() override;
    bool SetTimeout(double seconds) override;
    bool SetHardwareFlowControl(bool on) override;
    bool SetSoftwareFlowControl(bool on) override;
    bool DiscardInput() override;
    bool DiscardOutput() override;
    int Write(const std::uint8_t* bytes, int count) override;
    int Read(std::uint8_t* buffer, int count) override;
    int ReadUntil(std::uint8_t* buffer, int count, std::uint8_t terminator) override;
    int InputWaiting() override;
    int OutputWaiting() override;
    int LineStatus() override;
    void WaitForInput(double maxSeconds) override;
    InputSignal ArmInputSignal() override;

private:
    using TimePoint = WaitClock::TimePoint;
    enum class Awaited { kInput, kOutputSpace };

    bool IsOpen() const { return device_ != nullptr; }
    void Push();
    std::optional<DeviceQueues> ServicedQueues();
    std::size_t ReadAvailable(std::uint8_t* buffer, std::size_t count);
    std::size_t ReceiveNow(std::uint8_t* buffer, std::size_t count);
    void TakeInputAhead();
    bool TakeUntoldInput();
    std::size_t Room() const { return outputLimit_ - output_.size(); }
    bool Await(TimePoint deadline, Awaited awaited);
    std::chrono::nanoseconds TimeUntil(TimePoint deadline);

    std::unique_ptr<SerialDevice> device_;
    WaitClock& clock_;
    double timeoutSeconds_;
    std::size_t outputLimit_;
    // Written and not yet counted sent by the device.
    std::vector<std::uint8_t> output_;
    // Bytes taken from the device before a wait, so that its signal is ready only for
    // input that came later.
    std::deque<std::uint8_t> input_;
    // The bytes waiting that the caller has been told of, by InputWaiting or by a wait that
    // ended for them, less those read since. Input beyond them ends a wait at once: it may
    // have come between the caller's look and its wait.
    std::size_t inputTold_ = 0;
    bool gone_ = false;
};

// An opener over a system's devices.
class SystemSerialPorts : public SerialPorts {
public:
    // An empty path (a port number with no device) gives kInvalidPortNumber, line settings
    // the port does not offer kRs232Error.
    OpenedPort Open(const std::string& devicePath, const LineSettings& line) final;
    // Nothing to wait on: the time passes.
    void WaitWithoutPort(double maxSeconds) override;

protected:
    // The device at devicePath, not empty, with the line set up; or why not.
    using OpenedDevice = ResultOf<std::unique_ptr<SerialDevice>>;
    virtual OpenedDevice OpenDevice(const std::string& devicePath, const LineSettings& line) = 0;
};

// Bit rate, data bits, parity and stop bits every back end can set.
bool IsSupportedLine(const LineSettings& line);

}  // namespace vantrel
