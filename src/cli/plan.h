#pragma once
// A dry run's plan: what the checks found, the steps the operation would run, and the first
// check that refused it. Each command with a dry run fills it from its own options.

#include <optional>
#include <string>
#include <vector>

#include "operations/front_end_files.h"

namespace vantrel::cli {

struct PlanRefusal {
    std::string text;
    UpdateStep step;
};

struct Plan {
    std::vector<std::string> checked;
    std::vector<std::string> steps;
    std::optional<PlanRefusal> refusal;  // the first check that failed
    // The last S-record file's signature that had to be checked, for the JSON report.
    std::optional<FirmwareSignature> signature;
};

// The S-record file as the download would check it before it restarts the sensor: the check
// when it passed (and is listed), none when it refused the plan.
std::optional<FirmwareFileCheck> CheckFirmware(const std::string& what, const std::string& path,
                                               const SignatureRules& rules, UpdateStep step,
                                               Plan& plan);

// "3 records".
std::string Records(const FirmwareFileCheck& check);

// The project as an operation loads it, with its S-record files beside it.
ProjectSettingsRecord LoadProject(const std::string& projectFile);

// The restore of the pages the project selects from `from`, at bitRate.
std::string RestoreStep(const ProjectSettingsRecord& settings, const std::string& from,
                        long bitRate);

}  // namespace vantrel::cli
