/*
 * Talks to a terminal device through plain POSIX calls, with a time limit on each read. The
 * descriptor is non-blocking, so waiting is done in poll, and the reading methods work against one
 * deadline on the steady clock however many pieces the data comes in. They return what has arrived
 * when time runs out or the far end goes away, so callers must check the length or content. The
 * constructor reports failure only through IsOpen.
 */
#include "raw_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vantrel::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Clamped to 0 because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

SteadyClock::time_point DeadlineIn(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(seconds));
}

}  // namespace

RawLine::RawLine(const std::string& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) Configure(B9600, false);
}

RawLine::~RawLine() {
    if (fd_ >= 0) close(fd_);
}

void RawLine::Configure(speed_t speed, bool xonXoff) {
    termios settings{};
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    // Has to come after cfmakeraw, which clears IXON.
    if (xonXoff) settings.c_iflag |= IXON;
    tcsetattr(fd_, TCSANOW, &settings);
}

void RawLine::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (errno == EAGAIN) {
            pollfd out{fd_, POLLOUT, 0};
            poll(&out, 1, 100);
        } else {
            return;
        }
    }
}

long RawLine::TryWrite(std::span<const std::uint8_t> bytes) {
    return static_cast<long>(write(fd_, bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> RawLine::Read(std::size_t count, double seconds) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = DeadlineIn(seconds);
    while (bytes.size() < count) {
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, MillisecondsLeft(deadline)) <= 0) break;
        std::uint8_t buffer[1024];
        // Never asks for more than is still missing, so later bytes stay queued for the next call.
        const std::size_t wanted = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = read(fd_, buffer, wanted);
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::string RawLine::ReadUntil(const std::string& marker, double seconds) {
    std::string text;
    const auto deadline = DeadlineIn(seconds);
    while (text.find(marker) == std::string::npos) {
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, MillisecondsLeft(deadline)) <= 0) break;
        char buffer[256];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool RawLine::HangsUpWithin(double seconds) {
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    if ((in.revents & (POLLHUP | POLLERR)) != 0) return true;
    std::uint8_t byte = 0;
    // Readable without a hang-up flag can still mean the end, which read shows as 0 or an error. A
    // byte that does arrive is consumed and gives false.
    return read(fd_, &byte, 1) <= 0;
}

}  // namespace vantrel::testing
