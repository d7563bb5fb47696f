#pragma once
// The one line a sensor command's run ends with on standard error.

#include <string>
#include <string_view>

#include "cli/command_types.h"

namespace vantrel::cli {

// "update succeeded in 14.7 s", or "update failed at restore: <the cause>; <the last text>;
// run `vantrel resume --port 3`" when the journal waits for a resume. A dry run's says that
// it changed nothing: "dry run: the update can start (5 steps); nothing was changed".
std::string VerdictLine(const CommandOptions& options, const CommandResult& result);

// The word a report names a failed step with: "connect", "project", "program memory",
// "backup", "firmware", "restore", "reconnect", "download", "journal" or "usage".
std::string_view FailedStepWord(UpdateStep step);

}  // namespace vantrel::cli
