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
#include <cmath>
#include <deque>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com_ports.h"
#include "platform/serial_io_loops.h"

namespace vantrel {
namespace {

using SteadyTime = std::chrono::steady_clock;

struct PosixPortState {
    int fd = -1;
    double timeoutSeconds = 0.0;
    std::size_t outputLimit = 0;
    std::vector<std::uint8_t> output;
    // Bytes taken from the driver before a wait, so that the descriptor polls readable only
    // for input that came later.
    std::deque<std::uint8_t> input;
    bool gone = false;
    std::optional<LineErrorCounts> lineErrorsSeen;  // at the last check
};

constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr std::size_t kDefaultQueueSize = 512;
constexpr double kLongestWaitSeconds = 24.0 * 3600.0;
// Input taken ahead of the reader stops here; a wait then finds the descriptor readable and
// returns at once, as it should with that much unread.
constexpr std::size_t kInputTakenAheadLimit = 65536;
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

int ErrorBitsBetween(const LineErrorCounts& before, const LineErrorCounts& now) {
    int bits = 0;
    if (now.framing != before.framing) bits |= kComStatusFramingError;
    if (now.parity != before.parity) bits |= kComStatusParityError;
    if (now.overrun != before.overrun) bits |= kComStatusOverrun;
    if (now.breaks != before.breaks) bits |= kComStatusBreak;
    return bits;
}

int ChangeTermios(PosixPortState* state, tcflag_t termios::*field, tcflag_t flags, bool on) {
    if (state == nullptr) return kPortNotOpen;
    termios attributes{};
    if (tcgetattr(state->fd, &attributes) != 0) return LastError();
    if (on) {
        attributes.*field |= flags;
    } else {
        attributes.*field &= ~flags;
    }
    if (tcsetattr(state->fd, TCSANOW, &attributes) != 0) return LastError();
    return 0;
}

SteadyTime::time_point DeadlineAfter(double seconds) {
    // Also keeps NaN and huge values from overflowing the clock's integer ticks.
    const double bounded = seconds > 0.0 ? std::min(seconds, kLongestWaitSeconds) : 0.0;
    const auto span = std::chrono::duration<double>(bounded);
    return SteadyTime::now() + std::chrono::duration_cast<SteadyTime::duration>(span);
}

// Not rounded to milliseconds: the download waits a fraction of one for an answer's end.
std::chrono::nanoseconds TimeUntil(SteadyTime::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - SteadyTime::now());
    return std::clamp(left, std::chrono::nanoseconds::zero(),
                      std::chrono::nanoseconds(std::chrono::seconds(1000)));
}

timespec AsTimespec(std::chrono::nanoseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((span - seconds).count())};
}

// Writes what the driver takes now; returns the count written.
std::size_t Push(PosixPortState& port) {
    std::size_t written = 0;
    while (written < port.output.size() && !port.gone) {
        const ssize_t n =
            write(port.fd, port.output.data() + written, port.output.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) port.gone = true;
            break;
        }
    }
    port.output.erase(port.output.begin(),
                      port.output.begin() + static_cast<std::ptrdiff_t>(written));
    return written;
}

void NoteHangUp(PosixPortState& port) {
    pollfd watch{port.fd, POLLIN, 0};
    if (poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        port.gone = true;
    }
}

// Pushes the queue and checks for a hang-up: what every call starts with.
void Service(PosixPortState& port) {
    Push(port);
    if (!port.gone) NoteHangUp(port);
}

// Reads from the driver what is there without waiting; a hang-up or EIO marks the device gone.
std::size_t ReadDriver(PosixPortState& port, std::uint8_t* buffer, std::size_t count) {
    if (count == 0) return 0;
    for (;;) {
        const ssize_t n = read(port.fd, buffer, count);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        // A tty reads 0 only once it is hung up.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) port.gone = true;
        return 0;
    }
}

// Reads what is there without waiting: the bytes taken ahead first, then the driver's.
std::size_t ReadAvailable(PosixPortState& port, std::uint8_t* buffer, std::size_t count) {
    const std::size_t early = std::min(count, port.input.size());
    std::copy_n(port.input.begin(), early, buffer);
    port.input.erase(port.input.begin(), port.input.begin() + static_cast<std::ptrdiff_t>(early));
    return early + ReadDriver(port, buffer + early, count - early);
}

