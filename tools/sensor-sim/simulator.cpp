/*
 * Runs the simulated sensor from one poll loop on the pseudo-terminal master. Each pass sleeps
 * until the model's deadline, line activity or a signal, then gives the model the time, any bytes
 * read and a call to Advance, whose false result ends the loop. The model reaches the line through
 * PtySensorLine, which turns write errors into send codes.
 */
#include "simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace vantrel::sim {

long PtySensorLine::Send(std::span<const std::uint8_t> bytes) {
    const ssize_t written = write(port_.MasterFd(), bytes.data(), bytes.size());
    if (written >= 0) return static_cast<long>(written);
    if (errno == EAGAIN) return kSendBlocked;
    if (errno == EINTR) return kSendInterrupted;
    return kSendGone;
}

Simulator::Simulator(const Options& options, PtyPort& port, Eeprom& eeprom, std::FILE* log)
    : port_(port), line_(port), model_(options, line_, eeprom, log), log_(log) {}

int Simulator::Run(const sigset_t& waitMask) {
    using Duration = std::chrono::steady_clock::duration;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        const auto deadline = model_.NextDeadline(now);
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (deadline) {
            // An overdue deadline becomes a zero wait, because ppoll rejects a negative timeout.
            // With no deadline the pointer stays null and ppoll waits indefinitely.
            const auto wait = std::max(Duration::zero(), *deadline - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        pollfd master{port_.MasterFd(), POLLIN, 0};
        // Asked for only on demand: a writable master would otherwise end every wait at once and
        // spin the loop.
        if (model_.WaitsForLine()) master.events |= POLLOUT;
        const int ready = ppoll(&master, 1, timeoutPointer, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) return 0;  // a stop signal
            if (log_ != nullptr) std::fprintf(log_, "poll failed\n");
            return 1;
        }
        now = std::chrono::steady_clock::now();
        model_.Look(now);
        if ((master.revents & POLLIN) != 0) {
            const ssize_t count = read(port_.MasterFd(), buffer.data(), buffer.size());
            if (count > 0) {
                model_.Receive(std::span(buffer.data(), static_cast<std::size_t>(count)), now);
            }
        }
        if (!model_.Advance(now)) return 0;
    }
}

}  // namespace vantrel::sim
