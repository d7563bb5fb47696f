#pragma once
// The commands of the command line, each declared in its own file, in the order --help
// lists them. The dispatcher only picks the one the arguments name.

#include <span>

#include "cli/command.h"
#include "cli/sensor_command.h"

namespace vantrel::cli {

namespace commands {
const SensorCommand& Identify();
const SensorCommand& Backup();
const SensorCommand& Restore();
const SensorCommand& Download();
const SensorCommand& Update();
const SensorCommand& Resume();
const Command& Journal();
const Command& Verify();
const Command& Ports();
}  // namespace commands

std::span<const Command* const> AllCommands();

}  // namespace vantrel::cli
