#pragma once
// vantrel journal: the unfinished updates' journals, without a port, and forgetting a
// sensor's pending restores.

#include <string>

#include "cli/console_writer.h"

namespace vantrel::cli {

// The unfinished updates' journals, as text or as JSON: bytes as the journals hold them.
std::string JournalListing(bool json);
// Writes the listing through the console, which shows the sensor's bytes as text and
// escapes control characters on a terminal.
void PrintJournalListing(ConsoleWriter& console, bool json);
// Forgets the pending restores of the sensor named as the listing prints its identification
// (or as the sensor sends it); says which, and where their backups stay. The exit code:
// failed when no restore waited for such a sensor.
int ForgetPendingRestores(const std::string& sensor);

}  // namespace vantrel::cli
