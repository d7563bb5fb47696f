#pragma once
// What one operation of the update panel did, for whoever shows it: the window's progress
// display and the command line's report read the same value.

#include <optional>
#include <string>

#include "files/service_log.h"
#include "files/update_step.h"
#include "transfers/transfers.h"

namespace vantrel {

struct OperationResult {
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    // The step that failed or was stopped; none when the operation succeeded.
    std::optional<UpdateStep> failedStep;
    // The sensor's identification as the operation began, and as it ended: after an update
    // or a resume, the reconnect's when it identified the sensor.
    std::string identificationBefore;
    std::string identificationAfter;
    // The records of the operation's last download stream; none when no stream began.
    std::optional<DownloadRecords> records;
};

}  // namespace vantrel
