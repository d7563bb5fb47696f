#pragma once
// The simulated sensor's event loop: control unit, restart, boot loader, paced output.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "control_unit.h"
#include "download_capture.h"
#include "faults.h"
#include "options.h"
#include "pty_port.h"
#include "wire.h"

namespace vantrel::sim {

class Simulator {
public:
    Simulator(const Options& options, PtyPort& port, Eeprom& eeprom, std::FILE* log);

    // Serves the line until one of the blocked signals arrives (they are let through only
    // while waiting) or an injected hang-up removes the device. Returns the exit status.
    int Run(const sigset_t& waitMask);

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    enum class Role { kControlUnit, kBootWaiting, kBootLoader };

    struct Outgoing {
        Segment segment;
        bool started = false;
        SteadyTime startAt{};
        long baud = 0;  // 0: unpaced
        std::size_t sent = 0;
    };

    // Bytes from the tool cross the line at its bit rate before the sensor sees them, one
    // after the other: two records read from the pseudo-terminal at once still arrive a
    // record's time apart.
    struct Incoming {
        std::vector<std::uint8_t> bytes;
        SteadyTime startsAt{};  // when its first byte begins to cross
        std::chrono::steady_clock::duration byteTime{};
        std::size_t delivered = 0;
    };

    void Receive(std::span<const std::uint8_t> bytes, SteadyTime now);
    void DeliverArrived(SteadyTime now);
    void OnInput(std::span<const std::uint8_t> bytes, SteadyTime now);
    void ServeRequests(SteadyTime now);
    void StepBootLoader(SteadyTime now);
    void StartBootLoader();
    void TakeBootBytes(std::span<const std::uint8_t> bytes);
    void AnswerRecord(const std::string& record);
    void DropIdlePartialFrame(SteadyTime now);
    // Sends what is due; false once the device has been hung up.
    bool PumpOutput(SteadyTime now);
    void Queue(std::vector<Segment> segments);
    void QueueText(std::string_view text);
    std::optional<SteadyTime> NextDeadline(SteadyTime now) const;
    bool SeesGarbage() const;
    void Log(const std::string& line);

    const Options& options_;
    PtyPort& port_;
    std::FILE* log_;
    ControlUnit controlUnit_;
    FaultPlan plan_;
    RequestReader reader_;
    RecordAssembler records_;
    std::deque<Outgoing> outgoing_;
    std::deque<Incoming> incoming_;
    SteadyTime inboundFreeAt_{};  // when the last byte on the way in has arrived
    Role role_ = Role::kControlUnit;
    unsigned frameCount_ = 0;
    unsigned recordCount_ = 0;
    unsigned restartCount_ = 0;
    SteadyTime lastInput_{};
    SteadyTime bootDeadline_{};
    bool writeBlocked_ = false;  // the tool is not reading: wait until the line takes more
    // Boot loader.
    DownloadCapture capture_;
    std::string heldAnswer_;  // late-answer: sent after the next record
    bool handReset_ = false;  // late-prompt: no time limit for the download set-up
};

}  // namespace vantrel::sim
