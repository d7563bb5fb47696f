#pragma once
// The sensor's control unit: answers identify, EEPROM page read/prepare/write and restart.

#include <optional>
#include <string>

#include "eeprom.h"
#include "wire.h"

namespace vantrel::sim {

enum SensorCommand : std::uint8_t {
    kIdentify = 0x07,
    kPagePrepare = 0xB4,
    kPageWrite = 0xB6,
    kPageRead = 0xB8,
    kRestart = 0xBB,
};

inline constexpr std::uint16_t kRestartParameter = 0x00BB;
inline constexpr std::uint16_t kErrorInvalidOrder = 1;
inline constexpr std::uint16_t kErrorCommunication = 2;

class ControlUnit {
public:
    ControlUnit(std::string identification, Eeprom& eeprom)
        : identification_(std::move(identification)), eeprom_(eeprom) {}

    struct Outcome {
        Reply reply;
        bool restart = false;
        std::string note;  // for the log: why a request was refused
    };

    // dropWrite: a page write is acknowledged but never stored (a silent write fault).
    Outcome Handle(const Request& request, bool dropWrite = false);

private:
    Outcome ReadPage(const Request& request) const;
    Outcome PreparePage(const Request& request);
    Outcome WritePage(const Request& request, bool dropWrite);
    Outcome Restart(const Request& request);

    std::string identification_;
    Eeprom& eeprom_;
    std::optional<std::uint16_t> preparedAddress_;
};

}  // namespace vantrel::sim
