#include "platform/serial_win32.h"

#include <windows.h>
// after windows.h
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/wide_text.h"

namespace vantrel {
namespace {

// Waits for input look at the driver's queue this often; while the line is stopped by
// XOFF the driver takes no more bytes, and the write is looked at as often.
constexpr DWORD kWaitSliceMilliseconds = 1;
constexpr UINT kTimerResolutionMilliseconds = 1;
// How long a discard or a close waits for a cancelled write to end.
constexpr DWORD kCancelWaitMilliseconds = 100;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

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

// Whole milliseconds, rounded up so that a wait of a fraction of one still waits.
DWORD MillisecondsOf(std::chrono::nanoseconds span) {
    const auto whole = std::chrono::ceil<std::chrono::milliseconds>(span);
    return static_cast<DWORD>(std::clamp<long long>(whole.count(), 0, 1000 * 1000));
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
// millisecond ends with what it sent, and the rest stays in the port's queue.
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

class Win32Device final : public SerialDevice {
public:
    // The waits' slices of a millisecond need the system timer at that resolution while a
    // port is open; it is 15.6 ms otherwise.
    Win32Device(HANDLE handle, HANDLE claim) : handle_(handle), claim_(claim) {
        ::timeBeginPeriod(kTimerResolutionMilliseconds);
    }
    ~Win32Device() override;
    Win32Device(const Win32Device&) = delete;
    Win32Device& operator=(const Win32Device&) = delete;

    std::optional<std::size_t> Send(std::span<const std::uint8_t> queued) override;
    std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override;
    DeviceWake Await(bool input, bool output, std::chrono::nanoseconds bound) override;
    std::optional<DeviceQueues> Queues() override;
    int TakeLineErrors() override { return ComStatusFromCommErrors(std::exchange(lineErrors_, 0)); }
    bool SetHardwareFlowControl(bool on) override {
        return ChangeDcb([on](DCB& dcb) { dcb.fOutxCtsFlow = on ? TRUE : FALSE; });
    }
    bool SetSoftwareFlowControl(bool on) override {
        return ChangeDcb([on](DCB& dcb) {
            dcb.fOutX = on ? TRUE : FALSE;
            dcb.fInX = on ? TRUE : FALSE;
        });
    }
    bool DiscardInput() override;
    bool DiscardOutput() override;
    // Wine does not deliver EV_RXCHAR on a pseudo-terminal, so no event is armed: the
    // port's own wait keeps the time.
    InputSignal Signal() override { return {}; }

private:
    template <class Change>
    bool ChangeDcb(Change change);
    std::optional<COMSTAT> ReadStatus();
    std::optional<std::size_t> CollectWrite();
    std::optional<std::size_t> StartWrite(std::span<const std::uint8_t> bytes);
    bool CancelWrite();
    std::size_t InFlight() const;
    std::optional<bool> InputThere();

    HANDLE handle_;
    HANDLE claim_;  // see ClaimPort
    std::unique_ptr<PendingWrite> write_ = std::make_unique<PendingWrite>();
    Overlapped read_;
    DWORD lineErrors_ = 0;  // CE_ bits not yet taken
};

// Nothing is left to drain into a stalled line. Wine's purge leaves a write that XOFF
// holds in flight; one that outlives the cancel keeps its buffer, which the system may
// still write into, for good.
Win32Device::~Win32Device() {
    ::PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!CancelWrite()) static_cast<void>(write_.release());
    ::CloseHandle(handle_);
    if (claim_ != nullptr) ::CloseHandle(claim_);
    ::timeEndPeriod(kTimerResolutionMilliseconds);
}

template <class Change>
bool Win32Device::ChangeDcb(Change change) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(handle_, &dcb) == 0) return false;
    change(dcb);
    return ::SetCommState(handle_, &dcb) != 0;
}

// The bytes in flight, still at the front of the port's queue; none once discarded.
std::size_t Win32Device::InFlight() const {
    return write_->pending && !write_->discarded ? write_->bytes.size() : 0;
}

// How many bytes of the port's queue the ended write sent; 0 while it goes on.
std::optional<std::size_t> Win32Device::CollectWrite() {
    PendingWrite& write = *write_;
    if (!write.pending) return 0;
    DWORD written = 0;
    if (::GetOverlappedResult(handle_, &write.request, &written, FALSE) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return 0;
        if (error != ERROR_OPERATION_ABORTED) return std::nullopt;
    }
    const std::size_t sent =
        write.discarded ? 0 : std::min<std::size_t>(written, write.bytes.size());
    write.bytes.clear();
    write.pending = false;
    write.discarded = false;
    return sent;
}

// What a write that ends at once sent; 0 while it goes on in the background.
std::optional<std::size_t> Win32Device::StartWrite(std::span<const std::uint8_t> bytes) {
    PendingWrite& write = *write_;
    write.bytes.assign(bytes.begin(), bytes.end());
    DWORD written = 0;
    if (::WriteFile(handle_, write.bytes.data(), static_cast<DWORD>(write.bytes.size()), &written,
                    write.Start()) != 0) {
        write.bytes.clear();
        return std::min<std::size_t>(written, bytes.size());
    }
    if (::GetLastError() != ERROR_IO_PENDING) return std::nullopt;
    write.pending = true;
    return 0;
}

