#include "platform/serial_win32.h"

#include <windows.h>
// after windows.h
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial_io_loops.h"
#include "platform/wide_text.h"

namespace vantrel {
namespace {

using SteadyTime = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr std::size_t kDefaultQueueSize = 512;
constexpr double kLongestWaitSeconds = 24.0 * 3600.0;
// While the line is stopped by XOFF the driver takes no more bytes; the queue is then
// retried at this pace. Waits for input look at the queue as often.
constexpr DWORD kStalledRetryMilliseconds = 1;
constexpr DWORD kWaitSliceMilliseconds = 1;
constexpr UINT kTimerResolutionMilliseconds = 1;
// How long a flush or a close waits for a cancelled write to end.
constexpr DWORD kCancelWaitMilliseconds = 100;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr std::array kBitRates{300L,   600L,   1200L,  2400L,   4800L,  9600L,
                               19200L, 38400L, 57600L, 115200L, 230400L};

struct SystemErrorMapping {
    DWORD error;
    Rs232Error code;
};

constexpr std::array kSystemErrorMappings{
    SystemErrorMapping{ERROR_FILE_NOT_FOUND, kNoSerialPortFound},  // no such COM port
    SystemErrorMapping{ERROR_PATH_NOT_FOUND, kNoSerialPortFound},
    SystemErrorMapping{ERROR_INVALID_NAME, kNoSerialPortFound},
    SystemErrorMapping{ERROR_BAD_PATHNAME, kNoSerialPortFound},
    SystemErrorMapping{ERROR_DEV_NOT_EXIST, kNoSerialPortFound},
    SystemErrorMapping{ERROR_NOT_SUPPORTED, kNoSerialPortFound},  // there, but not a serial port
    SystemErrorMapping{ERROR_ACCESS_DENIED, kCannotOpenPort},     // in use by another program
    SystemErrorMapping{ERROR_SHARING_VIOLATION, kCannotOpenPort},
    SystemErrorMapping{ERROR_BUSY, kCannotOpenPort},
    SystemErrorMapping{ERROR_INVALID_PARAMETER, kRs232Error},  // the driver refused the settings
    SystemErrorMapping{ERROR_GEN_FAILURE, kUnknownIoError},
    SystemErrorMapping{ERROR_DEVICE_NOT_CONNECTED, kUnknownIoError},
    SystemErrorMapping{ERROR_SEM_TIMEOUT, kRs232Timeout},
};

int LastError() { return Rs232ErrorFromSystemError(::GetLastError()); }

SteadyTime::time_point DeadlineAfter(double seconds) {
    // Also keeps NaN and huge values from overflowing the clock's integer ticks.
    const double bounded = seconds > 0.0 ? std::min(seconds, kLongestWaitSeconds) : 0.0;
    const auto span = std::chrono::duration<double>(bounded);
    return SteadyTime::now() + std::chrono::duration_cast<SteadyTime::duration>(span);
}

// Whole milliseconds, rounded up so that a wait of a fraction of one still waits.
DWORD MillisecondsUntil(SteadyTime::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyTime::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 1000 * 1000));
}

class Event {
public:
    Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A read or a write, each with its own OVERLAPPED and event.
struct Overlapped {
    Event done;
    OVERLAPPED request{};
    bool pending = false;

