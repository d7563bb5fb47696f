#pragma once
// The simulated sensor without a device: control unit, restart, boot loader, fault plan and
// paced output against a SensorLine, on whatever time its caller hands it. The simulator
// serves a pseudo-terminal with it on the steady clock; an in-process line can run it on
// virtual time.

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "control_unit.h"
#include "download_capture.h"
#include "faults.h"
#include "options.h"
#include "sensor_line.h"
#include "wire.h"

namespace vantrel::sim {

// A request frame or an S-record as it reaches the sensor, numbered as the fault plan
// numbers them.
struct UnitEvent {
    bool record = false;
    unsigned number = 0;
    std::uint8_t command = 0;  // of a request frame
};

enum class SensorRole { kControlUnit, kBootWaiting, kBootLoader };

// What the sensor holds, beyond one line: enough to carry it over to another process.
struct SensorState {
    std::vector<std::uint8_t> eeprom;
    std::map<std::uint32_t, std::uint8_t> flash;
    bool applicationValid = true;
    bool firmwareWritten = false;  // since the application last started
    unsigned firmwareLoads = 0;  // completed downloads that wrote the firmware region
    unsigned downloadsCompleted = 0;  // termination records that started the application
    SensorRole role = SensorRole::kControlUnit;
    unsigned frameCount = 0;
    unsigned recordCount = 0;
    unsigned restartCount = 0;
};

class SensorModel {
public:
    using Time = std::chrono::steady_clock::time_point;

    SensorModel(const Options& options, SensorLine& line, Eeprom& eeprom, std::FILE* log);

    // Looks at the line settings: call before taking input, since the tool may have left
    // the download set-up just before it wrote.
    void Look(Time now);
    // Bytes from the tool as the line delivered them now.
    void Receive(std::span<const std::uint8_t> bytes, Time now);
    // Everything due by now; false once the sensor has hung up.
    bool Advance(Time now);
    // When something is next due; nothing when only input can move the sensor.
    std::optional<Time> NextDeadline(Time now) const;
    // The line took nothing at the last try: wait until it can take more.
    bool WaitsForLine() const { return writeBlocked_; }

    // Switched off and on by hand: whatever was on the way is lost, and the boot loader
    // starts by itself, waiting for the download set-up.
    void PowerCycle(Time now);
    // A new line after a hang-up: nothing from before is on it.
    void LineRestored();

    SensorState State() const;
    void Restore(const SensorState& state);
    SensorRole Role() const { return role_; }
    unsigned RestartCount() const { return restartCount_; }
    unsigned RecordCount() const { return recordCount_; }

    // Before a unit is taken: false drops it, as a line that fails right then would.
    std::function<bool(const UnitEvent&)> unitStarting;
    // After the sensor took the unit and queued its answer.
    std::function<void(const UnitEvent&)> unitDone;

private:
    struct Outgoing {
        Segment segment;
        bool started = false;
        Time startAt{};
        Time queuedAt{};
        long baud = 0;  // 0: unpaced
        std::size_t sent = 0;
    };

    // Bytes from the tool cross the line at its bit rate before the sensor sees them, one
    // after the other: two records read from the line at once still arrive a record's time
    // apart.
    struct Incoming {
        std::vector<std::uint8_t> bytes;
        Time startsAt{};  // when its first byte begins to cross
        std::chrono::steady_clock::duration byteTime{};
        std::size_t delivered = 0;
    };

    void DeliverArrived(Time now);
    void OnInput(std::span<const std::uint8_t> bytes, Time now);
    void ServeRequests(Time now);
    void ServeRequest(const Request& request, Time now);
    void StepBootLoader(Time now, bool mayCutIdleRecord);
    void StartBootLoader();
    void TakeBootBytes(std::span<const std::uint8_t> bytes);
    void AnswerRecord(const std::string& record);
    void TakeRecord(const ParsedRecord& record);
    void StartApplication();
    // Whether the application may run: always, unless the flash is tracked and a download
    // into it was cut.
    bool ApplicationRuns() const { return !TracksFlash() || applicationValid_; }
    bool TracksFlash() const { return options_.firmwareAddress != 0; }
    bool UnitMayStart(const UnitEvent& unit) const;
    void UnitFinished(const UnitEvent& unit) const;
    void DropIdlePartialFrame(Time now);
    bool PumpOutput(Time now);
    void Queue(std::vector<Segment> segments);
    void QueueText(std::string_view text);
    void QueueAnswer(std::string_view text);
    std::string AnswerAsConfigured(const std::string& record, RecordAnswer answer) const;
    // The latest latency tick at or before now (--adapter-latency), and the first at or
    // after the time given; the time itself without an adapter.
    Time SeenAt(Time now) const;
    Time NextTick(Time at) const;
    bool SeesGarbage() const;
    long PacingBaud() const;
    void Log(const std::string& line);

    const Options& options_;
    SensorLine& line_;
    Eeprom& eeprom_;
    std::FILE* log_;
    ControlUnit controlUnit_;
    FaultPlan plan_;
    RequestReader reader_;
    RecordAssembler records_;
    std::deque<Outgoing> outgoing_;
    std::deque<Incoming> incoming_;
    Time inboundFreeAt_{};  // when the last byte on the way in has arrived
    SensorRole role_ = SensorRole::kControlUnit;
    unsigned frameCount_ = 0;
    unsigned recordCount_ = 0;
    unsigned restartCount_ = 0;
    Time lastInput_{};
    Time bootDeadline_{};
    bool writeBlocked_ = false;  // the tool is not reading: wait until the line takes more
    // Behind an adapter (--adapter-latency): the time of the call at hand, and when the last
    // segment out has wholly crossed the line, for the next one crosses right after it
    // whenever the adapter hands them on.
    Time now_{};
    Time outputFreeAt_{};
    // Boot loader.
    DownloadCapture capture_;
    std::string heldAnswer_;  // late-answer: sent after the next record
    bool handReset_ = false;  // late-prompt: no time limit for the download set-up
    // The flash as the good data records left it; tracked with options_.firmwareAddress.
    std::map<std::uint32_t, std::uint8_t> flash_;
    bool applicationValid_ = true;
    bool sessionWroteFirmware_ = false;  // since the application last started
    unsigned firmwareLoads_ = 0;
    unsigned downloadsCompleted_ = 0;
};

}  // namespace vantrel::sim
