/*
 * Hands the connect, backup, restore, download and update calls to run objects that live for one
 * statement and return the result. The runs use this object's link and the identification that
 * Connect and IdentifySensor store here. ConnectedSensor reads that stored state without asking
 * the sensor again, so its answer is as old as the last connect or identification.
 */
#include "operations/sensor_operations.h"

#include <string>

#include "operations/operation_run.h"
#include "operations/operation_texts.h"
#include "transfers/download.h"

namespace vantrel {

using namespace operation_texts;

OperationResult SensorOperations::TryToConnect() {
    return OperationRun(*this, ServiceOperation::kConnect, UpdateStep::kConnect).Connect();
}

OperationResult SensorOperations::Backup() {
    return OperationRun(*this, ServiceOperation::kBackup, UpdateStep::kBackup).Backup();
}

OperationResult SensorOperations::Restore() {
    return OperationRun(*this, ServiceOperation::kRestore, UpdateStep::kRestore).Restore();
}

OperationResult SensorOperations::DownloadFirmware(int selector) {
    return OperationRun(*this, ServiceOperation::kDownload, UpdateStep::kDownload,
                        SrecordPathOf(project_.settings, selector))
        .Download(selector);
}

OperationResult SensorOperations::RunUpdateSequence(StartOver startOver,
                                                    OtherSensorBackup otherSensor) {
    return UpdateRun(*this, otherSensor).Run(startOver);
}

OperationResult SensorOperations::ResumeUpdate(const UpdateJournal& journal, bool otherSensor,
                                               std::string_view silentSensorAdvice) {
    return ResumeRun(*this, journal).Run(otherSensor, silentSensorAdvice);
}

OperationResult SensorOperations::IdentifyWithoutRecord() {
    return OperationRun(*this, ServiceOperation::kConnect, UpdateStep::kConnect)
        .IdentifyUnrecorded();
}

PortAddress SensorOperations::PortInUse() const {
    // Once the link has a named address the selectors are not consulted, so turning them alone
    // does not move the journal lookup to another port.
    return link_.Address().name.empty() ? controls_.Port() : link_.Address();
}

bool SensorOperations::Connect() {
    const auto identification = link_.Connect(controls_);
    sensorIdentified_ = identification.has_value();
    // A failed connect clears the flag but leaves the former text: SensorIdentification still
    // names the last sensor while ConnectedSensor turns empty.
    if (identification) sensorIdentification_ = *identification;
    return sensorIdentified_;
}

bool SensorOperations::IdentifySensor() {
    const auto identification = link_.Identify();
    // Unlike Connect, a failure here changes nothing, so an earlier identification stays valid.
    if (!identification) return false;
    sensorIdentification_ = *identification;
    sensorIdentified_ = true;
    return true;
}

const std::string& SensorOperations::ConnectedSensor() const {
    // The function returns a reference, so the empty text must outlive the call.
    static const std::string kNone;
    return sensorIdentified_ ? sensorIdentification_ : kNone;
}

// Not an operation of its own: the choice is recorded by the operation that uses it.
void SensorOperations::ReadProjectFile() {
    controls_.SetBusy(true);
    // SetBusy lets pending events run, so a stop may already have been requested before the
    // selection starts.
    if (!link_.StopRequested()) project_.SelectProjectFile();
    if (project_.ready && !link_.StopRequested()) {
        link_.Status().Append("\n" + project_.settings.comment + "\n" + std::string(kFileReadOk));
    }
    controls_.SetBusy(false);
}

void SensorOperations::Disarm() { transfers_.DisarmDownload(); }

}  // namespace vantrel