    OVERLAPPED* Start() {
        request = OVERLAPPED{};
        request.hEvent = done.Get();
        return &request;
    }
};

// The write in flight and its bytes, which stay the system's until it completes.
struct PendingWrite : Overlapped {
    std::vector<std::uint8_t> bytes;
    bool discarded = false;  // flushed while in flight: what it leaves is dropped
};

struct Win32PortState {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE claim = nullptr;  // see ClaimPort
    double timeoutSeconds = kDefaultTimeoutSeconds;
    std::size_t outputLimit = kDefaultQueueSize;
    std::vector<std::uint8_t> output;  // not yet given to the driver
    std::unique_ptr<PendingWrite> write = std::make_unique<PendingWrite>();
    Overlapped read;
    DWORD lineErrors = 0;  // CE_ bits seen since the last GetComStat
    bool gone = false;
};

// Any failure of the device itself (as opposed to a refused argument) means it is gone.
void MarkGone(Win32PortState& port) { port.gone = true; }

std::size_t InFlight(const Win32PortState& port) {
    return port.write->pending && !port.write->discarded ? port.write->bytes.size() : 0;
}

std::size_t QueuedBytes(const Win32PortState& port) { return port.output.size() + InFlight(port); }

// Puts back in front of the queue what a write did not send.
void Requeue(Win32PortState& port, DWORD written) {
    PendingWrite& write = *port.write;
    const auto sent = std::min<std::size_t>(written, write.bytes.size());
    if (!write.discarded) {
        port.output.insert(port.output.begin(),
                           write.bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                           write.bytes.end());
    }
    write.bytes.clear();
    write.discarded = false;
    write.pending = false;
}

// Collects the pending write if it finished, and starts the next with what is queued.
void Push(Win32PortState& port) {
    if (port.gone) return;
    PendingWrite& write = *port.write;
    if (write.pending) {
        DWORD written = 0;
        if (::GetOverlappedResult(port.handle, &write.request, &written, FALSE) == 0) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_IO_INCOMPLETE) return;
            if (error != ERROR_OPERATION_ABORTED) MarkGone(port);
        }
        Requeue(port, written);
    }
    if (port.output.empty() || port.gone) return;
    write.bytes.swap(port.output);
    port.output.clear();
    DWORD written = 0;
    if (::WriteFile(port.handle, write.bytes.data(), static_cast<DWORD>(write.bytes.size()),
                    &written, write.Start()) != 0) {
        Requeue(port, written);
        return;
    }
    if (::GetLastError() == ERROR_IO_PENDING) {
        write.pending = true;
    } else {
        Requeue(port, 0);
        MarkGone(port);
    }
}

// A write that XOFF holds is cancelled; true when it has ended within a short wait.
bool CancelWrite(Win32PortState& port) {
    PendingWrite& write = *port.write;
    if (!write.pending) return true;
    ::CancelIoEx(port.handle, &write.request);
    if (::WaitForSingleObject(write.done.Get(), kCancelWaitMilliseconds) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD ignored = 0;
    ::GetOverlappedResult(port.handle, &write.request, &ignored, FALSE);
    write.bytes.clear();
    write.pending = false;
    write.discarded = false;
    return true;
}

// The driver's status: input and output lengths; line errors are kept for GetComStat.
bool ReadStatus(Win32PortState& port, COMSTAT& status) {
    DWORD errors = 0;
    if (::ClearCommError(port.handle, &errors, &status) == 0) {
        MarkGone(port);
        return false;
    }
    port.lineErrors |= errors;
    return true;
}

void Service(Win32PortState& port) {
    Push(port);
    COMSTAT status{};
    if (!port.gone) ReadStatus(port, status);
}

// Reads what is there without waiting (the COMMTIMEOUTS make a read return at once).
std::size_t ReadAvailable(Win32PortState& port, std::uint8_t* buffer, std::size_t count) {
    if (count == 0 || port.gone) return 0;
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    if (::ReadFile(port.handle, buffer, wanted, &got, port.read.Start()) == 0) {
        if (::GetLastError() != ERROR_IO_PENDING ||
            ::GetOverlappedResult(port.handle, &port.read.request, &got, TRUE) == 0) {
            MarkGone(port);
            return 0;
        }
    }
    return got;
}

int InputLength(Win32PortState& port) {
    COMSTAT status{};
    return ReadStatus(port, status) ? static_cast<int>(status.cbInQue) : -1;
}

// Blocks until a character arrives, the device is gone or the deadline passes, pushing
// the queue all the while. The driver's input queue is looked at every slice: Wine does
// not deliver EV_RXCHAR on a pseudo-terminal, and a WaitCommEvent left pending there
// stalls the reads that follow, so the wait is the same on every system.
bool AwaitInput(Win32PortState& port, SteadyTime::time_point deadline) {
    for (;;) {
        Push(port);
        if (port.gone) return false;
        const int waiting = InputLength(port);
        if (waiting != 0) return waiting > 0;
        ::Sleep(std::min(MillisecondsUntil(deadline), kWaitSliceMilliseconds));
        if (SteadyTime::now() >= deadline) return InputLength(port) > 0;
    }
}

// Blocks until the queue has room for one more byte, the device is gone or the deadline
// passes.
bool AwaitOutputSpace(Win32PortState& port, SteadyTime::time_point deadline) {
    for (;;) {
        Push(port);
        if (port.gone) return false;
        if (QueuedBytes(port) < port.outputLimit) return true;
        if (SteadyTime::now() >= deadline) return false;
        ::WaitForSingleObject(port.write->done.Get(),
                              std::min(MillisecondsUntil(deadline), kStalledRetryMilliseconds));
    }
}

bool ConfigureLine(HANDLE handle, const LineSettings& line) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(handle, &dcb) == 0) return false;
    dcb.BaudRate = static_cast<DWORD>(line.baudRate);
    dcb.ByteSize = static_cast<BYTE>(line.dataBits);
    dcb.Parity = line.parity == 1 ? ODDPARITY : line.parity == 2 ? EVENPARITY : NOPARITY;
    dcb.StopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != 0 ? TRUE : FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonChar = kXon;
    dcb.XoffChar = kXoff;
    return ::SetCommState(handle, &dcb) != 0;
}

