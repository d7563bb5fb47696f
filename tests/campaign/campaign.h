#pragma once
// The fault campaign: whole armed updates against the sensor model, a clean one as the
// reference, then the same update with a fault at each of its units in turn, each run
// checked for what the tool promises.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/update_journal.h"
#include "sensor_model.h"

namespace vantrel::campaign {

// The steps of an update a unit belongs to, in their order.
enum class Step { kConnect, kProgramMemory, kBackup, kNewFirmware, kRestore, kReconnect };
inline constexpr int kStepCount = 6;
const char* StepName(Step step);

// What goes wrong at a unit.
enum class Fault {
    kCutBefore,
    kCutAfter,
    // The control unit's reply.
    kSilence,
    kRefuseOrder,
    kRefuseComm,
    kRefuseOther,
    kBadHeaderCrc,
    kBadStartByte,
    kShortData,
    kBadDataCrc,
    kSplitHeader,
    kSurplus,
    kLateReply,
    kHangup,
    kHugeLength,
    kHalfData,
    kSilentWrite,
    // The boot loader; the prompt's faults at the first record of a download.
    kNoPrompt,
    kLatePrompt,
    kErrorBeforePrompt,
    kRecordSilence,
    kRecordError,
    kXoff,
    kLateAnswer,
    kRecordHangup,
    // The tool and the sensor.
    kToolKilled,
    kPowerCycled,
};
inline constexpr int kFaultCount = 27;
const char* FaultName(Fault fault);
std::optional<Fault> FaultNamed(const std::string& name);

struct Unit {
    sim::UnitEvent event;
    Step step = Step::kConnect;
    unsigned restart = 0;      // the boot loader's start it belongs to (records)
    bool firstRecord = false;  // the first record of a download
};

// A reference update: the sensor's size and the project's page map.
struct Reference {
    std::string name;
    unsigned pages = 16;
    std::int32_t microcontroller = 8322;
    unsigned mappedPages = 16;  // pages 0..mappedPages-1 go back where they came from
    std::string directory;      // project, S-record files
    bool verifyRestoredPages = false;  // the tool's option: restored pages are read back
    bool fieldBootLoader = false;      // the sensor's boot loader as FieldBootLoader plays it
    std::string ProjectFile() const { return directory + "/project.ini"; }
};

// Where runs keep their files: memory (/dev/shm) where there is some, since the tool syncs
// what it writes and thousands of runs would wait on the disk; else the temporary directory.
std::string ScratchRoot();

// Writes the project and its two S-record files into the reference's directory.
void WriteReferenceFiles(const Reference& reference);

struct Placed {
    Fault fault;
    std::size_t unit;  // index into the clean update's units
};

// ---- the technician's choices after the first fault ----

// The way out the technician takes first; later, the tool's own advice.
enum class Way {
    kAdvice,       // the first advice the command line prints
    kResume,       // vantrel resume
    kUpdateAgain,  // the window's Arm, answering the start-over question yes
    kDiscard,      // vantrel update --discard-journal
    kOtherSensor,  // --other-sensor, where the technician knows the sensor is the update's
    kRestoreFile,  // the window's restore of the file the connect's notice named
};
inline constexpr int kWayCount = 6;
// A second fault, during the technician's first action.
enum class SecondFault {
    kNone,
    kSilentSensor,  // the sensor does not answer: not reset in time
    kToolKilled,    // at a unit of that action
    kCut,           // the cable pulled at a unit of that action
};
inline constexpr int kSecondFaultCount = 4;
// What changed between the faulty update and the technician's first action.
enum class Between {
    kNothing,
    kSwapped,         // another sensor on the port first; the update's comes back after
    kVersionChanged,  // the new firmware names itself with another version
    kOtherPort,       // the update's sensor comes back on another port
};
inline constexpr int kBetweenCount = 4;
// The state directory during the faulty update.
enum class StateTrouble { kNone, kArchiveUnwritable, kStateUnwritable };
inline constexpr int kStateTroubleCount = 3;
// A file of the update that is wrong from the start.
enum class FileTrouble { kNone, kDamagedFirmware, kDanglingBackupLink };
inline constexpr int kFileTroubleCount = 3;

struct Choices {
    Way way = Way::kAdvice;
    SecondFault second = SecondFault::kNone;
    std::size_t secondAt = 0;  // the unit of the action a kill or cut strikes at
    Between between = Between::kNothing;
    StateTrouble state = StateTrouble::kNone;
    // Meanwhile another sensor's update writes its backup under the same name.
    bool backupReplaced = false;
    FileTrouble file = FileTrouble::kNone;
    // The first advice only, as the campaign ran before it learnt the choices.
    bool FirstAdviceOnly() const {
        return way == Way::kAdvice && second == SecondFault::kNone &&
               between == Between::kNothing && state == StateTrouble::kNone && !backupReplaced &&
               file == FileTrouble::kNone;
    }
};
const char* WayName(Way way);
const char* SecondFaultName(SecondFault fault);
const char* BetweenName(Between between);
const char* StateTroubleName(StateTrouble trouble);
const char* FileTroubleName(FileTrouble trouble);
// "way=discard between=swapped ...": only what differs from the first advice.
std::string Describe(const Choices& choices);
// Reads the words Describe writes; nothing for a word it does not know.
std::optional<Choices> ChoicesNamed(const std::vector<std::string>& words);

struct RunResult {
    bool succeeded = false;  // the tool said the update succeeded
    bool killed = false;
    bool failedAsShould = false;  // no promise broken by the faulty run
    bool recovered = false;       // the sensor ends with new firmware and its EEPROM
    bool silentDamage = false;    // a silent write the tool could not see
    int operatorActions = 0;
    double virtualSeconds = 0.0;
    std::vector<std::string> violations;  // "false success", "partial file: ..." etc.
    std::string transcript;               // what the tool showed, run and recovery
    // The faulty run's end, before any recovery: as a run over a real line can be compared.
    bool eepromAsExpected = false;
    std::optional<UpdateStep> journalStep;  // of the unfinished update, if one is left
};

// The simulator's --fault arguments that put the model's own faults of the schedule where
// the campaign puts them (the line, the tool and the power have none).
std::vector<std::string> SimulatorFaults(const std::vector<Placed>& faults,
                                         const std::vector<Unit>& units);
// The EEPROM an update of the reference must leave, as the simulator's EEPROM file holds it.
std::vector<std::uint8_t> ExpectedEepromOf(const Reference& reference);
inline constexpr const char* kFirmwareAt = "8000";

class Campaign {
public:
    explicit Campaign(Reference reference);

    // Runs the clean update; false when it did not succeed as it should.
    bool Calibrate(std::string& problem);
    const std::vector<Unit>& Units() const { return units_; }
    const Reference& Ref() const { return reference_; }
    // Whether the fault means anything at the unit.
    bool Applies(Fault fault, const Unit& unit) const;
    RunResult Run(const std::vector<Placed>& faults, const Choices& choices = {}) const;

private:
    RunResult RunInProcess(const std::vector<Placed>& faults, const Choices& choices) const;
    RunResult RunKilled(const std::vector<Placed>& faults, const Choices& choices) const;

    Reference reference_;
    std::vector<Unit> units_;
};

}  // namespace vantrel::campaign
