#pragma once
// The one JSON object that --json prints when the run ends. Every text in it is read
// from bytes by the one bytes-to-text rule, so that no byte string can stop the report.

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_types.h"
#include "cli/verify_command.h"
#include "operations/front_end_files.h"

namespace vantrel::cli {

// withIdentificationBefore: the command names the identification before its operation too.
std::string JsonReport(const CommandOptions& options, const CommandResult& result,
                       bool withIdentificationBefore);

// The report of a run that never reached the sensor: its options were not usable.
std::string JsonUsageReport(const CommandOptions& options, std::string_view problem);

// The report of a run that ended on an error of the program itself.
std::string JsonErrorReport(const CommandOptions& options, std::string_view error);

// vantrel verify's files: {"operation": "verify", "files": [...], "exitCode"}.
std::string JsonVerifyReport(const std::vector<VerifiedFile>& verified, int exitCode);

// The unfinished updates' journals: {"journals": [...]}.
std::string JsonJournals(const std::vector<UpdateJournal>& journals);

}  // namespace vantrel::cli
