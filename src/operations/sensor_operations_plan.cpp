// What a dry run asks of the sensor operations: the sensor's identification, unrecorded.

#include "operations/failure_cause.h"
#include "operations/sensor_operations.h"

namespace vantrel {

OperationResult SensorOperations::IdentifyWithoutRecord() {
    if (recorder_ != nullptr) recorder_->BeginOperation();
    OperationResult result;
    // Taken before Connect, which overwrites the stored text on success. After a failed connect,
    // before and after hold the same text.
    result.identificationBefore = SensorIdentification();
    const bool identified = Connect();
    result.stopRequested = link_.StopRequested();
    // An identified sensor counts as success even if a stop was requested meanwhile; the stop only
    // separates interrupted from failed.
    result.outcome = identified             ? ServiceOutcome::kSucceeded
                     : result.stopRequested ? ServiceOutcome::kInterrupted
                                            : ServiceOutcome::kFailed;
    if (!identified) result.failedStep = UpdateStep::kConnect;
    result.portOpen = link_.IsOpen();
    result.identificationAfter = SensorIdentification();
    if (recorder_ != nullptr) {
        if (result.outcome == ServiceOutcome::kFailed) {
            result.cause = FailureCause(recorder_->Appended());
        }
        result.lastText = recorder_->LastLine();
    }
    // Looked up after the connect, since the choice of journal depends on the sensor it found.
    result.unfinished = UnfinishedUpdate();
    return result;
}

}  // namespace vantrel
