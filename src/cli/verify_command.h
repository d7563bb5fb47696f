#pragma once
// vantrel verify: the check an update makes of its S-record files before it restarts the
// sensor (signature and records), without a sensor.

#include <string>
#include <vector>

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

}  // namespace vantrel::cli