// Takes what the driver holds into the port's own queue, so that a wait on the descriptor
// ends only for input that arrives later.
void TakeInputAhead(PosixPortState& port) {
    std::array<std::uint8_t, 512> chunk{};
    while (!port.gone && port.input.size() < kInputTakenAheadLimit) {
        const std::size_t n = ReadDriver(port, chunk.data(), chunk.size());
        if (n == 0) return;
        port.input.insert(port.input.end(), chunk.begin(),
                          chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

enum class Awaited { kInput, kOutputSpace };

bool Satisfied(const PosixPortState& port, Awaited awaited, std::size_t wantedSpace) {
    return awaited == Awaited::kOutputSpace && port.outputLimit - port.output.size() >= wantedSpace;
}

// Blocks until input is waiting (kInput), the queue has wantedSpace free (kOutputSpace),
// the device is gone or the deadline passes, pushing the queue all the while.
// True when the awaited condition holds.
bool Await(PosixPortState& port, SteadyTime::time_point deadline, Awaited awaited,
           std::size_t wantedSpace = 0) {
    bool stalled = false;
    for (;;) {
        Push(port);
        if (port.gone) return false;
        if (Satisfied(port, awaited, wantedSpace)) return true;
        const bool pending = !port.output.empty();
        auto wait = TimeUntil(deadline);
        if (pending && stalled) wait = std::min(wait, kStalledRetry);
        const timespec waitSpan = AsTimespec(wait);
        short events = awaited == Awaited::kInput ? short{POLLIN} : short{0};
        if (pending && !stalled) events = static_cast<short>(events | POLLOUT);
        pollfd watch{port.fd, events, 0};
        const int ready = ppoll(&watch, 1, &waitSpan, nullptr);
        if (ready < 0 && errno != EINTR) return false;
        if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            port.gone = true;
            return false;
        }
        if ((watch.revents & POLLIN) != 0) return true;
        if ((watch.revents & POLLOUT) != 0 && Push(port) == 0) stalled = true;
        if (SteadyTime::now() >= deadline) return Satisfied(port, awaited, wantedSpace);
    }
}

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(int fd, std::size_t outputLimit, LineErrorCounter lineErrors)
        : lineErrors_(std::move(lineErrors)) {
        state_.fd = fd;
        state_.timeoutSeconds = kDefaultTimeoutSeconds;
        state_.outputLimit = outputLimit;
        state_.lineErrorsSeen = lineErrors_(fd);
    }
    ~PosixSerialPort() override { CloseCom(); }
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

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
    InputSignal ArmInputSignal() override;

private:
    PosixPortState* Find() { return state_.fd >= 0 ? &state_ : nullptr; }

    PosixPortState state_;
    LineErrorCounter lineErrors_;
};

}  // namespace

std::optional<LineErrorCounts> DriverLineErrorCounts(int fd) {
    serial_icounter_struct counts{};
    if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
    return LineErrorCounts{counts.frame, counts.parity, long{counts.overrun} + counts.buf_overrun,
                           counts.brk};
}

int PosixSerialPort::CloseCom() {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    // A tty's close waits for its output to drain; on a stalled line that could take
    // the driver's closing wait (30 s), so nothing is left to drain.
    tcflush(state->fd, TCIOFLUSH);
    ReleaseExclusiveUse(state->fd);
    close(state->fd);
    state_ = PosixPortState{};
    return 0;
}

int PosixSerialPort::SetComTime(double seconds) {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (!std::isfinite(seconds) || seconds < 0.0) return kRs232Error;
    state->timeoutSeconds = seconds;
    return 0;
}

int PosixSerialPort::SetCTSMode(int mode) {
    return ChangeTermios(Find(), &termios::c_cflag, CRTSCTS, mode != 0);
}

// Clearing IXON also releases output held by an earlier XOFF (the line discipline does it).
int PosixSerialPort::SetXMode(int mode) {
    return ChangeTermios(Find(), &termios::c_iflag, IXON | IXOFF, mode != 0);
}

int PosixSerialPort::FlushInQ() {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    state->input.clear();
    if (tcflush(state->fd, TCIFLUSH) != 0) return LastError();
    state->lineErrorsSeen = lineErrors_(state->fd);
    return 0;
}

int PosixSerialPort::FlushOutQ() {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    state->output.clear();
    return tcflush(state->fd, TCOFLUSH) == 0 ? 0 : LastError();
}

int PosixSerialPort::ComWrt(const std::uint8_t* bytes, int count) {
    PosixPortState* state = Find();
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
            return state->outputLimit - state->output.size();
        },
        [state, deadline] { return Await(*state, deadline, Awaited::kOutputSpace, 1); });
    Push(*state);
    return state->gone ? kUnknownIoError : static_cast<int>(taken);
}

