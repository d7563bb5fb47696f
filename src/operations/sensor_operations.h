#pragma once
// The sensor operations behind the update panel's buttons and the armed update sequence, free
// of any toolkit: a window's callbacks and a command line run the same logic, each call as
// one run (operation_run.h) that ends in its OperationResult.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/backup_file.h"
#include "files/current_paths.h"
#include "link/link.h"
#include "operations/operation_result.h"
#include "operations/operation_texts.h"
#include "operations/project_files.h"
#include "operations/service_recorder.h"
#include "operations/update_recall.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"

namespace vantrel {

// The controls the operations read or change: the port and rate selectors, the backup file
// shown, the busy set and the arm colour.
class OperationControls : public LinkControls, public TransferFileDisplay {
public:
    // Dims (on) or restores (off) the busy set, then lets pending events run once.
    virtual void SetBusy(bool on) = 0;
    virtual void SetArmColour(std::uint32_t rgb) = 0;
};

// Whose backup waits where an update would run over the unfinished update that concerns the
// connected sensor, and whether the update goes on over it.
struct WaitingBackup {
    enum class Whose { kNone, kThisSensor, kMaybeThisSensor, kAnotherSensor };
    Whose whose = Whose::kNone;
    bool updateGoesOn = true;
    std::optional<UpdateJournal> journal;
};

class SensorOperations {
public:
    // Each of the six operations below leaves one block in the service log: the recorder
    // must also be the status window of the link and of the project files, so that it sees
    // what the operations append. The progress display shows the armed update's step.
    SensorOperations(Link& link, ProjectFiles& project, CurrentPaths& paths, Dialogs& dialogs,
                     Transfers& transfers, OperationControls& controls, ServiceRecorder& recorder,
                     UpdateRecall& recall, Progress& progress)
        : link_(link),
          project_(project),
          paths_(paths),
          dialogs_(dialogs),
          transfers_(transfers),
          controls_(controls),
          recorder_(recorder),
          recall_(recall),
          progress_(progress) {}

    // Each operation gives all it did; nothing about it is to be read afterwards.
    OperationResult TryToConnect();
    OperationResult Backup();
    OperationResult Restore();
    void ReadProjectFile();
    // Over an unfinished update of the port, the window asks whether to start over; the
    // command line has settled that before (kAlreadySettled).
    enum class StartOver { kAsk, kAlreadySettled };
    // When the sensor turns out not to be the unfinished update's, the window asks whether
    // that update's backup goes into it; the command line has its answer from its options.
    enum class OtherSensorBackup { kAsk, kWriteIt, kReadItsOwn };
    OperationResult RunUpdateSequence(StartOver startOver = StartOver::kAsk,
                                      OtherSensorBackup otherSensor = OtherSensorBackup::kAsk);
    void Disarm();
    // After a connect: tells of an update on the connected port that did not complete, as
    // its journal has it, with the front end's advice; a journal that lacked only the
    // reconnect is completed by a connect that identified the sensor.
    void RecallUnfinishedUpdate(const UnfinishedUpdateAdvice& advice);
    // Finishes an update from its journal: the restore from its backup at 115200 bit/s when
    // the journal needs one, then the reconnect. Succeeded when the sensor identified itself
    // at the end. A sensor other than the journal's is refused (at the journal step), and the
    // journal kept, unless otherSensor allows it.
    OperationResult ResumeUpdate(const UpdateJournal& journal, bool otherSensor,
                                 std::string_view silentSensorAdvice = {});
    // One firmware download on its own, outside the update sequence.
    OperationResult DownloadFirmware(int selector);

    // The unfinished update that concerns the connected sensor: its own pending restore,
    // found on any port; else the port's journal when it names this sensor; else a pending
    // restore of a sensor whose identification differs only in its version; else the port's
    // journal of another sensor, where it was written under this port's name; for a sensor
    // that did not identify itself, the port's journal.
    std::optional<UpdateJournal> UnfinishedUpdate() const;
    // What the front end advises, used where an operation has something to advise outside a
    // connect (an update that read an erased EEPROM). The texts must outlive the operations.
    void SetAdvice(const UnfinishedUpdateAdvice& advice) { advice_ = advice; }
    // Sets the selected port's journal aside: an update starts anew over it.
    void SupersedeUnfinishedUpdate();
    // Where an update is told its answers beforehand (the command line), whether it may run
    // over the unfinished update that concerns the connected sensor. Only a backup that
    // waits stops it: this sensor's, unless startAnew (the update then carries it); one of
    // a sensor whose identification differs only in the version, unless otherSensor.
    // Another sensor's is said to stay kept. A refusal is appended with the advice.
    bool MayUpdateOverUnfinished(bool startAnew, bool otherSensor);
    // The same rule as a value, appending nothing: what a dry run tells.
    WaitingBackup UpdateOverUnfinished(bool startAnew, bool otherSensor) const;
    // The selected port as the journals know it.
    JournalPort PortOfJournal() const;
    // The port the link selected last; before the first connect, the selectors' port.
    PortAddress PortInUse() const;

    // The text the sensor last identified itself with; empty before the first connect.
    const std::string& SensorIdentification() const { return sensorIdentification_; }
    // The identification of the sensor on the port now: empty when the last connect failed,
    // since the sensor may have been swapped since the one before.
    const std::string& ConnectedSensor() const;

    // A dry run's connect: the identification request alone, and no block in the service
    // log, since a dry run changes nothing. Its result tells the unfinished update too.
    OperationResult IdentifyWithoutRecord();

private:
    // Each call runs as one of these, which reach the collaborators and the sensor below.
    friend class OperationRun;
    friend class UpdateRun;
    friend class ResumeRun;

    // The link's connect, keeping the identification; true when the sensor identified itself.
    bool Connect();
    // The identification alone, for a sensor whose connect named none.
    bool IdentifySensor();
    // The window's explicit act: a question that names the sensor and the backup.
    void OfferToForget(const UpdateJournal& journal);
    void PresetFromJournal(const UpdateJournal& journal);
    // Loads the project file as the current project, as the selection would after a choice.
    bool PresetProject(const std::string& projectFile);

    Link& link_;
    ProjectFiles& project_;
    CurrentPaths& paths_;
    Dialogs& dialogs_;
    Transfers& transfers_;
    OperationControls& controls_;
    ServiceRecorder& recorder_;
    UpdateRecall& recall_;
    Progress& progress_;
    std::string sensorIdentification_;  // the last identified, named in the service log
    bool sensorIdentified_ = false;     // by the last connect: the sensor on the port now
    std::string presetBackupFile_;      // from the journal of an unfinished update
    bool presetDone_ = false;           // once per run of the program
    UnfinishedUpdateAdvice advice_;
};

// The armed update's verdict as a progress display shows it: "Update complete in 14.7 s",
// or the step it failed at with what waits.
std::string UpdateVerdict(const OperationResult& result);

}  // namespace vantrel