// Reads return at once with what is waiting; a write that the line cannot take within a
// millisecond ends with what it sent, and the rest goes back into our queue.
bool SetImmediateTimeouts(HANDLE handle) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return ::SetCommTimeouts(handle, &timeouts) != 0;
}

// Windows' own drivers give a COM port to one program at a time, but an emulated port
// (Wine's, on a terminal) may not: a named mutex per port keeps two of our programs off
// the same one there too. Null when another process holds it.
HANDLE ClaimPort(const std::wstring& path) {
    std::wstring name = L"Local\\vantrel-port-" + path;
    std::replace(name.begin() + 6, name.end(), L'\\', L'_');
    const HANDLE claim = ::CreateMutexW(nullptr, TRUE, name.c_str());
    if (claim != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(claim);
        return nullptr;
    }
    return claim;
}

bool ValidLine(const LineSettings& line) {
    return std::find(kBitRates.begin(), kBitRates.end(), line.baudRate) != kBitRates.end() &&
           line.dataBits >= 5 && line.dataBits <= 8 && line.parity >= 0 && line.parity <= 2 &&
           (line.stopBits == 1 || line.stopBits == 2);
}

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort(HANDLE handle, HANDLE claim, std::size_t outputLimit) {
        state_.handle = handle;
        state_.claim = claim;
        state_.outputLimit = outputLimit;
    }
    ~Win32SerialPort() override { CloseCom(); }
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    int CloseCom() override;
    int SetComTime(double seconds) override;
    int SetCTSMode(int mode) override;
    int SetXMode(int mode) override;
    int FlushInQ() override;
    int FlushOutQ() override;
    int ComWrt(const std::uint8_t* bytes, int count) override;
    int ComRd(std::uint8_t* buffer, int count) override;
    int ComRdTerm(std::uint8_t* buffer, int count, int terminationByte) override;
    int GetInQLen() override;
    int GetOutQLen() override;
    int GetComStat() override;
    void WaitForInput(double maxSeconds) override;

private:
    Win32PortState* Find() { return state_.handle != INVALID_HANDLE_VALUE ? &state_ : nullptr; }
    int ChangeDcb(void (*change)(DCB&, bool), bool on);

    Win32PortState state_;
};

int Win32SerialPort::CloseCom() {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    // Nothing is left to drain into a stalled line. Wine's purge leaves a write that XOFF
    // holds in flight; one that outlives the cancel keeps its buffer, which the system may
    // still write into, for good.
    ::PurgeComm(state->handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!CancelWrite(*state)) static_cast<void>(state->write.release());
    ::CloseHandle(state->handle);
    state->handle = INVALID_HANDLE_VALUE;
    if (state->claim != nullptr) ::CloseHandle(std::exchange(state->claim, nullptr));
    state->output.clear();
    state->write = std::make_unique<PendingWrite>();
    ::timeEndPeriod(kTimerResolutionMilliseconds);
    state->gone = false;
    state->lineErrors = 0;
    return 0;
}

