#pragma once
// The simulator's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults.h"

namespace vantrel::sim {

struct Options {
    std::string link;
    std::string identification = "SENSOR SIMULATOR CONTROL UNIT V1.00";
    unsigned pageCount = 16;
    std::string eepromFile;
    std::vector<Fault> faults;
    bool pace = false;
    long sensorBaud = 0;  // 0: the sensor follows whatever rate the tool set
    std::string logFile;
    unsigned splitPauseMs = 400;
    // The tool must set up the download within this time after the restart's answer, and a
    // restored sensor must be back in its application before the tool reconnects 3 s later:
    // the default leaves a loaded machine room on both sides.
    unsigned bootWaitMs = 2000;
    unsigned recordGapMs = 50;
    unsigned frameIdleMs = 500;
    // What the boot loader received, for tests.
    std::string bootInputFile;
    std::string imageFile;
    // Non-zero: the flash is tracked, and a completed download that wrote at or above this
    // address is new firmware, which starts with an erased EEPROM; a download cut midway
    // leaves the boot loader running with a partial image.
    std::uint32_t firmwareAddress = 0;
    // Boot loaders and adapters as they come: the S0 header taken without an answer; the
    // answer to every other record but the termination ("%r" the record, "%%" a percent
    // sign; none: "\r\nS<type> OK"); what the sensor sends held until the adapter's next
    // latency tick; each answer sent in two pieces with a pause between them.
    bool quietHeader = false;
    std::optional<std::string> answerText;
    unsigned adapterLatencyMs = 0;
    unsigned answerPauseMs = 0;
    bool help = false;
    bool version = false;
};

// Fills options from argv; on a bad argument returns false with the reason in error.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);
std::string Usage();

// \0, \xNN, \NNN (octal), \n, \r, \t, \\ and \" inside a command-line text.
std::optional<std::string> DecodeEscapes(std::string_view text, std::string& error);

}  // namespace vantrel::sim
