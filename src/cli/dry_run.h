#pragma once
// --dry-run of update, download and restore: everything the operation checks before it
// changes the sensor, then the steps it would run. Only the identification request
// reaches the sensor.

#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "cli/console_writer.h"
#include "platform/clock.h"
#include "platform/port_address.h"
#include "platform/serial_port.h"

namespace vantrel::cli {

// The files (the project's S-record files with their signatures where a key applies, the
// firmware file, the backup file to write or to restore from), the port's journal of an
// unfinished update, then the port and the sensor's identification. The options have
// passed UsageProblem.
CommandResult DryRun(const CommandOptions& options, const PortAddress& port,
                     const std::string& programDirectory, SerialPorts& ports, Clock& clock,
                     ConsoleWriter& console);
// The same on the system's ports, the real clock and the terminal.
CommandResult DryRun(const CommandOptions& options, const PortAddress& port,
                     const std::string& programDirectory);

}  // namespace vantrel::cli
