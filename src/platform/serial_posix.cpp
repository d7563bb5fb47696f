#include "platform/serial_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/com_ports.h"

namespace vantrel {
namespace {

// While the driver takes no more bytes (line stopped by XOFF), POLLOUT stays silent or
// lies; the queue is then retried at this pace instead.
constexpr std::chrono::nanoseconds kStalledRetry = std::chrono::milliseconds(1);
constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

struct SpeedEntry {
    long bitRate;
    speed_t speed;
};

constexpr std::array kSpeeds{
    SpeedEntry{300, B300},       SpeedEntry{600, B600},       SpeedEntry{1200, B1200},
    SpeedEntry{2400, B2400},     SpeedEntry{4800, B4800},     SpeedEntry{9600, B9600},
    SpeedEntry{19200, B19200},   SpeedEntry{38400, B38400},   SpeedEntry{57600, B57600},
    SpeedEntry{115200, B115200}, SpeedEntry{230400, B230400},
};

struct TermiosLine {
    speed_t speed;
    tcflag_t characterSize;
    tcflag_t parityFlags;
    tcflag_t stopFlags;
};

std::optional<speed_t> SpeedFor(long bitRate) {
    for (const auto& entry : kSpeeds) {
        if (entry.bitRate == bitRate) return entry.speed;
    }
    return std::nullopt;
}

std::optional<tcflag_t> CharacterSizeFor(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

std::optional<tcflag_t> ParityFlagsFor(int parity) {
    switch (parity) {
        case 0:
            return tcflag_t{0};
        case 1:
            return tcflag_t{PARENB | PARODD};
        case 2:
            return tcflag_t{PARENB};
        default:
            return std::nullopt;
    }
}

std::optional<TermiosLine> LineSettingsFor(long bitRate, int parity, int dataBits, int stopBits) {
    const auto speed = SpeedFor(bitRate);
    const auto size = CharacterSizeFor(dataBits);
    const auto parityFlags = ParityFlagsFor(parity);
    if (!speed || !size || !parityFlags || (stopBits != 1 && stopBits != 2)) return std::nullopt;
    return TermiosLine{*speed, *size, *parityFlags, stopBits == 2 ? tcflag_t{CSTOPB} : 0};
}

void MakeRaw(termios& attributes, const TermiosLine& line) {
    attributes.c_iflag &= ~tcflag_t{IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                    IXON | IXOFF | IXANY | INPCK | IGNPAR};
    attributes.c_oflag &= ~tcflag_t{OPOST};
    attributes.c_lflag &= ~tcflag_t{ECHO | ECHONL | ICANON | ISIG | IEXTEN};
    attributes.c_cflag &= ~tcflag_t{CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS};
    attributes.c_cflag |= line.characterSize | line.parityFlags | line.stopFlags | CLOCAL | CREAD;
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    attributes.c_cc[VSTART] = kXon;
    attributes.c_cc[VSTOP] = kXoff;
    cfsetispeed(&attributes, line.speed);
    cfsetospeed(&attributes, line.speed);
}

int LastError() { return Rs232ErrorFromErrno(errno); }

// 0, or the error code of why fd cannot serve as a serial port with these settings.
int ConfigureLine(int fd, const TermiosLine& line) {
    termios attributes{};
    if (!isatty(fd) || tcgetattr(fd, &attributes) != 0) return LastError();
    MakeRaw(attributes, line);
    if (tcsetattr(fd, TCSANOW, &attributes) != 0) return LastError();
    tcflush(fd, TCIOFLUSH);
    return 0;
}

// Another program's lock on the device means the port is in use, as EBUSY does.
int TakeExclusiveUse(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? kCannotOpenPort : LastError();
    }
    return 0;
}

// TIOCEXCL outlives our descriptor while the other end keeps the terminal open, and would
// then refuse our own next open unless we are root: it is cleared before the close.
void ReleaseExclusiveUse(int fd) {
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
}

// A USB adapter holds what it received until its latency timer runs out (16 ms by default);
// with ASYNC_LOW_LATENCY common drivers (ftdi_sio among them) use 1 ms. Asked for on open
// where the driver takes TIOCSSERIAL; a driver that refuses (a pseudo-terminal, an adapter
// without the call) goes on as it is. Gives the flags to put back on close, if any changed.
constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);

std::optional<int> AskForLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return std::nullopt;
    if ((serial.flags & kLowLatency) != 0) return std::nullopt;
    const int before = serial.flags;
    serial.flags |= kLowLatency;
    if (ioctl(fd, TIOCSSERIAL, &serial) != 0) return std::nullopt;
    return before;
}

void RestoreLatency(int fd, std::optional<int> flags) {
    if (!flags) return;
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    serial.flags = (serial.flags & ~kLowLatency) | (*flags & kLowLatency);
    ioctl(fd, TIOCSSERIAL, &serial);
}

int ErrorBitsBetween(const LineErrorCounts& before, const LineErrorCounts& now) {
    int bits = 0;
    if (now.framing != before.framing) bits |= kComStatusFramingError;
    if (now.parity != before.parity) bits |= kComStatusParityError;
    if (now.overrun != before.overrun) bits |= kComStatusOverrun;
    if (now.breaks != before.breaks) bits |= kComStatusBreak;
    return bits;
}

bool ChangeTermios(int fd, tcflag_t termios::*field, tcflag_t flags, bool on) {
    termios attributes{};
    if (tcgetattr(fd, &attributes) != 0) return false;
    if (on) {
        attributes.*field |= flags;
    } else {
        attributes.*field &= ~flags;
    }
    return tcsetattr(fd, TCSANOW, &attributes) == 0;
}

timespec AsTimespec(std::chrono::nanoseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((span - seconds).count())};
}