int Win32SerialPort::SetComTime(double seconds) {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (!std::isfinite(seconds) || seconds < 0.0) return kRs232Error;
    state->timeoutSeconds = seconds;
    return 0;
}

int Win32SerialPort::ChangeDcb(void (*change)(DCB&, bool), bool on) {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(state->handle, &dcb) == 0) return LastError();
    change(dcb, on);
    return ::SetCommState(state->handle, &dcb) != 0 ? 0 : LastError();
}

int Win32SerialPort::SetCTSMode(int mode) {
    return ChangeDcb([](DCB& dcb, bool on) { dcb.fOutxCtsFlow = on ? TRUE : FALSE; }, mode != 0);
}

int Win32SerialPort::SetXMode(int mode) {
    return ChangeDcb(
        [](DCB& dcb, bool on) {
            dcb.fOutX = on ? TRUE : FALSE;
            dcb.fInX = on ? TRUE : FALSE;
        },
        mode != 0);
}

int Win32SerialPort::FlushInQ() {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (::PurgeComm(state->handle, PURGE_RXCLEAR) == 0) return LastError();
    COMSTAT status{};
    ReadStatus(*state, status);
    state->lineErrors = 0;
    return 0;
}

int Win32SerialPort::FlushOutQ() {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    state->output.clear();
    if (::PurgeComm(state->handle, PURGE_TXABORT | PURGE_TXCLEAR) == 0) return LastError();
    if (!CancelWrite(*state)) state->write->discarded = true;
    return 0;
}

int Win32SerialPort::ComWrt(const std::uint8_t* bytes, int count) {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (count < 0 || (count > 0 && bytes == nullptr)) return kRs232Error;
    Push(*state);
    if (state->gone) return kUnknownIoError;
    const auto wanted = static_cast<std::size_t>(count);
    const auto deadline = DeadlineAfter(state->timeoutSeconds);
    const std::size_t taken = QueueUpTo(
        bytes, wanted, state->output,
        [state] {
            Push(*state);
            const std::size_t queued = QueuedBytes(*state);
            return state->outputLimit > queued ? state->outputLimit - queued : 0;
        },
        [state, deadline] { return AwaitOutputSpace(*state, deadline); });
    Push(*state);
    return state->gone ? kUnknownIoError : static_cast<int>(taken);
}

int Win32SerialPort::ComRd(std::uint8_t* buffer, int count) {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (count < 0 || (count > 0 && buffer == nullptr)) return kRs232Error;
    const auto deadline = DeadlineAfter(state->timeoutSeconds);
    return ReadUpTo(
        buffer, static_cast<std::size_t>(count),
        [state](std::uint8_t* into, std::size_t most) { return ReadAvailable(*state, into, most); },
        [state, deadline] { return AwaitInput(*state, deadline); });
}

int Win32SerialPort::ComRdTerm(std::uint8_t* buffer, int count, int terminationByte) {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (count < 0 || (count > 0 && buffer == nullptr)) return kRs232Error;
    const auto deadline = DeadlineAfter(state->timeoutSeconds);
    return ReadToTerminator(
        buffer, static_cast<std::size_t>(count), terminationByte,
        [state](std::uint8_t* into, std::size_t most) { return ReadAvailable(*state, into, most); },
        [state, deadline] { return AwaitInput(*state, deadline); });
}

int Win32SerialPort::GetInQLen() {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    Push(*state);
    if (state->gone) return kUnknownIoError;
    const int waiting = InputLength(*state);
    return state->gone ? kUnknownIoError : waiting;
}

