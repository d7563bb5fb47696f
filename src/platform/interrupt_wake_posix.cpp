/*
 * Turns signals into bytes in a pipe, so that one ppoll can sleep on the port and on key presses
 * together. The handler only writes a byte; the waiting code drains the pipe and calls
 * handlePresses outside signal context. Until MakeInterruptPipe has succeeded both ends are -1,
 * and waits are left to the port alone.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/interrupt_wake.h"

namespace vantrel {
namespace {

std::array<int, 2> interruptPipe{-1, -1};

// Ends when read finds nothing more, which needs the pipe's O_NONBLOCK; a blocking pipe would hang
// here. Several presses thus lead to one handlePresses call.
void EmptyPipe(int fd) {
    std::array<char, 16> presses{};
    while (::read(fd, presses.data(), presses.size()) > 0) {
    }
}

timespec Left(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // Held at zero once the deadline is past, because ppoll rejects a negative time; 2.5 seconds
    // left gives {2, 500000000}.
    const auto left = std::max(ceil<nanoseconds>(deadline - steady_clock::now()), nanoseconds(0));
    const auto whole = duration_cast<seconds>(left);
    return {static_cast<time_t>(whole.count()), static_cast<long>((left - whole).count())};
}

}  // namespace

void MakeInterruptPipe() {
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        interruptPipe = {-1, -1};
    }
}

void NotifyInterruptPipe() {
    const char press = 1;
    // When the pipe is full the byte is dropped instead of blocking the handler; the bytes already
    // there still wake the wait.
    if (interruptPipe[1] >= 0) (void)!::write(interruptPipe[1], &press, 1);
}

int InterruptDescriptor() { return interruptPipe[0]; }

void WriteFromHandler(std::string_view text) {
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

void CatchEndingSignals(void (*handler)(int)) {
    std::signal(SIGHUP, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGPIPE, SIG_IGN);
}

// A press that came before the wait began is still in the pipe: it is never missed.
void WaitHandlingPresses(SerialPort& port, double seconds, Waking waking,
                         const PressSource& source, const std::function<bool()>& handlePresses) {
    const int interrupts = source.descriptor();
    const InputSignal signal = port.ArmInputSignal();
    if (signal.kind == InputSignal::Kind::kUntoldInput && waking != Waking::kDeadline) return;
    const bool portWaitsItself =
        signal.kind == InputSignal::Kind::kNone || signal.kind == InputSignal::Kind::kEventHandle;
    if (interrupts < 0 || portWaitsItself) {
        port.WaitForInput(seconds);
        return;
    }
    // The clamp makes a negative time end at once and keeps a huge one from overflowing the
    // clock's duration.
    const auto span = std::chrono::duration<double>(std::clamp(seconds, 0.0, 24.0 * 3600.0));
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    const bool watchPort =
        waking != Waking::kDeadline && signal.kind == InputSignal::Kind::kDescriptor;
    for (;;) {
        std::array<pollfd, 2> watch{};
        watch[0] = {interrupts, POLLIN, 0};
        const auto portEvents = static_cast<short>(POLLIN | (signal.outputPending ? POLLOUT : 0));
        watch[1] = {static_cast<int>(signal.value), portEvents, 0};
        const timespec left = Left(deadline);
        const int ready = ::ppoll(watch.data(), watchPort ? 2 : 1, &left, nullptr);
        // EINTR is no failure here: a pause goes round again and finds the handler's byte in the
        // pipe.
        if (ready < 0 && errno != EINTR) return;
        if ((watch[0].revents & POLLIN) != 0) {
            EmptyPipe(interrupts);
            if (handlePresses()) return;
        }
        // The deadline is fixed, so a 10-second pause with a press after 3 seconds sleeps only the
        // remaining 7.
        if (waking != Waking::kDeadline || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
    }
}

}  // namespace vantrel
