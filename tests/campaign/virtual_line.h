#pragma once
// The simulated sensor in process, on virtual time: a serial line whose far end is the
// sensor model, a clock that reads that time, and an event pump whose waits move it on
// instead of sleeping. Thousands of whole updates take seconds.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eeprom.h"
#include "options.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "sensor_model.h"

namespace vantrel::campaign {

class VirtualLine final : public SerialPorts, public sim::SensorLine {
public:
    VirtualLine(sim::Options options, const sim::SensorState* state);
    VirtualLine(const VirtualLine&) = delete;
    VirtualLine& operator=(const VirtualLine&) = delete;

    // ---- the tool's end ----
    OpenedPort Open(const std::string& devicePath, const LineSettings& line) override;
    void WaitWithoutPort(double maxSeconds) override { AdvanceBy(maxSeconds); }

    // ---- the sensor's end ----
    sim::LineState Line() const override { return {baud_, xonXoff_}; }
    long Send(std::span<const std::uint8_t> bytes) override;
    void HangUp() override;

    // ---- time ----
    double Now() const { return static_cast<double>(nowNs_) / 1e9; }
    // Lets the sensor run until `seconds` have passed, or until `until` holds.
    void AdvanceBy(double seconds, const std::function<bool()>& until = {});

    // ---- what happens to the line and the sensor ----
    // The cable is pulled: ports open now are gone for good, new opens fail.
    void Cut();
    bool IsCut() const { return cut_; }
    void PowerCycle() { model_.PowerCycle(ModelTime()); }
    // Switched off for good: the sensor neither hears nor answers, and its state stays.
    void SwitchOff() { off_ = true; }
    sim::SensorModel& Model() { return model_; }
    sim::SensorState State() const { return model_.State(); }
    // Runs the action once `seconds` have passed (an operator's hand, say); one at a time.
    void At(double seconds, std::function<void()> action);
    // Runs after every step of the sensor, once its own calls have returned: where the
    // campaign cuts the line, kills the tool or switches the sensor off.
    std::function<void()> afterStep;

    // ---- what an open port asks ----
    struct PortState {
        unsigned generation = 0;
        double ioTimeout = 2.0;
    };
    bool Gone(unsigned generation) const { return cut_ || generation != generation_; }
    bool Writable(unsigned generation) const { return !Gone(generation); }
    int Write(unsigned generation, const std::uint8_t* bytes, int count);
    int Read(unsigned generation, std::uint8_t* buffer, int count, int terminationByte,
             double ioTimeout);
    int InputLength(unsigned generation);
    int OutputLength(unsigned generation) const;
    void FlushInput(unsigned generation);
    void FlushOutput(unsigned generation);
    void SetSoftwareFlowControl(unsigned generation, bool on);
    void Close(unsigned generation);
    void WaitForInput(double maxSeconds);

private:
    using Time = sim::SensorModel::Time;
    Time ModelTime() const;
    static std::int64_t Nanoseconds(Time time);
    void Step();
    void RunTimerIfDue();
    std::int64_t EndOf(double seconds) const;
    void TakeFromTool(const std::uint8_t* bytes, int count);

    sim::Options options_;
    sim::Eeprom eeprom_;
    sim::SensorModel model_;
    std::int64_t nowNs_ = 1000 * std::int64_t{1000000000};  // as a steady clock, far from 0
    // The tool's end: what waits to be read, what XOFF holds back.
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> held_;
    bool stopped_ = false;  // XOFF seen while the port honours it
    long baud_ = 0;
    bool xonXoff_ = false;
    bool portOpen_ = false;
    unsigned generation_ = 0;
    bool cut_ = false;
    bool off_ = false;
    bool hungUp_ = false;  // by the sensor, within its step
    std::optional<std::int64_t> timerAt_;
    std::function<void()> timer_;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(const VirtualLine& line) : line_(line) {}
    double Now() override { return line_.Now(); }

private:
    const VirtualLine& line_;
};

// Waits move virtual time; events are the operator's, as the campaign plays them.
class VirtualEventPump final : public EventPump {
public:
    explicit VirtualEventPump(VirtualLine& line) : line_(line) {}
    void ProcessSystemEvents() override {
        if (onEvents) onEvents();
    }
    void Wait(SerialPort& port, double seconds, Waking waking) override;
    std::function<void()> onEvents;

private:
    VirtualLine& line_;
};

}  // namespace vantrel::campaign
