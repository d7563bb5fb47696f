#pragma once
// What one sensor operation did, complete, for whoever shows it: the window's progress
// display, the command line's verdict and report, and the campaign read the same value and
// nothing else.

#include <optional>
#include <string>

#include "files/service_log.h"
#include "files/update_journal.h"
#include "files/update_step.h"
#include "transfers/firmware_file_check.h"
#include "transfers/transfers.h"

namespace vantrel {

struct OperationResult {
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    // The step that failed or was stopped; none when the operation succeeded.
    std::optional<UpdateStep> failedStep;
    // The port was open as the operation ended; a connect that could not open it says why
    // in its texts.
    bool portOpen = false;
    // A stop was asked while the operation ran (Disarm, Ctrl-C).
    bool stopRequested = false;
    // The cause of the failure in a few words, where the texts name a known one.
    std::string cause;
    // The last non-blank line the operation appended, as bytes: its advice or its verdict.
    std::string lastText;
    // The last identification the sensor gave as the operation began, and as it ended (after
    // an update or a resume that reconnected, the reconnect's).
    std::string identificationBefore;
    std::string identificationAfter;
    // The records of the operation's last download stream; none when no stream began.
    std::optional<DownloadRecords> records;
    // The last S-record file's signature that had to be checked; none when none had to.
    std::optional<FirmwareSignature> signature;
    // The unfinished update that concerns the sensor as the operation left it: a restore or
    // a reconnect that waits.
    std::optional<UpdateJournal> unfinished;
    // That update's backup waits to be written back into the sensor the operation ended on.
    bool restoreWaits = false;
    // How long the operation took, by the link's clock.
    double seconds = 0.0;

    bool Succeeded() const { return outcome == ServiceOutcome::kSucceeded; }
    // The unfinished update waits for a resume: its restore or its reconnect.
    bool Resumable() const {
        return unfinished && (unfinished->NeedsRestore() || unfinished->NeedsReconnectOnly());
    }
};

}  // namespace vantrel