// The bytes in flight are the front of queued: a new write starts once the last has ended.
std::optional<std::size_t> Win32Device::Send(std::span<const std::uint8_t> queued) {
    const auto sent = CollectWrite();
    if (!sent) return std::nullopt;
    if (write_->pending || *sent >= queued.size()) return sent;
    const auto started = StartWrite(queued.subspan(*sent));
    if (!started) return std::nullopt;
    return *sent + *started;
}

// A write that XOFF holds is cancelled; true when it has ended within a short wait.
bool Win32Device::CancelWrite() {
    PendingWrite& write = *write_;
    if (!write.pending) return true;
    ::CancelIoEx(handle_, &write.request);
    if (::WaitForSingleObject(write.done.Get(), kCancelWaitMilliseconds) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD ignored = 0;
    ::GetOverlappedResult(handle_, &write.request, &ignored, FALSE);
    write.bytes.clear();
    write.pending = false;
    write.discarded = false;
    return true;
}

// The driver's status: the queue lengths; line errors are kept for TakeLineErrors.
std::optional<COMSTAT> Win32Device::ReadStatus() {
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(handle_, &errors, &status) == 0) return std::nullopt;
    lineErrors_ |= errors;
    return status;
}

// A write in flight may be counted by the driver as well; the larger of the two keeps
// the queue from reading empty before the driver has taken every byte.
std::optional<DeviceQueues> Win32Device::Queues() {
    const auto status = ReadStatus();
    if (!status) return std::nullopt;
    const std::size_t inFlight = InFlight();
    const std::size_t inDriver = std::max<std::size_t>(status->cbOutQue, inFlight);
    return DeviceQueues{status->cbInQue, inDriver - inFlight};
}

// At most what the driver holds: Wine's read on a pseudo-terminal waits for input despite
// the COMMTIMEOUTS, so an empty queue is not read at all.
std::optional<std::size_t> Win32Device::Receive(std::span<std::uint8_t> into) {
    const auto status = ReadStatus();
    if (!status) return std::nullopt;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), status->cbInQue));
    if (wanted == 0) return 0;
    DWORD got = 0;
    if (::ReadFile(handle_, into.data(), wanted, &got, read_.Start()) == 0) {
        if (::GetLastError() != ERROR_IO_PENDING ||
            ::GetOverlappedResult(handle_, &read_.request, &got, TRUE) == 0) {
            return std::nullopt;
        }
    }
    return got;
}

std::optional<bool> Win32Device::InputThere() {
    const auto status = ReadStatus();
    if (!status) return std::nullopt;
    return status->cbInQue > 0;
}

// The driver's input queue is looked at every slice: Wine does not deliver EV_RXCHAR on a
// pseudo-terminal, and a WaitCommEvent left pending there stalls the reads that follow.
DeviceWake Win32Device::Await(bool input, bool output, std::chrono::nanoseconds bound) {
    if (input) {
        const auto there = InputThere();
        if (!there) return DeviceWake::kGone;
        if (*there) return DeviceWake::kInput;
    }
    const DWORD slice = std::min(MillisecondsOf(bound), kWaitSliceMilliseconds);
    if (output && write_->pending) {
        ::WaitForSingleObject(write_->done.Get(), slice);
    } else {
        ::Sleep(slice);
    }
    if (!input) return DeviceWake::kOther;
    const auto there = InputThere();
    if (!there) return DeviceWake::kGone;
    return *there ? DeviceWake::kInput : DeviceWake::kOther;
}

bool Win32Device::DiscardInput() {
    if (::PurgeComm(handle_, PURGE_RXCLEAR) == 0) return false;
    ReadStatus();
    return true;
}

bool Win32Device::DiscardOutput() {
    if (::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR) == 0) return false;
    if (!CancelWrite()) write_->discarded = true;
    return true;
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

SystemSerialPorts::OpenedDevice Win32SerialPorts::OpenDevice(const std::string& devicePath,
                                                             const LineSettings& line) {
    const std::wstring path = WideFromUtf8(devicePath);
    if (path.empty()) return OpenFailure(kNoSerialPortFound);
    // Claimed before the port is opened, so that a port in use keeps its settings.
    const HANDLE claim = ClaimPort(path);
    if (claim == nullptr) return OpenFailure(kCannotOpenPort);
    // No sharing: a port that another program holds is refused here.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD systemError = ::GetLastError();
        ::CloseHandle(claim);
        return OpenFailure(Rs232ErrorFromSystemError(systemError), SystemErrorText(systemError));
    }
    const DWORD queueSize = line.inputQueueSize > 0 ? static_cast<DWORD>(line.inputQueueSize) : 0;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !ConfigureLine(handle, line) ||
        !SetImmediateTimeouts(handle)) {
        const int code = ::GetLastError() == ERROR_SUCCESS ? kNoSerialPortFound : LastError();
        ::CloseHandle(handle);
        ::CloseHandle(claim);
        return OpenFailure(code);
    }
    if (queueSize > 0) {
        ::SetupComm(handle, queueSize, static_cast<DWORD>(std::max(line.outputQueueSize, 0)));
    }
    ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    return std::make_unique<Win32Device>(handle, claim);
}

std::unique_ptr<SerialPorts> MakeSystemSerialPorts() {
    return std::make_unique<Win32SerialPorts>();
}

}  // namespace vantrel