// A write in flight may be counted by the driver as well; the larger of the two keeps
// the queue from reading empty before the driver has taken every byte.
int Win32SerialPort::GetOutQLen() {
    Win32PortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    Push(*state);
    COMSTAT status{};
    if (state->gone || !ReadStatus(*state, status)) return kUnknownIoError;
    const std::size_t inDriver = std::max<std::size_t>(status.cbOutQue, InFlight(*state));
    return static_cast<int>(state->output.size() + inDriver);
}

int Win32SerialPort::GetComStat() {
    Win32PortState* state = Find();
    if (state == nullptr) return kComStatusPortNotOpen;
    Service(*state);
    if (state->gone) return kComStatusDeviceGone;
    return ComStatusFromCommErrors(std::exchange(state->lineErrors, 0));
}

// As on POSIX: with bytes already waiting, or no port to wait on, the time passes in a
// plain pause so that the caller's polling loop does not spin.
void Win32SerialPort::WaitForInput(double maxSeconds) {
    Win32PortState* state = Find();
    const auto deadline = DeadlineAfter(maxSeconds);
    if (state != nullptr && !state->gone) {
        Push(*state);
        if (!state->gone && InputLength(*state) == 0) {
            AwaitInput(*state, deadline);
            return;
        }
    }
    std::this_thread::sleep_until(deadline);
}

}  // namespace

int ComStatusFromCommErrors(unsigned long errors) {
    int bits = 0;
    if ((errors & (CE_OVERRUN | CE_RXOVER)) != 0) bits |= kComStatusOverrun;
    if ((errors & CE_RXPARITY) != 0) bits |= kComStatusParityError;
    if ((errors & CE_FRAME) != 0) bits |= kComStatusFramingError;
    if ((errors & CE_BREAK) != 0) bits |= kComStatusBreak;
    return bits;
}

int Rs232ErrorFromSystemError(unsigned long error) {
    for (const auto& mapping : kSystemErrorMappings) {
        if (mapping.error == error) return mapping.code;
    }
    return kUnknownSystemError;
}

std::unique_ptr<SerialPort> Win32SerialPorts::OpenComConfig(const std::string& devicePath,
                                                            const LineSettings& line, int& error) {
    error = 0;
    if (devicePath.empty()) {
        error = kInvalidPortNumber;
        return nullptr;
    }
    if (!ValidLine(line)) {
        error = kRs232Error;
        return nullptr;
    }
    const std::wstring path = WideFromUtf8(devicePath);
    if (path.empty()) {
        error = kNoSerialPortFound;
        return nullptr;
    }
    // Claimed before the port is opened, so that a port in use keeps its settings.
    const HANDLE claim = ClaimPort(path);
    if (claim == nullptr) {
        error = kCannotOpenPort;
        return nullptr;
    }
    // No sharing: a port that another program holds is refused here.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        ::CloseHandle(claim);
        return nullptr;
    }
    const DWORD queueSize = line.inputQueueSize > 0 ? static_cast<DWORD>(line.inputQueueSize) : 0;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !ConfigureLine(handle, line) ||
        !SetImmediateTimeouts(handle)) {
        error = ::GetLastError() == ERROR_SUCCESS ? kNoSerialPortFound : LastError();
        ::CloseHandle(handle);
        ::CloseHandle(claim);
        return nullptr;
    }
    if (queueSize > 0) {
        ::SetupComm(handle, queueSize, static_cast<DWORD>(std::max(line.outputQueueSize, 0)));
    }
    ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    const std::size_t outputLimit = line.outputQueueSize > 0
                                        ? static_cast<std::size_t>(line.outputQueueSize)
                                        : kDefaultQueueSize;
    // The waits' slices of a millisecond need the system timer at that resolution while a
    // port is open; it is 15.6 ms otherwise.
    ::timeBeginPeriod(kTimerResolutionMilliseconds);
    return std::make_unique<Win32SerialPort>(handle, claim, outputLimit);
}

void Win32SerialPorts::WaitWithoutPort(double maxSeconds) {
    std::this_thread::sleep_until(DeadlineAfter(maxSeconds));
}

std::unique_ptr<SerialPorts> MakeSystemSerialPorts() {
    return std::make_unique<Win32SerialPorts>();
}

}  // namespace vantrel
