#pragma once
// --dry-run of update, download and restore: the plan mode of a sensor command. Everything
// the operation checks before it changes the sensor, then the steps it would run; only the
// identification request reaches the sensor, and no file is written, not even the service
// log.

#include <string>

#include "cli/command_types.h"

namespace vantrel::cli {

class SensorCommand;
struct Session;

// The command's checks of the files, then the port and the sensor's identification, then
// its checks of the sensor; the listing of the checks and the steps, or what refused it.
CommandResult Planned(const SensorCommand& command, Session& session, const CommandOptions& options,
                      const std::string& programDirectory);

}  // namespace vantrel::cli