bool HungUp(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

class PosixDevice final : public SerialDevice {
public:
    PosixDevice(int fd, LineErrorCounter lineErrors)
        : fd_(fd),
          lineErrors_(std::move(lineErrors)),
          lineErrorsSeen_(lineErrors_(fd)),
          latencyFlags_(AskForLowLatency(fd)) {}
    // A tty's close waits for its output to drain; on a stalled line that could take the
    // driver's closing wait (30 s), so nothing is left to drain.
    ~PosixDevice() override {
        RestoreLatency(fd_, latencyFlags_);
        tcflush(fd_, TCIOFLUSH);
        ReleaseExclusiveUse(fd_);
        close(fd_);
    }
    PosixDevice(const PosixDevice&) = delete;
    PosixDevice& operator=(const PosixDevice&) = delete;

    std::optional<std::size_t> Send(std::span<const std::uint8_t> queued) override;
    std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override;
    DeviceWake Await(bool input, bool output, std::chrono::nanoseconds bound) override;
    std::optional<DeviceQueues> Queues() override;
    int TakeLineErrors() override;
    bool SetHardwareFlowControl(bool on) override {
        return ChangeTermios(fd_, &termios::c_cflag, CRTSCTS, on);
    }
    // Clearing IXON also releases output held by an earlier XOFF (the line discipline does it).
    bool SetSoftwareFlowControl(bool on) override {
        return ChangeTermios(fd_, &termios::c_iflag, IXON | IXOFF, on);
    }
    bool DiscardInput() override { return tcflush(fd_, TCIFLUSH) == 0; }
    bool DiscardOutput() override { return tcflush(fd_, TCOFLUSH) == 0; }
    InputSignal Signal() override { return {InputSignal::Kind::kDescriptor, fd_}; }

private:
    int fd_;
    LineErrorCounter lineErrors_;
    std::optional<LineErrorCounts> lineErrorsSeen_;  // at the last check
    std::optional<int> latencyFlags_;  // the driver's flags before low latency, if set here
    // POLLOUT came, and the write after it took nothing: the line is stalled, and is
    // retried at a pace until it takes bytes again.
    bool writableReported_ = false;
    bool stalled_ = false;
};

std::optional<std::size_t> PosixDevice::Send(std::span<const std::uint8_t> queued) {
    std::size_t written = 0;
    while (written < queued.size()) {
        const ssize_t n = write(fd_, queued.data() + written, queued.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
            break;
        }
    }
    if (written > 0) {
        stalled_ = false;
    } else if (writableReported_ && !queued.empty()) {
        stalled_ = true;
    }
    writableReported_ = false;
    return written;
}

std::optional<std::size_t> PosixDevice::Receive(std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t n = read(fd_, into.data(), into.size());
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        // A tty reads 0 only once it is hung up.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return std::nullopt;
        return 0;
    }
}

DeviceWake PosixDevice::Await(bool input, bool output, std::chrono::nanoseconds bound) {
    if (output && stalled_) bound = std::min(bound, kStalledRetry);
    short events = input ? short{POLLIN} : short{0};
    if (output && !stalled_) events = static_cast<short>(events | POLLOUT);
    const timespec span = AsTimespec(bound);
    pollfd watch{fd_, events, 0};
    if (ppoll(&watch, 1, &span, nullptr) < 0 && errno != EINTR) return DeviceWake::kFailed;
    if (HungUp(watch.revents)) return DeviceWake::kGone;
    if ((watch.revents & POLLIN) != 0) return DeviceWake::kInput;
    if ((watch.revents & POLLOUT) != 0) writableReported_ = true;
    return DeviceWake::kOther;
}

std::optional<DeviceQueues> PosixDevice::Queues() {
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, 0) > 0 && HungUp(watch.revents)) return std::nullopt;
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) return std::nullopt;
    int inDriver = 0;
    if (ioctl(fd_, TIOCOUTQ, &inDriver) != 0) inDriver = 0;
    return DeviceQueues{static_cast<std::size_t>(std::max(waiting, 0)),
                        static_cast<std::size_t>(std::max(inDriver, 0))};
}

int PosixDevice::TakeLineErrors() {
    const auto now = lineErrors_(fd_);
    const auto before = std::exchange(lineErrorsSeen_, now);
    return now && before ? ErrorBitsBetween(*before, *now) : 0;
}

}  // namespace

std::optional<LineErrorCounts> DriverLineErrorCounts(int fd) {
    serial_icounter_struct counts{};
    if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
    return LineErrorCounts{counts.frame, counts.parity, long{counts.overrun} + counts.buf_overrun,
                           counts.brk};
}

SystemSerialPorts::OpenedDevice PosixSerialPorts::OpenDevice(const std::string& devicePath,
                                                             const LineSettings& line) {
    const auto termiosLine =
        LineSettingsFor(line.baudRate, line.parity, line.dataBits, line.stopBits);
    if (!termiosLine) return OpenFailure(kRs232Error);
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int systemError = errno;
        return OpenFailure(Rs232ErrorFromErrno(systemError), std::strerror(systemError));
    }
    // Locked before the line is configured, so that a port in use keeps its settings.
    int code = TakeExclusiveUse(fd);
    if (code == 0) code = ConfigureLine(fd, *termiosLine);
    if (code == 0 && ioctl(fd, TIOCEXCL) != 0) code = LastError();
    if (code < 0) {
        close(fd);  // drops our lock; TIOCEXCL was not taken, and may be another's
        return OpenFailure(code);
    }
    return std::make_unique<PosixDevice>(fd, lineErrors_);
}

std::unique_ptr<SerialPorts> MakeSystemSerialPorts() {
    return std::make_unique<PosixSerialPorts>();
}

}  // namespace vantrel