int PosixSerialPort::ComRd(std::uint8_t* buffer, int count) {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (count < 0 || (count > 0 && buffer == nullptr)) return kRs232Error;
    const auto deadline = DeadlineAfter(state->timeoutSeconds);
    return ReadUpTo(
        buffer, static_cast<std::size_t>(count),
        [state](std::uint8_t* into, std::size_t most) { return ReadAvailable(*state, into, most); },
        [state, deadline] { return Await(*state, deadline, Awaited::kInput); });
}

int PosixSerialPort::ComRdTerm(std::uint8_t* buffer, int count, int terminationByte) {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    if (count < 0 || (count > 0 && buffer == nullptr)) return kRs232Error;
    const auto deadline = DeadlineAfter(state->timeoutSeconds);
    return ReadToTerminator(
        buffer, static_cast<std::size_t>(count), terminationByte,
        [state](std::uint8_t* into, std::size_t most) { return ReadAvailable(*state, into, most); },
        [state, deadline] { return Await(*state, deadline, Awaited::kInput); });
}

int PosixSerialPort::GetInQLen() {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    Service(*state);
    if (state->gone) return kUnknownIoError;
    int waiting = 0;
    if (ioctl(state->fd, FIONREAD, &waiting) != 0) return LastError();
    return static_cast<int>(state->input.size()) + waiting;
}

int PosixSerialPort::GetOutQLen() {
    PosixPortState* state = Find();
    if (state == nullptr) return kPortNotOpen;
    Service(*state);
    if (state->gone) return kUnknownIoError;
    int inDriver = 0;
    if (ioctl(state->fd, TIOCOUTQ, &inDriver) != 0) inDriver = 0;
    return static_cast<int>(state->output.size()) + inDriver;
}

int PosixSerialPort::GetComStat() {
    PosixPortState* state = Find();
    if (state == nullptr) return kComStatusPortNotOpen;
    Service(*state);
    if (state->gone) return kComStatusDeviceGone;
    const auto now = lineErrors_(state->fd);
    const auto before = std::exchange(state->lineErrorsSeen, now);
    return now && before ? ErrorBitsBetween(*before, *now) : 0;
}

// poll() is level-triggered: the bytes waiting are taken ahead first, so that the poll
// waits for more. A closed or vanished port has nothing to wait on: the time passes.
void PosixSerialPort::WaitForInput(double maxSeconds) {
    const auto deadline = DeadlineAfter(maxSeconds);
    PosixPortState* state = Find();
    if (state != nullptr) TakeInputAhead(*state);
    if (state == nullptr || state->gone) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    Await(*state, deadline, Awaited::kInput);
}

InputSignal PosixSerialPort::ArmInputSignal() {
    PosixPortState* state = Find();
    if (state == nullptr) return {InputSignal::Kind::kNever};
    Service(*state);
    TakeInputAhead(*state);
    if (state->gone) return {InputSignal::Kind::kNever};
    return {InputSignal::Kind::kDescriptor, state->fd, !state->output.empty()};
}

std::unique_ptr<SerialPort> PosixSerialPorts::OpenComConfig(const std::string& devicePath,
                                                            const LineSettings& line, int& error) {
    error = 0;
    if (devicePath.empty()) {
        error = kInvalidPortNumber;
        return nullptr;
    }
    const auto termiosLine =
        LineSettingsFor(line.baudRate, line.parity, line.dataBits, line.stopBits);
    if (!termiosLine) {
        error = kRs232Error;
        return nullptr;
    }
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return nullptr;
    }
    // Locked before the line is configured, so that a port in use keeps its settings.
    int code = TakeExclusiveUse(fd);
    if (code == 0) code = ConfigureLine(fd, *termiosLine);
    if (code == 0 && ioctl(fd, TIOCEXCL) != 0) code = LastError();
    if (code < 0) {
        close(fd);  // drops our lock; TIOCEXCL was not taken, and may be another's
        error = code;
        return nullptr;
    }
    const std::size_t outputLimit = line.outputQueueSize > 0
                                        ? static_cast<std::size_t>(line.outputQueueSize)
                                        : kDefaultQueueSize;
    return std::make_unique<PosixSerialPort>(fd, outputLimit, lineErrors_);
}

void PosixSerialPorts::WaitWithoutPort(double maxSeconds) {
    std::this_thread::sleep_until(DeadlineAfter(maxSeconds));
}

std::unique_ptr<SerialPorts> MakeSystemSerialPorts() {
    return std::make_unique<PosixSerialPorts>();
}

}  // namespace vantrel
