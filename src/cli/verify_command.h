#pragma once
// vantrel verify: the check an update makes of its S-record files before it restarts the
// sensor (signature and records), without a sensor.

#include <string>
#include <vector>

#include "cli/console_writer.h"
#include "operations/front_end_files.h"

namespace vantrel::cli {

struct VerifiedFile {
    std::string file;
    FirmwareFileCheck check;
};

// Checks each file as the firmware download would, with the trusted keys of the program's
// directory and the system's, and the key the project (when one is given) requires.
std::vector<VerifiedFile> VerifyFiles(const std::vector<std::string>& files,
                                      const std::string& requiredKeyId,
                                      const std::string& programDirectory);

// One line per file.
std::string VerifyListing(const std::vector<VerifiedFile>& verified);

bool AllVerified(const std::vector<VerifiedFile>& verified);

// The listing on standard output, which escapes control characters on a terminal, and the
// verdict line on standard error.
void PrintVerifyResult(ConsoleWriter& console, const std::vector<VerifiedFile>& verified);

// The line the run ends with: "verify succeeded: 2 files good", or "verify failed: 1 of 2
// files refused".
std::string VerifyVerdictLine(const std::vector<VerifiedFile>& verified);

}  // namespace vantrel::cli
