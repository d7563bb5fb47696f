#pragma once
// The simulated sensor on a pseudo-terminal: the sensor model served on the steady clock.

#include <signal.h>

#include <cstdio>

#include "eeprom.h"
#include "options.h"
#include "pty_port.h"
#include "sensor_model.h"

namespace vantrel::sim {

// The master side of the pseudo-terminal as the model's line.
class PtySensorLine final : public SensorLine {
public:
    explicit PtySensorLine(PtyPort& port) : port_(port) {}
    LineState Line() const override { return port_.Line(); }
    long Send(std::span<const std::uint8_t> bytes) override;
    void HangUp() override { port_.Close(); }

private:
    PtyPort& port_;
};

class Simulator {
public:
    Simulator(const Options& options, PtyPort& port, Eeprom& eeprom, std::FILE* log);

    // Serves the line until one of the blocked signals arrives (they are let through only
    // while waiting) or an injected hang-up removes the device. Returns the exit status.
    int Run(const sigset_t& waitMask);

private:
    PtyPort& port_;
    PtySensorLine line_;
    SensorModel model_;
    std::FILE* log_;
};

}  // namespace vantrel::sim
