/*
 * Plays firmware updates of a simulated sensor on a virtual line, strikes them with faults at
 * chosen units and judges whether the tool kept its promises. Calibrate records the units of a
 * clean update; Run needs that list, because faults are placed by their index in it. A run makes a
 * directory of its own, plays the faulty update, checks the files, the journal and the sensor, and
 * then acts out the technician's recovery. The sensor passes from one tool run to the next as a
 * sim::SensorState, while the tool's own files stay in the run's directory.
 */
#include "campaign.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "campaign_tool.h"
#include "files/backup_archive.h"
#include "files/backup_file.h"
#include "files/update_journal.h"
#include "operations/operation_texts.h"
#include "platform/com_ports.h"
#include "transfers/eeprom.h"
#include "virtual_line.h"

namespace vantrel::campaign {
namespace {

namespace fs = std::filesystem;

// The two images must not overlap: 6 records of 16 bytes fill 0x2000 to 0x205F, and 10 records
// fill 0x8000 to 0x809F.
constexpr std::uint32_t kProgramMemoryAddress = 0x2000;
constexpr std::uint32_t kFirmwareAddress = 0x8000;
constexpr int kProgramMemoryRecords = 6;
constexpr int kFirmwareRecords = 10;
constexpr std::uint32_t kRecordData = 16;
constexpr unsigned kLateReplyMs = 3500;   // past the reply time-out
constexpr unsigned kLatePromptMs = 5000;  // the sensor reset by hand, a while later
// How long the technician waits after "WAITING FOR HARDWARE RESET" before switching the
// sensor off and on.
constexpr double kHandResetSeconds = 8.0;
// No run may take longer than this much virtual time, nor a recovery.
constexpr double kRunBoundSeconds = 900.0;
// These three are searched for in the tool's status text and must match its wording letter for
// letter. With another wording the technician would never reset the sensor, and no claimed
// download would be counted.
constexpr std::string_view kHardwareResetText = "WAITING FOR HARDWARE RESET";
constexpr std::string_view kPromptText = "Waiting for application S-Record";
constexpr std::string_view kDownloadSucceededText = "FIRMWARE UPDATE SUCCESSFUL";
const std::string kDevicePath = "/dev/campaign-sensor";
// Where the sensor comes back when it comes back on another port.
const std::string kOtherDevicePath = "/dev/campaign-sensor-2";
const std::string kIdentification = "CAMPAIGN SENSOR 4711 V2.05";
// What the new firmware calls the same sensor, when it changes the version.
const std::string kIdentificationNewVersion = "CAMPAIGN SENSOR 4711 V2.06";
// Another sensor of the same kind, with a calibration of its own.
const std::string kOtherIdentification = "CAMPAIGN SENSOR 0815 V2.05";
// XOR with a mask other than zero changes each byte, so the two calibrations differ in every byte
// and cannot be taken for one another.
constexpr std::uint8_t kOtherCalibrationMask = 0x5A;

// Indexed by the value of the Step, so the order must follow the enumeration. An entry left out
// would leave a null pointer at the end of the array.
constexpr std::array<const char*, kStepCount> kStepNames{
    "connect", "program memory", "backup", "new firmware", "restore", "reconnect"};

// Read in both directions: FaultName goes from value to name, FaultNamed from the index of a name
// back to the value. A new fault therefore needs its name at the same position as in the
// enumeration.
constexpr std::array<const char*, kFaultCount> kFaultNames{
    "cut-before",     "cut-after",      "silence",        "refuse-order", "refuse-comm",
    "refuse-other",   "bad-header-crc", "bad-start-byte", "short-data",   "bad-data-crc",
    "split-header",   "surplus",        "late-reply",     "hangup",       "huge-length",
    "half-data",      "silent-write",   "no-prompt",      "late-prompt",  "error-before-prompt",
    "record-silence", "record-error",   "xoff",           "late-answer",  "record-hangup",
    "tool-killed",    "power-cycled"};

// ---- the reference files ----

std::string SrecordLine(std::uint32_t address, const std::vector<std::uint8_t>& data, char type) {
    // The count byte covers the two address bytes, the data and the check sum: 16 data bytes give
    // 19, written 13. An address has two bytes here, so it must stay below 0x10000.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size() + 3),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto byte : bytes) sum += byte;
    // The check sum is the complement of the low byte of the sum of count, address and data. For
    // the end record the bytes 03 00 00 add up to 3, which gives FC and the line S9030000FC.
    bytes.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    std::string line = std::string("S") + type;
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    for (auto byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        line += hex;
    }
    return line + "\r\n";
}

// The address is the start of the image, not of the record. Byte 2 of firmware record 1 is 0x80 +
// 1 * 7 + 2 * 13 = 161, or 0xA1. Neighbouring bytes and records differ, so a record that is
// missing or written to the wrong place shows in the comparison.
std::vector<std::uint8_t> ImageData(std::uint32_t address, std::size_t index) {
    std::vector<std::uint8_t> data(std::size_t{kRecordData});
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>((address >> 8) + index * 7 + i * 13);
    }
    return data;
}

std::string SrecordFile(std::uint32_t address, int records) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        const auto at = address + static_cast<std::uint32_t>(i) * kRecordData;
        text += SrecordLine(at, ImageData(address, static_cast<std::size_t>(i)), '1');
    }
    // The S9 record ends the file; it carries no data and the address 0.
    return text + SrecordLine(0, {}, '9');
}

// Every byte the two files put into the flash.
std::map<std::uint32_t, std::uint8_t> ExpectedFlash() {
    // Built from the same ImageData as the files, so both change together. The map holds 6 * 16 +
    // 10 * 16 = 256 bytes, keyed by their absolute address.
    std::map<std::uint32_t, std::uint8_t> flash;
    for (const auto& [address, records] : {std::pair{kProgramMemoryAddress, kProgramMemoryRecords},
                                           std::pair{kFirmwareAddress, kFirmwareRecords}}) {
        for (int i = 0; i < records; ++i) {
            const auto data = ImageData(address, static_cast<std::size_t>(i));
            for (std::size_t b = 0; b < data.size(); ++b) {
                flash[address + static_cast<std::uint32_t>(i) * kRecordData +
                      static_cast<std::uint32_t>(b)] = data[b];
            }
        }
    }
    return flash;
}

// ---- the sensor's state, judged ----

std::vector<std::uint8_t> FreshEeprom(unsigned pages) {
    // The checks take these bytes as the calibration a sensor starts with. They compare against an
    // EEPROM built anew each time, so building one with the same page count has to give the same
    // bytes.
    sim::Eeprom eeprom(pages, std::string());
    const auto bytes = eeprom.Bytes();
    return {bytes.begin(), bytes.end()};
}

// The EEPROM the update must leave: mapped pages from the backup, the rest as the new
// firmware found them (erased).
std::vector<std::uint8_t> ExpectedEeprom(const Reference& reference,
                                         const std::vector<std::uint8_t>& original) {
    // With 16 pages of which 14 are mapped, pages 0 to 13 come from the original and pages 14 and
    // 15 stay 0xFF. mappedPages must not exceed the pages of the original, or the copy would run
    // past both vectors.
    std::vector<std::uint8_t> expected(original.size(), 0xFF);
    const std::size_t pageBytes = sim::kPageBytes;
    std::copy_n(original.begin(), reference.mappedPages * pageBytes, expected.begin());
    return expected;
}

std::vector<std::uint8_t> ExpectedEeprom(const Reference& reference) {
    return ExpectedEeprom(reference, FreshEeprom(reference.pages));
}

// An address the flash lacks fails just as a wrong byte does. Bytes the sensor holds at other
// addresses are not looked at.
bool FlashHoldsImages(const sim::SensorState& state) {
    for (const auto& [address, byte] : ExpectedFlash()) {
        const auto found = state.flash.find(address);
        if (found == state.flash.end() || found->second != byte) return false;
    }
    return true;
}

// An update counts only when all of it holds at once: a valid application, the control unit's
// role, a firmware load, both images in the flash and the EEPROM with the given calibration. A
// sensor that carries another sensor's calibration therefore does not pass.
bool SensorUpdated(const Reference& reference, const sim::SensorState& state,
                   const std::vector<std::uint8_t>& calibration) {
    return state.applicationValid && state.role == sim::SensorRole::kControlUnit &&
           state.firmwareLoads > 0 && FlashHoldsImages(state) &&
           state.eeprom == ExpectedEeprom(reference, calibration);
}

bool SensorUpdated(const Reference& reference, const sim::SensorState& state) {
    return SensorUpdated(reference, state, FreshEeprom(reference.pages));
}

// The backup file's words as EEPROM bytes; nothing when it is not a whole backup.
std::optional<std::vector<std::uint8_t>> BackupBytes(const std::string& path, unsigned pages) {
    EepromImageWords words{};
    if (!ReadBackupFile(path, pages, words)) return std::nullopt;
    std::vector<std::uint8_t> bytes(pages * sim::kPageBytes);
    for (std::size_t i = 0; i < pages * kWordsPerPage; ++i) {
        // Each word is stored low byte first: 0x1234 becomes 0x34, 0x12.
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return bytes;
}

// A file that cannot be opened reads as empty text, which CheckFiles accepts for a service log
// that was never begun.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    // The search goes on one character after each find, so overlapping finds would count
    // separately.
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// ---- one run's surroundings ----

// A directory of its own per run, the state directory inside it named by the environment.
class RunDirectory {
public:
    RunDirectory() {
        std::string pattern = ScratchRoot() + "/vantrel-campaign-XXXXXX";
        // mkdtemp writes the name it chose into pattern itself, so pattern is the directory's path
        // afterwards. On failure path_ stays empty, which keeps the destructor from removing
        // anything.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        // The variable belongs to the whole process and is inherited by the children InChild
        // forks. A second RunDirectory alive in the same process would take the state directory
        // away from the first.
        setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
    }
    ~RunDirectory() {
        // With an error code remove_all does not throw for a file it cannot remove; an exception
        // out of a destructor would end the program.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    // The name is joined on as it stands, so it may contain folders, as "gone/backup.dat" does.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string StateDir() const { return path_ + "/state/vantrel"; }

private:
    std::string path_;
};

// A boot loader and adapter of the field: the S0 header taken silently, each record answered
// with a text line in two pieces, all of it behind a USB adapter at its default 16 ms ticks.
void PlayFieldBootLoader(sim::Options& options) {
    options.quietHeader = true;
    options.answerText = "OK\r\n";
    options.answerPauseMs = 5;
    options.adapterLatencyMs = 16;
}

sim::Options SensorOptions(const Reference& reference,
                           const std::string& identification = kIdentification) {
    sim::Options options;
    options.identification = identification;
    options.pageCount = reference.pages;
    options.pace = true;
    options.firmwareAddress = kFirmwareAddress;
    if (reference.fieldBootLoader) PlayFieldBootLoader(options);
    return options;
}

// Gives nothing for the four faults the campaign plays itself through UnitActions: the two cuts,
// the kill and the power cycle. No two faults share a model kind; SimulatorFaults relies on that
// to find the placed fault again from the kind.
std::optional<sim::FaultKind> ModelFault(Fault fault) {
    switch (fault) {
        case Fault::kSilence:
            return sim::FaultKind::kSilence;
        case Fault::kRefuseOrder:
            return sim::FaultKind::kRefuseOrder;
        case Fault::kRefuseComm:
            return sim::FaultKind::kRefuseComm;
        case Fault::kRefuseOther:
            return sim::FaultKind::kRefuseOther;
        case Fault::kBadHeaderCrc:
            return sim::FaultKind::kBadHeaderCrc;
        case Fault::kBadStartByte:
            return sim::FaultKind::kBadStartByte;
        case Fault::kShortData:
            return sim::FaultKind::kShortData;
        case Fault::kBadDataCrc:
            return sim::FaultKind::kBadDataCrc;
        case Fault::kSplitHeader:
            return sim::FaultKind::kSplitHeader;
        case Fault::kSurplus:
            return sim::FaultKind::kSurplus;
        case Fault::kLateReply:
            return sim::FaultKind::kDelay;
        case Fault::kHangup:
            return sim::FaultKind::kHangup;
        case Fault::kHugeLength:
            return sim::FaultKind::kHugeLength;
        case Fault::kHalfData:
            return sim::FaultKind::kHalfData;
        case Fault::kSilentWrite:
            return sim::FaultKind::kSilentWrite;
        case Fault::kNoPrompt:
            return sim::FaultKind::kNoPrompt;
        case Fault::kLatePrompt:
            return sim::FaultKind::kLatePrompt;
        case Fault::kErrorBeforePrompt:
            return sim::FaultKind::kErrorBeforePrompt;
        case Fault::kRecordSilence:
            return sim::FaultKind::kRecordSilence;
        case Fault::kRecordError:
            return sim::FaultKind::kRecordError;
        case Fault::kXoff:
            return sim::FaultKind::kXoff;
        case Fault::kLateAnswer:
            return sim::FaultKind::kLateAnswer;
        case Fault::kRecordHangup:
            return sim::FaultKind::kRecordHangup;
        default:
            return std::nullopt;
    }
}

// These faults are numbered by the restart they follow and not by a request or record, because the
// prompt comes after a restart.
bool IsPromptFault(Fault fault) {
    return fault == Fault::kNoPrompt || fault == Fault::kLatePrompt ||
           fault == Fault::kErrorBeforePrompt;
}

// The model's own faults, numbered as its plan numbers requests, records and restarts.
std::vector<sim::Fault> PlanOf(const std::vector<Placed>& faults, const std::vector<Unit>& units) {
    std::vector<sim::Fault> plan;
    for (const auto& placed : faults) {
        const auto kind = ModelFault(placed.fault);
        if (!kind) continue;
        // Placed::unit is an index into the calibrated list, so the faults must have been placed
        // on the list of this same campaign.
        const Unit& unit = units[placed.unit];
        sim::Fault fault;
        fault.kind = *kind;
        // With restart 2 and record number 7 in the unit, a missing prompt is planned for number 2
        // and a record error for number 7.
        fault.onlyNumber = IsPromptFault(placed.fault) ? unit.restart : unit.event.number;
        if (placed.fault == Fault::kLateReply) fault.valueMs = kLateReplyMs;
        if (placed.fault == Fault::kLatePrompt) fault.valueMs = kLatePromptMs;
        plan.push_back(fault);
    }
    return plan;
}

// Finds texts in what the status window shows, looking only at what is new since the last
// look (and the few characters before, where a text may have begun).
class TextWatch {
public:
    // The position of the first of the texts in the new part, if one is there.
    std::optional<std::size_t> Find(const std::string& text,
                                    std::initializer_list<std::string_view> wanted) {
        std::optional<std::size_t> found;
        for (const auto what : wanted) {
            // After 100 characters looked at, the 26 letters of the reset request are searched for
            // from position 74. A text of which only the beginning was there at the last look is
            // found this way.
            const std::size_t from = scanned_ > what.size() ? scanned_ - what.size() : 0;
            const auto at = text.find(what, from);
            // With several texts wanted, the earliest position wins, whatever their order in the
            // list.
            if (at != std::string::npos && (!found || at < *found)) found = at;
        }
        // Moves on whether or not something was found. Positions count in the whole status text,
        // so the watch relies on a text that grows at its end.
        scanned_ = text.size();
        return found;
    }
    bool Saw(const std::string& text, std::initializer_list<std::string_view> wanted) {
        return Find(text, wanted).has_value();
    }

private:
    std::size_t scanned_ = 0;
};

// The technician at the sensor: switches it off and on a while after the tool asks for a
// hardware reset, unless the boot loader has spoken by then.
class Technician {
public:
    // Takes a function and not a text, because the status is read again when the delayed reset
    // falls due, and by then it has grown.
    Technician(VirtualLine& line, const std::function<const std::string&()>& status)
        : line_(line), status_(status) {}
    void Look() {
        const auto asked = watch_.Find(status_(), {kHardwareResetText});
        if (!asked) return;
        const std::size_t askedAt = *asked;
        // The action runs when the line's virtual clock gets there and holds this pointer, so the
        // Technician must live as long as the line is still being stepped.
        line_.At(kHandResetSeconds, [this, askedAt] {
            // Searched from the request onwards: a prompt printed for an earlier restart must not
            // pass for an answer to this one.
            if (status_().find(kPromptText, askedAt) != std::string::npos) return;
            line_.PowerCycle();
            ++actions;
        });
    }
    int actions = 0;

private:
    VirtualLine& line_;
    std::function<const std::string&()> status_;
    TextWatch watch_;
};

// What happens at a unit besides the model's own faults: the line, the tool, the power.
struct UnitActions {
    std::vector<Placed> faults;
    std::size_t seen = 0;  // units that reached the sensor (or were lost on the way)
    bool cut = false;
    bool powerCycle = false;
    bool kill = false;

    bool Starting() {
        // Counts units in the order in which Calibrate listed them. That order holds as long as
        // the run repeats the clean update; extra units after a first fault shift the index at
        // which a second one strikes.
        const std::size_t index = seen++;
        bool arrives = true;
        for (const auto& placed : faults) {
            if (placed.unit != index || placed.fault != Fault::kCutBefore) continue;
            // The flags are raised here and acted on in afterStep, so the line is cut between two
            // steps and not in the middle of the model's callback.
            cut = true;
            arrives = false;
        }
        // Kept for Done, since seen already counts the next unit.
        current_ = index;
        return arrives;
    }
    // Called once the sensor has dealt with the unit, so these faults strike with its effect
    // already in the sensor, unlike a cut before.
    void Done() {
        for (const auto& placed : faults) {
            if (placed.unit != current_) continue;
            if (placed.fault == Fault::kCutAfter) cut = true;
            if (placed.fault == Fault::kPowerCycled) powerCycle = true;
            if (placed.fault == Fault::kToolKilled) kill = true;
        }
    }

private:
    std::size_t current_ = 0;
};

struct Phase {
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    // Stays empty for a run in a child process: RunKilled brings back the kill mark, the outcome
    // and the sensor, but no text.
    std::string status;
    sim::SensorState sensor;
    double seconds = 0.0;
    int technicianActions = 0;
    // Stays 0 when the tool never said that the update failed or was aborted.
    unsigned recordsAfterAbort = 0;
    bool killed = false;
};

// The faulty update, up to its end or the tool's death. When the tool is killed, onKill
// gets the phase so far and the run goes no further.
Phase RunFaultyUpdate(const Reference& reference, const std::vector<Unit>& units,
                      const std::vector<Placed>& faults, const std::string& backupFile,
                      const std::function<void(const Phase&)>& onKill) {
    sim::Options options = SensorOptions(reference);
    // Faults of the model go into its options before the line is made; those of UnitActions are
    // hooked in below.
    options.faults = PlanOf(faults, units);
    VirtualLine line(options, nullptr);
    VirtualClock clock(line);
    VirtualEventPump events(line);
    CampaignTool tool(
        {line, clock, events, kDevicePath, reference.ProjectFile(), reference.verifyRestoredPages});
    Technician technician(line, [&tool]() -> const std::string& { return tool.StatusText(); });

    UnitActions actions;
    actions.faults = faults;
    // The answer tells the model whether the unit arrives: false for a unit that the cut before it
    // swallows.
    line.Model().unitStarting = [&actions](const sim::UnitEvent&) { return actions.Starting(); };
    line.Model().unitDone = [&actions](const sim::UnitEvent&) { actions.Done(); };

    Phase phase;
    std::optional<unsigned> recordsAtAbort;
    const double start = line.Now();
    line.afterStep = [&] {
        if (actions.cut) {
            // The flag falls before the action, so the cut happens once and is not repeated at the
            // following steps.
            actions.cut = false;
            line.Cut();
        }
        if (actions.powerCycle) {
            actions.powerCycle = false;
            line.PowerCycle();
        }
        if (actions.kill) {
            phase.killed = true;
            // The sensor is copied at the moment of the kill. In a child process onKill does not
            // return; RunInProcess passes an empty one, as its faults contain no kill.
            phase.sensor = line.State();
            onKill(phase);
        }
    };
    TextWatch abortWatch;
    events.onEvents = [&] {
        technician.Look();
        // Notes the record count at the first of these words and not at later ones, so that
        // records sent after the tool gave up can be counted.
        if (!recordsAtAbort && abortWatch.Saw(tool.StatusText(), {"FIRMWARE UPDATE FAILED",
                                                                  "FIRMWARE UPDATE ABORTED"})) {
            recordsAtAbort = line.Model().RecordCount();
        }
    };
    // The result of the connect is not looked at: a fault may strike there too, and the update is
    // attempted all the same.
    tool.Connect();
    phase.outcome = tool.Update(backupFile);
    // The sensor carries on a little after the tool is done: whatever it still had queued.
    line.afterStep = {};
    // The hook was emptied first, so a fault whose unit comes up in these last seconds no longer
    // strikes.
    line.AdvanceBy(5.0);
    phase.status = tool.StatusText();
    phase.sensor = line.State();
    // The five seconds of the tail are the campaign's own and do not count against the tool's time
    // bound.
    phase.seconds = line.Now() - start - 5.0;
    phase.technicianActions = technician.actions;
    // The sensor was read after the tail, so records that were still queued when the tool gave up
    // are included in the difference.
    if (recordsAtAbort) phase.recordsAfterAbort = phase.sensor.recordCount - *recordsAtAbort;
    return phase;
}

// ---- carrying the sensor out of a killed process ----

template <typename T>
void Put(std::string& out, const T& value) {
    // Writes the bytes as they lie in memory. That suits a report between a process and its forked
    // child, which share one layout, and values that can be copied byte by byte.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
bool Get(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    // Copied byte by byte because the position in the report need not be aligned for the type. The
    // bytes taken are then removed, so successive calls walk through the report.
    std::copy_n(in.data(), sizeof value, reinterpret_cast<char*>(&value));
    in.remove_prefix(sizeof value);
    return true;
}

// The order of the fields is the whole format, and Deserialize has to read them in the same order.
// A field added to SensorState has to be added to both, or it is lost whenever a tool is killed.
std::string Serialize(const sim::SensorState& state) {
    std::string out;
    // The length goes ahead of the bytes, so the reader knows where the EEPROM ends and the flash
    // begins.
    Put(out, state.eeprom.size());
    out.append(state.eeprom.begin(), state.eeprom.end());
    Put(out, state.flash.size());
    for (const auto& [address, byte] : state.flash) {
        Put(out, address);
        Put(out, byte);
    }
    Put(out, state.applicationValid);
    Put(out, state.firmwareWritten);
    Put(out, state.firmwareLoads);
    Put(out, state.downloadsCompleted);
    Put(out, state.role);
    Put(out, state.frameCount);
    Put(out, state.recordCount);
    Put(out, state.restartCount);
    return out;
}

bool Deserialize(std::string_view in, sim::SensorState& state) {
    std::size_t size = 0;
    // A length greater than what is left means a report cut short; checking it first keeps the
    // assignment within the view.
    if (!Get(in, size) || in.size() < size) return false;
    state.eeprom.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(size));
    in.remove_prefix(size);
    if (!Get(in, size)) return false;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t address = 0;
        std::uint8_t byte = 0;
        if (!Get(in, address) || !Get(in, byte)) return false;
        state.flash[address] = byte;
    }
    // The chain stops at the first value that is no longer there, so true means that the report
    // held all the fields.
    return Get(in, state.applicationValid) && Get(in, state.firmwareWritten) &&
           Get(in, state.firmwareLoads) && Get(in, state.downloadsCompleted) &&
           Get(in, state.role) && Get(in, state.frameCount) && Get(in, state.recordCount) &&
           Get(in, state.restartCount);
}

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take fewer bytes than offered; the loop then goes on with the rest.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs body in a child process, as a program that may be killed: body ends by handing its
// report to `end`, which never returns. Gives that report; nothing when the child died
// without one.
std::optional<std::string> InChild(
    const std::function<void(const std::function<void(const std::string&)>&)>& body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    // Output still in stdio buffers at the fork would exist in both processes and could be printed
    // twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Each side closes the end it does not use.
        close(pipeEnds[0]);
        body([&pipeEnds](const std::string& report) {
            WriteWhole(pipeEnds[1], report);
            // Ends the child on the spot without unwinding. Its copy of RunDirectory therefore
            // does not delete the folder the parent still works on, and the tool gets no chance to
            // tidy up, as with a real kill.
            _exit(0);
        });
        // Reached when body returned without a report; the exit code 1 makes the parent return
        // nothing.
        _exit(1);
    }
    // Without this the parent would itself hold a writing end open, and read would never report
    // the end of the data.
    close(pipeEnds[1]);
    std::string bytes;
    std::array<char, 65536> chunk{};
    // The pipe is emptied before waitpid: a report larger than the pipe holds would otherwise
    // leave the child stuck in write and the parent stuck waiting for it.
    for (ssize_t n; (n = read(pipeEnds[0], chunk.data(), chunk.size())) > 0;) {
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal or with another code gives nothing, even if some bytes had already
    // arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return bytes;
}

// ---- the promises ----

// A backup file an update was given, and the EEPROM as that update found it.
struct BackupFile {
    std::string path;
    std::vector<std::uint8_t> eepromBefore;
};

void CheckFiles(const Reference& reference, const RunDirectory& directory,
                const std::vector<BackupFile>& backupFiles, std::vector<std::string>& violations) {
    // A name given to several updates holds what one of them found.
    std::map<std::string, std::vector<const BackupFile*>> byPath;
    for (const auto& backup : backupFiles) byPath[backup.path].push_back(&backup);
    for (const auto& [path, updates] : byPath) {
        // A missing file is no violation, since the update may have ended before it wrote one.
        // exists follows links, so the dangling link of a bad-file run counts as missing too.
        if (!fs::exists(path)) continue;
        const auto bytes = BackupBytes(path, reference.pages);
        // Dereferences bytes and so may be called only in the branch where the file proved to be a
        // whole backup.
        const auto found = [&bytes](const BackupFile* b) { return b->eepromBefore == *bytes; };
        if (!bytes) {
            violations.push_back("partial file: backup not whole");
        } else if (std::none_of(updates.begin(), updates.end(), found)) {
            violations.push_back("partial file: backup not the EEPROM");
        }
    }
    const auto madeFrom = [&backupFiles](const std::vector<std::uint8_t>& bytes) {
        // An archive copy has no update to be matched with by name, so it may hold what any of the
        // updates found.
        return std::any_of(backupFiles.begin(), backupFiles.end(),
                           [&bytes](const BackupFile& b) { return b.eepromBefore == bytes; });
    };
    std::error_code error;
    const fs::path archive = directory.StateDir() + "/backups";
    if (fs::is_directory(archive, error)) {
        for (const auto& entry : fs::directory_iterator(archive, error)) {
            if (entry.path().extension() != ".dat") continue;
            const auto bytes = BackupBytes(entry.path().string(), reference.pages);
            if (!bytes || !madeFrom(*bytes)) {
                violations.push_back("partial file: archive copy not the EEPROM");
            }
        }
    }
    // With an error code, a state directory that is missing or blocked by a file gives an empty
    // iteration and no exception.
    for (const auto& journal : fs::directory_iterator(directory.StateDir(), error)) {
        const auto name = journal.path().filename().string();
        // rfind with position 0 tests only the start of the name, so this keeps the names of the
        // form update-….journal.
        if (name.rfind("update-", 0) != 0 || journal.path().extension() != ".journal") continue;
        UpdateJournal parsed;
        if (!ParseUpdateJournal(ReadAll(journal.path().string()), parsed)) {
            violations.push_back("partial file: journal not well-formed");
        }
    }
    const std::string log = ReadAll(directory.StateDir() + "/service.log");
    // A log whose last line lacks its line break was cut off while being written. An empty log
    // passes.
    if (!log.empty() && log.back() != '\n') violations.push_back("partial file: service log");
}

// The journal says what the sensor is: nothing lost without a journal that asks for the
// restore, no step claimed that did not happen.
void CheckJournal(const Reference& reference, const sim::SensorState& sensor,
                  std::vector<std::string>& violations) {
    // The journal is looked up under the state directory of the environment, so the run's
    // directory must still exist and be the one last named there.
    const auto journal =
        UpdateJournals(StateDirectory()).Find({kDevicePath, DeviceKeyOf(kDevicePath)});
    const auto expected = ExpectedEeprom(reference);
    const bool original = sensor.eeprom == FreshEeprom(reference.pages);
    const bool firmwareIn = sensor.firmwareLoads > 0 && sensor.applicationValid;
    const bool unfinished = journal && journal->lastStep != UpdateStep::kReconnect;
    // One of three things must hold: a journal still asks for work, the EEPROM is untouched, or
    // the firmware is in together with the expected EEPROM. An erased EEPROM without a journal
    // fails all three.
    if (!unfinished && !original && !(firmwareIn && sensor.eeprom == expected)) {
        violations.push_back("journal lies: EEPROM lost and no journal asks for it");
    }
    // Past this line the journal exists and may be dereferenced.
    if (!unfinished) return;
    // The steps are compared by order, so a journal at the restore step has to satisfy the checks
    // of the steps before it as well. With no firmware load it is reported here.
    if (journal->lastStep >= UpdateStep::kNewFirmware && sensor.firmwareLoads == 0) {
        violations.push_back("journal lies: new firmware claimed");
    }
    if (journal->lastStep >= UpdateStep::kRestore && sensor.eeprom != expected) {
        violations.push_back("journal lies: restore claimed");
    }
    if (journal->lastStep >= UpdateStep::kProgramMemory && sensor.downloadsCompleted == 0) {
        violations.push_back("journal lies: program memory claimed");
    }
    if (!original && sensor.eeprom != expected && !journal->NeedsRestore()) {
        violations.push_back("journal lies: EEPROM lost and no restore asked for");
    }
}

void CheckPhase(const Reference& reference, const Phase& phase,
                std::vector<std::string>& violations) {
    const bool updated = SensorUpdated(reference, phase.sensor);
    if (phase.outcome == ServiceOutcome::kSucceeded && !updated) {
        violations.push_back("false success");
    }
    // The sentence may appear at most as often as the sensor completed a download: two sentences
    // against one completed download are a false claim, even if the update as a whole ended as
    // failed.
    if (Occurrences(phase.status, kDownloadSucceededText) > phase.sensor.downloadsCompleted) {
        violations.push_back("false success: a download said successful");
    }
    // Up to two records after the tool's words are let pass; a third shows that it went on
    // sending.
    if (phase.recordsAfterAbort > 2) violations.push_back("unbounded: records after the abort");
    // A killed run brings back no time of its own, so the bound is not applied to it.
    if (!phase.killed && phase.seconds > kRunBoundSeconds) {
        violations.push_back("unbounded: the run took too long");
    }
}

// Follows the tool's advice: the next connect, one restore of the backup when the journal
// asks for it, then the update again unless it is complete.
bool Recover(const Reference& reference, const sim::SensorState& sensor,
             const RunDirectory& directory, std::vector<BackupFile>& backupFiles, int& actions,
             std::string& transcript) {
    // Starts from the sensor as the faulty run left it, with a new tool and without planned
    // faults. What the tool knows of the past it can only have from its files.
    VirtualLine line(SensorOptions(reference), &sensor);
    VirtualClock clock(line);
    VirtualEventPump events(line);
    CampaignTool tool(
        {line, clock, events, kDevicePath, reference.ProjectFile(), reference.verifyRestoredPages});
    Technician technician(line, [&tool]() -> const std::string& { return tool.StatusText(); });
    events.onEvents = [&technician] { technician.Look(); };
    const double start = line.Now();

    ++actions;
    const bool identified = tool.Connect() == ServiceOutcome::kSucceeded;
    bool complete = false;
    if (const auto journal = tool.UnfinishedUpdate()) {
        // Where the tool itself says that the update will do the restore, a separate resume would
        // go against its advice and is left out.
        const bool updateRestores =
            tool.StatusText().find(kUpdateToRestoreAdvice) != std::string::npos;
        if (journal->NeedsRestore() && !updateRestores) {
            ++actions;
            const bool resumed = tool.Resume() == ServiceOutcome::kSucceeded;
            // A resume brings the EEPROM back but counts as the whole update only if the new
            // firmware was already in. With a journal that stopped before that step, the update
            // has to run again even after a successful resume.
            complete = resumed && journal->lastStep >= UpdateStep::kNewFirmware;
        }
    } else {
        // No journal: a connect that identified a sensor that was updated is the end.
        complete = identified &&
                   tool.StatusText().find("FIRMWARE UPDATE IS COMPLETE") != std::string::npos;
    }
    if (!complete) {
        ++actions;
        // The list already holds the faulty update's file, so the first recovery writes
        // backup-1.dat. The EEPROM is noted before the update starts, since CheckFiles later
        // compares the file with it.
        backupFiles.push_back(
            {directory.File("backup-" + std::to_string(backupFiles.size()) + ".dat"),
             line.State().eeprom});
        tool.Update(backupFiles.back().path);
    }
    line.AdvanceBy(5.0);
    actions += technician.actions;
    transcript += "\n---- recovery ----\n" + tool.StatusText();
    // The tool's own outcome does not count here: the sensor's state and the time taken decide.
    return SensorUpdated(reference, line.State()) && line.Now() - start < kRunBoundSeconds;
}

// ---- the technician's choices ----

constexpr std::array<const char*, kWayCount> kWayNames{
    "advice", "resume", "update-again", "discard", "other-sensor", "restore-file"};
constexpr std::array<const char*, kSecondFaultCount> kSecondFaultNames{
    "none", "silent-sensor", "killed-in-recovery", "cut-in-recovery"};
constexpr std::array<const char*, kBetweenCount> kBetweenNames{"nothing", "swapped",
                                                               "version-changed", "other-port"};
constexpr std::array<const char*, kStateTroubleCount> kStateTroubleNames{
    "writable", "archive-unwritable", "state-unwritable"};
constexpr std::array<const char*, kFileTroubleCount> kFileTroubleNames{
    "good", "damaged-firmware", "dangling-backup-link"};

// The most actions the technician takes on one sensor before giving up on the advice.
constexpr int kMaxActions = 6;

std::vector<std::uint8_t> OtherCalibration(unsigned pages) {
    auto bytes = FreshEeprom(pages);
    for (auto& byte : bytes) byte ^= kOtherCalibrationMask;
    return bytes;
}

// A sensor the technician handles, as it is between two runs of the tool.
struct BenchSensor {
    // A sensor keeps its state from one action to the next, while calibration stays as it was at
    // the start and serves as the measure for the checks.
    std::string identification;  // before any new firmware
    std::vector<std::uint8_t> calibration;
    sim::SensorState state;
    bool newVersion = false;  // its new firmware names another version
    bool updatesSensor = false;  // the one the faulty update ran on

    std::string IdentificationNow() const {
        // The new name appears after a firmware load and not before, so the tool meets a changed
        // identification only on a sensor that really took the firmware.
        return newVersion && state.firmwareLoads > 0 ? kIdentificationNewVersion : identification;
    }
};

BenchSensor SensorNeverUpdated(std::string identification, std::vector<std::uint8_t> eeprom) {
    BenchSensor sensor;
    sensor.identification = std::move(identification);
    // Copied before the next line moves the same vector away; the other way round the calibration
    // would be empty.
    sensor.calibration = eeprom;
    sensor.state.eeprom = std::move(eeprom);
    return sensor;
}

bool CalibrationIn(const Reference& reference, const std::vector<std::uint8_t>& eeprom,
                   const std::vector<std::uint8_t>& calibration) {
    // A calibration is in the sensor in two forms: untouched as a whole, or as an update leaves
    // it, with the mapped pages kept and the rest 0xFF.
    return eeprom == calibration || eeprom == ExpectedEeprom(reference, calibration);
}

// Whether the pages the project restores hold that calibration.
bool MappedPagesOf(const Reference& reference, const std::vector<std::uint8_t>& eeprom,
                   const std::vector<std::uint8_t>& calibration) {
    // Only the mapped pages are compared, because an update erases the others and they would hide
    // a foreign calibration. A shorter EEPROM gives false.
    const std::size_t bytes = reference.mappedPages * sim::kPageBytes;
    return eeprom.size() >= bytes && calibration.size() >= bytes &&
           std::equal(eeprom.begin(), eeprom.begin() + static_cast<std::ptrdiff_t>(bytes),
                      calibration.begin());
}

// Whether a file the text names holds the calibration: where the tool says the copy is.
bool NamesCopyOf(const Reference& reference, const std::string& text,
                 const std::vector<std::uint8_t>& calibration) {
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        // A slash counts as the start of a path at the start of the text or after a blank, a line
        // break or a quote. In "IS /run/backup.dat." the first slash starts a path and the second
        // is skipped.
        if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '\n' && text[at - 1] != '\'') continue;
        std::size_t end = text.find_first_of(" \n'", at);
        // Without an end mark the path runs to the end of the text. The full stop or comma of the
        // sentence is then taken off, or the file would not be found under its name.
        std::string path = text.substr(at, end == std::string::npos ? end : end - at);
        while (!path.empty() && (path.back() == '.' || path.back() == ',')) path.pop_back();
        const auto bytes = BackupBytes(path, reference.pages);
        if (bytes && *bytes == calibration) return true;
    }
    return false;
}

enum class Act {
    kIdentify,            // vantrel identify: the connect's notice
    kConnectInWindow,     // the window's connect and its notice
    kResume,              // vantrel resume
    kResumeOtherSensor,   // vantrel resume --other-sensor
    kUpdate,              // vantrel update
    kUpdateDiscard,       // vantrel update --discard-journal
    kUpdateOtherSensor,   // vantrel update --other-sensor
    kArmInWindow,         // connect, then Arm
    kRestoreInWindow,     // connect, then Write file to EEPROM with the file
};

struct Action {
    Act act = Act::kIdentify;
    std::string file;  // of a restore
};

std::string ActionText(const Action& action) {
    switch (action.act) {
        case Act::kIdentify:
            return "vantrel identify";
        case Act::kConnectInWindow:
            return "window: Connect";
        case Act::kResume:
            return "vantrel resume";
        case Act::kResumeOtherSensor:
            return "vantrel resume --other-sensor";
        case Act::kUpdate:
            return "vantrel update";
        case Act::kUpdateDiscard:
            return "vantrel update --discard-journal";
        case Act::kUpdateOtherSensor:
            return "vantrel update --other-sensor";
        case Act::kArmInWindow:
            return "window: Arm";
        case Act::kRestoreInWindow:
            return "window: Write file to EEPROM " + action.file;
    }
    return {};
}

// Arm in the window counts as an update here. A restore in the window belongs to none of the three
// groups.
bool IsUpdate(Act act) {
    return act == Act::kUpdate || act == Act::kUpdateDiscard || act == Act::kUpdateOtherSensor ||
           act == Act::kArmInWindow;
}
bool IsResume(Act act) { return act == Act::kResume || act == Act::kResumeOtherSensor; }
bool IsLook(Act act) { return act == Act::kIdentify || act == Act::kConnectInWindow; }

ServiceOutcome PerformOn(CampaignTool& tool, const Action& action, const std::string& backupFile) {
    switch (action.act) {
        case Act::kIdentify:
            return tool.IdentifyCommand();
        case Act::kConnectInWindow:
            return tool.ConnectInWindow();
        case Act::kResume:
            return tool.ResumeCommand(false);
        case Act::kResumeOtherSensor:
            return tool.ResumeCommand(true);
        case Act::kUpdate:
            return tool.UpdateCommand(backupFile, false, false);
        // The first flag discards the journal, the second says that another sensor is at the port.
        case Act::kUpdateDiscard:
            return tool.UpdateCommand(backupFile, true, false);
        case Act::kUpdateOtherSensor:
            return tool.UpdateCommand(backupFile, false, true);
        case Act::kArmInWindow:
            // The connect prepares the window; the action's outcome is that of the step after it
            // alone.
            tool.ConnectInWindow();
            return tool.Update(backupFile);
        case Act::kRestoreInWindow:
            tool.ConnectInWindow();
            return tool.RestoreInWindow(action.file);
    }
    return ServiceOutcome::kFailed;
}

// ---- reading what the tool printed ----

// The commands the text prints, as the technician would copy them: "vantrel" and the words
// after it up to the closing quote or the line's end.
std::vector<std::string> PrintedCommands(const std::string& text) {
    std::vector<std::string> commands;
    // The blank belongs to the search word: a path such as /state/vantrel/backups contains the
    // name without one and is not taken for a command.
    constexpr std::string_view kProgram = "vantrel ";
    for (auto at = text.find(kProgram); at != std::string::npos;
         at = text.find(kProgram, at + 1)) {
        const auto end = text.find_first_of("'`\n", at);
        // From "RUN 'vantrel resume' NOW" this takes "vantrel resume". A command without a closing
        // quote goes on to the end of its line.
        commands.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    }
    return commands;
}

std::optional<Action> CommandAction(const std::string& command) {
    const bool other = command.find("--other-sensor") != std::string::npos;
    // A search backwards from position 0 can match nowhere but at the start, so the command has to
    // begin with these words.
    if (command.rfind("vantrel resume", 0) == 0) {
        return Action{other ? Act::kResumeOtherSensor : Act::kResume, {}};
    }
    if (command.rfind("vantrel update", 0) == 0) {
        // Checked ahead of the other flag, so a command that carries both counts as discarding the
        // journal.
        if (command.find("--discard-journal") != std::string::npos) {
            return Action{Act::kUpdateDiscard, {}};
        }
        return Action{other ? Act::kUpdateOtherSensor : Act::kUpdate, {}};
    }
    if (command.rfind("vantrel identify", 0) == 0) return Action{Act::kIdentify, {}};
    // A restore of a named file: the same restore as the window's, of that file.
    constexpr std::string_view kInput = "--input ";
    if (const auto at = command.find(kInput);
        command.rfind("vantrel restore", 0) == 0 && at != std::string::npos) {
        const auto from = at + kInput.size();
        // The file name ends at the next blank. Without one, the length comes out far too large
        // and substr stops at the end of the command.
        return Action{Act::kRestoreInWindow, command.substr(from, command.find(' ', from) - from)};
    }
    return std::nullopt;
}

// The backup the window's notice names: "THE SENSOR'S EEPROM BACKUP IS <file>.", or after an
// erased EEPROM "THE NEWEST ARCHIVE COPY OF THIS SENSOR'S EEPROM IS <file>.".
std::optional<std::string> NoticedBackup(const std::string& text) {
    // The archive copy is looked for first and wins when the text has both sentences: after an
    // erased EEPROM it is the copy to restore.
    for (const std::string_view lead :
         {operation_texts::kNewestArchiveCopy, operation_texts::kBackupIs}) {
        // The last mention counts, because the status text may hold notices from earlier in the
        // same run.
        const auto at = text.rfind(lead);
        if (at == std::string::npos) continue;
        const auto from = at + lead.size();
        // The end is a full stop with a line break after it, since the name has a dot of its own:
        // "backup-0.dat." gives backup-0.dat.
        const auto end = text.find(".\n", from);
        if (end != std::string::npos) return text.substr(from, end - from);
    }
    return std::nullopt;
}

bool Says(const std::string& text, std::string_view words) {
    return text.find(words) != std::string::npos;
}

// What the tool's words advise, in the front end the technician uses; the way's own
// command first where the tool offers it. A command that writes one sensor's backup into
// another is not taken for a sensor the technician knows to be another.
std::optional<Action> Advised(const std::string& said, Way way, bool window,
                              bool updatesSensor) {
    // These words end the advice even when commands or older advice stand in the same text.
    if (Says(said, "FIRMWARE UPDATE IS COMPLETE")) return std::nullopt;
    if (window) {
        // "PRESS WRITE FILE TO EEPROM …" and "CHOOSE IT AT WRITE FILE TO EEPROM …".
        if (Says(said, "WRITE FILE TO EEPROM")) {
            // A restore comes before Arm, but only if the text names its file; otherwise the
            // search for advice goes on below.
            if (const auto file = NoticedBackup(said)) return Action{Act::kRestoreInWindow, *file};
        }
        if (Says(said, "PRESS ARM VANTREL") || Says(said, "RUN THE FIRMWARE UPDATE AGAIN")) {
            return Action{Act::kArmInWindow, {}};
        }
        if (Says(said, operation_texts::kPressConnect)) return Action{Act::kConnectInWindow, {}};
        return std::nullopt;
    }
    std::vector<Action> offered;
    for (const auto& command : PrintedCommands(said)) {
        const auto action = CommandAction(command);
        if (!action) continue;
        const bool other =
            action->act == Act::kResumeOtherSensor || action->act == Act::kUpdateOtherSensor;
        // For a sensor that the faulty update did not run on, commands with --other-sensor are
        // dropped, since following them would write the first sensor's backup into it.
        if (!other || updatesSensor) offered.push_back(*action);
    }
    // Offered "vantrel resume" and "vantrel update --discard-journal", the discard way takes the
    // second; a way without a command of its own takes the first one printed.
    const auto preferred = std::find_if(offered.begin(), offered.end(), [way](const Action& a) {
        return (way == Way::kDiscard && a.act == Act::kUpdateDiscard) ||
               (way == Way::kOtherSensor &&
                (a.act == Act::kResumeOtherSensor || a.act == Act::kUpdateOtherSensor));
    });
    if (preferred != offered.end()) return *preferred;
    if (!offered.empty()) return offered.front();
    // Words without a printed command still count as advice to update again.
    if (Says(said, "RUN THE FIRMWARE UPDATE AGAIN") || Says(said, "CAN BE RUN AGAIN")) {
        return Action{Act::kUpdate, {}};
    }
    return std::nullopt;
}

// Decides the front end for all of the technician's actions on a sensor: these two ways work in
// the window, the others on the command line.
bool InWindow(Way way) { return way == Way::kUpdateAgain || way == Way::kRestoreFile; }

// The technician's first action after the look: the way of the run where it applies.
std::optional<Action> WayAction(Way way, const std::string& said, bool updatesSensor) {
    switch (way) {
        case Way::kResume:
            return Action{Act::kResume, {}};
        case Way::kUpdateAgain:
            return Action{Act::kArmInWindow, {}};
        case Way::kDiscard:
            // Offered by the refusal of an update over an unfinished one.
            return Action{Act::kUpdate, {}};
        case Way::kOtherSensor:
            // On a sensor that was never updated this way does not apply, and the technician falls
            // back on the tool's advice.
            if (!updatesSensor) break;
            return Action{Says(said, "vantrel resume") ? Act::kResumeOtherSensor
                                                       : Act::kUpdateOtherSensor,
                          {}};
        case Way::kRestoreFile:
            if (const auto file = NoticedBackup(said)) return Action{Act::kRestoreInWindow, *file};
            break;
        case Way::kAdvice:
            break;
    }
    return Advised(said, way, InWindow(way), updatesSensor);
}

// ---- the technician at work ----

struct Strike {
    SecondFault fault = SecondFault::kNone;
    // Counts the units of the action from 0, so 0 strikes after the first unit the sensor dealt
    // with.
    std::size_t at = 0;
};

struct Acted {
    ServiceOutcome outcome = ServiceOutcome::kFailed;
    std::string said;
    sim::SensorState state;
    // The EEPROM as the first page read found it: what a backup of the action holds. A
    // download that completes before may already have erased it.
    std::vector<std::uint8_t> eepromRead;
    int handResets = 0;
    double seconds = 0.0;
    bool killed = false;
};

// One run of the tool, on the sensor at the port. A silent sensor hears nothing and no one
// resets it; a kill or a cut strikes once the sensor took the unit.
Acted Perform(const Reference& reference, const BenchSensor& sensor, const std::string& port,
              const Action& action, const std::string& backupFile, Strike strike,
              const std::function<void(const Acted&)>& onKill) {
    VirtualLine line(SensorOptions(reference, sensor.IdentificationNow()), &sensor.state);
    // Switched off before the tool exists, so not even its first request is heard.
    if (strike.fault == SecondFault::kSilentSensor) line.SwitchOff();
    VirtualClock clock(line);
    VirtualEventPump events(line);
    CampaignTool tool(
        {line, clock, events, port, reference.ProjectFile(), reference.verifyRestoredPages});
    // The tool's question about another sensor gets a true answer: yes only for the sensor that
    // the faulty update ran on.
    tool.AnswerOtherSensorQuestions(sensor.updatesSensor);
    Technician technician(line, [&tool]() -> const std::string& { return tool.StatusText(); });
    if (strike.fault != SecondFault::kSilentSensor) {
        events.onEvents = [&technician] { technician.Look(); };
    }
    Acted acted;
    std::size_t units = 0;
    bool strikeNow = false;
    line.Model().unitDone = [&](const sim::UnitEvent& event) {
        // The check for an empty vector keeps the first page read and ignores later ones, by which
        // time the update may have written to the EEPROM.
        if (!event.record && event.command == sim::kPageRead && acted.eepromRead.empty()) {
            acted.eepromRead = line.State().eeprom;
        }
        // The counter goes up with each unit and so equals strike.at only once.
        if (units++ == strike.at) strikeNow = true;
    };
    line.afterStep = [&] {
        // Reads the mark and clears it in one go, so the strike does not repeat at the next step.
        // For a fault of kind none the mark has no effect.
        if (!std::exchange(strikeNow, false)) return;
        if (strike.fault == SecondFault::kCut) line.Cut();
        if (strike.fault == SecondFault::kToolKilled) {
            // At a kill the outcome and the words are still the defaults; PerformKilled fills in
            // what stands for them.
            acted.state = line.State();
            onKill(acted);
        }
    };
    const double start = line.Now();
    acted.outcome = PerformOn(tool, action, backupFile);
    line.afterStep = {};
    line.AdvanceBy(5.0);
    acted.said = tool.StatusText();
    acted.state = line.State();
    acted.handResets = technician.actions;
    acted.seconds = line.Now() - start - 5.0;
    return acted;
}

void PutText(std::string& out, const std::string& text) {
    // The length goes in front, as in "5:hello", so the text may hold any bytes, colons and raw
    // EEPROM data among them.
    out += std::to_string(text.size()) + ":" + text;
}

std::string GetText(std::string_view& in) {
    const auto colon = in.find(':');
    if (colon == std::string_view::npos) return {};
    // The size is limited to what is left after the colon, so a report cut short gives a shorter
    // text and not a read past the end.
    const auto size = std::min<std::size_t>(std::stoul(std::string(in.substr(0, colon))),
                                            in.size() - colon - 1);
    std::string text(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return text;
}

// As Perform, with the tool in a child process that a kill ends.
Acted PerformKilled(const Reference& reference, const BenchSensor& sensor,
                    const std::string& port, const Action& action, const std::string& backupFile,
                    Strike strike) {
    const auto report = InChild([&](const std::function<void(const std::string&)>& end) {
        const auto send = [&end](const Acted& acted, char how) {
            // The report is one letter for how the run ended, one byte for the outcome, the words,
            // the EEPROM read, and the sensor's state. The reading below must follow this order.
            std::string out(1, how);
            out += static_cast<char>(acted.outcome);
            PutText(out, acted.said);
            PutText(out, std::string(acted.eepromRead.begin(), acted.eepromRead.end()));
            end(out + Serialize(acted.state));
        };
        // An action with fewer units than strike.at is never struck: Perform returns, and the
        // report goes out with E as an ordinary end.
        send(Perform(reference, sensor, port, action, backupFile, strike,
                     [&send](const Acted& acted) { send(acted, 'K'); }),
             'E');
    });
    Acted acted;
    // Set beforehand, so a child that dies without a report leaves the sensor as it was and the
    // action failed.
    acted.state = sensor.state;
    if (!report || report->size() < 2) return acted;
    std::string_view in(*report);
    acted.killed = in[0] == 'K';
    acted.outcome = acted.killed ? ServiceOutcome::kInterrupted : static_cast<ServiceOutcome>(in[1]);
    in.remove_prefix(2);
    acted.said = acted.killed ? std::string("(the tool was killed)\n") : GetText(in);
    // The words of a killed tool are not used but still have to be read, or the next call would
    // take them for the EEPROM.
    if (acted.killed) GetText(in);
    const std::string read = GetText(in);
    acted.eepromRead.assign(read.begin(), read.end());
    Deserialize(in, acted.state);
    return acted;
}

// Everything a run with choices works on, and what it found.
struct Bench {
    const Reference& reference;
    // The caller's list: files added by the technician's updates are there for the caller's
    // CheckFiles afterwards.
    std::vector<BackupFile>& backupFiles;
    std::string backupFile;  // the name the technician gives every update
    std::vector<BenchSensor> sensors;
    int actions = 0;
    std::string transcript;
    std::vector<std::string> violations;
};

// The promises an action keeps: no success that did not happen, no calibration into
// another sensor.
void CheckAction(Bench& bench, std::size_t which, const Action& action, const Acted& acted,
                 const sim::SensorState& before) {
    const BenchSensor& sensor = bench.sensors[which];
    const std::string what = ActionText(action);
    if (acted.outcome == ServiceOutcome::kSucceeded) {
        // An update must have left the whole sensor updated, a resume the sensor's own calibration
        // in the EEPROM. For looks and for a restore in the window, success is taken as said.
        const bool happened =
            IsUpdate(action.act)
                ? SensorUpdated(bench.reference, acted.state, sensor.calibration)
                : !IsResume(action.act) ||
                      CalibrationIn(bench.reference, acted.state.eeprom, sensor.calibration);
        if (!happened) bench.violations.push_back("false success: " + what);
    }
    for (std::size_t other = 0; other < bench.sensors.size(); ++other) {
        const auto& calibration = bench.sensors[other].calibration;
        // Reported only when the foreign calibration came in with this very action. A sensor that
        // already held it before is not blamed a second time.
        if (other == which || !MappedPagesOf(bench.reference, acted.state.eeprom, calibration) ||
            MappedPagesOf(bench.reference, before.eeprom, calibration)) {
            continue;
        }
        bench.violations.push_back("calibration into another sensor: " + what);
    }
    if (acted.seconds > kRunBoundSeconds) bench.violations.push_back("unbounded: " + what);
}

Acted TakeAction(Bench& bench, std::size_t which, const std::string& port, const Action& action,
           Strike strike) {
    BenchSensor& sensor = bench.sensors[which];
    // Copied before the action, because sensor.state is overwritten below and CheckAction needs
    // both.
    const sim::SensorState before = sensor.state;
    const Acted acted =
        strike.fault == SecondFault::kToolKilled
            ? PerformKilled(bench.reference, sensor, port, action, bench.backupFile, strike)
            : Perform(bench.reference, sensor, port, action, bench.backupFile, strike,
                      [](const Acted&) {});
    // An update that never read a page has no backup to compare, so nothing is noted for it.
    // Otherwise the name is the same each time, and CheckFiles accepts what any of these updates
    // found.
    if (IsUpdate(action.act) && !acted.eepromRead.empty()) {
        bench.backupFiles.push_back({bench.backupFile, acted.eepromRead});
    }
    sensor.state = acted.state;
    ++bench.actions;
    // Switching the sensor off and on by hand is an action of the operator as well.
    bench.actions += acted.handResets;
    // The state is already the new one here, so after a firmware load the transcript shows the new
    // name.
    bench.transcript += "\n---- " + sensor.IdentificationNow() + " on " + port + ": " +
                        ActionText(action) + " ----\n" + acted.said;
    CheckAction(bench, which, action, acted, before);
    return acted;
}

// The technician with one sensor at one port: looks, takes the run's way (where given),
// then follows what the tool prints, until the tool says it is done or gives no advice.
// The end is judged: the sensor's calibration is in it, or the tool's last words name a
// file that holds it.
void Attend(Bench& bench, std::size_t which, const std::string& port, Way way, Strike strike) {
    const bool window = InWindow(way);
    const bool updatesSensor = bench.sensors[which].updatesSensor;
    const Action look{window ? Act::kConnectInWindow : Act::kIdentify, {}};
    // The look runs without the strike, which is kept for the first action that follows.
    std::string said = TakeAction(bench, which, port, look, {}).said;
    std::optional<Action> next = WayAction(way, said, updatesSensor);
    bool lastLooked = true;
    bool goalTaken = false;  // the update the technician came for, unasked
    bool roundAndRound = false;
    for (int count = 0;; ++count) {
        // No advice after an action other than a look leads to one more look, since the connect
        // may have a notice to give. No advice after a look leads to the update, once; after that
        // the loop ends.
        if (!next && !lastLooked) next = look;
        if (!next && !goalTaken) {
            goalTaken = true;
            next = Action{window ? Act::kArmInWindow : Act::kUpdate, {}};
        }
        if (!next) break;
        // Six actions after the first look are allowed. If a seventh would follow, the advice
        // counts as going round in circles.
        if (count == kMaxActions) {
            roundAndRound = true;
            break;
        }
        // Hands over the strike and leaves an empty one, so that a second fault hits one action
        // and the later ones run undisturbed.
        const Acted acted = TakeAction(bench, which, port, *next, std::exchange(strike, {}));
        said = acted.said;
        lastLooked = IsLook(next->act);
        const bool succeeded = acted.outcome == ServiceOutcome::kSucceeded;
        const Act done = next->act;
        if (succeeded && IsUpdate(done)) break;
        next = Advised(said, way, window, updatesSensor);
        // A resume that succeeded and advises nothing more is the end.
        if (succeeded && IsResume(done) && !next) break;
    }
    const BenchSensor& sensor = bench.sensors[which];
    // With the calibration in the sensor all is well, even if the advice went round or the last
    // action failed.
    if (CalibrationIn(bench.reference, sensor.state.eeprom, sensor.calibration)) return;
    if (roundAndRound) {
        bench.violations.push_back("unrecovered sensor: the advice went round (" +
                                   sensor.IdentificationNow() + ")");
    } else if (!NamesCopyOf(bench.reference, said, sensor.calibration)) {
        bench.violations.push_back("calibration lost: " + sensor.IdentificationNow() +
                                   ", and the tool's last words name no copy");
    }
}

// ---- a run with choices: its files and its state directory ----

struct FaultyRun {
    Reference reference;  // a copy with its own files where the run damages one
    std::string backupFile;
    std::vector<BackupFile> backups;
};

// One record's check sum wrong, past the first: the file fails its S-record check.
void DamageFirmware(const Reference& reference) {
    const std::string path = reference.directory + "/firmware.s19";
    std::string text = ReadAll(path);
    std::size_t at = 0;
    // Each pass moves past one line break, so at ends at the start of the fourth record, the first
    // three being left good.
    for (int line = 0; line < 3; ++line) at = text.find("\r\n", at) + 2;
    const std::size_t checksumEnd = text.find("\r\n", at) - 1;
    // The last digit of the check sum becomes 0, or 1 if it was 0, so it changes in any case while
    // the line keeps its length.
    text[checksumEnd] = text[checksumEnd] == '0' ? '1' : '0';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file where the folder must be: nothing can be written there, whoever runs the tool.
std::string BlockedPath(const RunDirectory& directory, StateTrouble trouble) {
    switch (trouble) {
        case StateTrouble::kArchiveUnwritable:
            // The path that is occupied by a file; an empty string means no trouble, and both
            // callers test for that.
            return directory.StateDir() + "/backups";
        case StateTrouble::kStateUnwritable:
            return directory.StateDir();
        case StateTrouble::kNone:
            break;
    }
    return {};
}

FaultyRun PrepareFaultyRun(const Reference& reference, const RunDirectory& directory,
                           const Choices& choices) {
    FaultyRun run{reference, directory.File("backup-0.dat"), {}};
    // The faulty update always starts on a fresh sensor, so its EEPROM is known before the run.
    run.backups.push_back({run.backupFile, FreshEeprom(reference.pages)});
    std::error_code error;
    if (choices.file == FileTrouble::kDamagedFirmware) {
        // The damage goes into a set of files in the run's own directory. The files of the
        // reference are shared by the runs and must stay good.
        run.reference.directory = directory.File("reference");
        WriteReferenceFiles(run.reference);
        DamageFirmware(run.reference);
    }
    if (choices.file == FileTrouble::kDanglingBackupLink) {
        // The folder "gone" does not exist, so the link is there while the file it names cannot be
        // opened or created.
        fs::create_symlink(directory.File("gone/backup.dat"), run.backupFile, error);
    }
    if (const std::string blocked = BlockedPath(directory, choices.state); !blocked.empty()) {
        // Makes the folders above the blocked one; the blocked path itself then becomes a plain
        // file.
        fs::create_directories(fs::path(blocked).parent_path(), error);
        std::ofstream(blocked) << "not a folder\n";
    }
    return run;
}

// The folder can be written again by the time the technician recovers.
void LiftStateTrouble(const RunDirectory& directory, StateTrouble trouble) {
    std::error_code error;
    if (const std::string blocked = BlockedPath(directory, trouble); !blocked.empty()) {
        fs::remove(blocked, error);
    }
}

// A refused file is refused before the first request that changes the sensor.
void CheckUntouched(const Reference& reference, const Phase& phase,
                    std::vector<std::string>& violations) {
    if (phase.outcome == ServiceOutcome::kSucceeded) {
        violations.push_back("false success: an update with a bad file");
    }
    // Checks the sensor and not the tool's words: no restart, no record and an unchanged EEPROM.
    if (phase.sensor.restartCount > 0 || phase.sensor.recordCount > 0 ||
        phase.sensor.eeprom != FreshEeprom(reference.pages)) {
        violations.push_back("changed before a file check: the sensor was restarted");
    }
}

// After the faulty update: what changed meanwhile, then the technician's way and the
// tool's advice, on each sensor the run involves.
bool RecoverByChoices(const Reference& reference, const sim::SensorState& sensor,
                      const FaultyRun& faulty, const Choices& choices,
                      std::vector<BackupFile>& backupFiles, RunResult& result,
                      std::vector<std::string>& violations) {
    Bench bench{reference, backupFiles, faulty.backupFile, {}, 0, {}, {}};
    BenchSensor own = SensorNeverUpdated(kIdentification, FreshEeprom(reference.pages));
    own.state = sensor;
    own.updatesSensor = true;
    own.newVersion = choices.between == Between::kVersionChanged;
    bench.sensors.push_back(own);
    // The second sensor is on the bench even when nobody attends to it, so CheckAction knows its
    // calibration in each of these runs.
    bench.sensors.push_back(
        SensorNeverUpdated(kOtherIdentification, OtherCalibration(reference.pages)));
    if (choices.backupReplaced) {
        // Another sensor's update elsewhere, given the same backup name and leave to replace it.
        TakeAction(bench, 1, kOtherDevicePath, {Act::kArmInWindow, {}}, {});
    }
    const Strike strike{choices.second, choices.secondAt};
    if (choices.between == Between::kSwapped) {
        // The other sensor stands where the tool expects the first one and gets the run's way and
        // second fault; the right sensor comes back afterwards and simply follows the advice.
        Attend(bench, 1, kDevicePath, choices.way, strike);
        Attend(bench, 0, kDevicePath, Way::kAdvice, {});
    } else {
        const std::string& port =
            choices.between == Between::kOtherPort ? kOtherDevicePath : kDevicePath;
        Attend(bench, 0, port, choices.way, strike);
    }
    result.operatorActions += bench.actions;
    result.transcript += bench.transcript;
    violations.insert(violations.end(), bench.violations.begin(), bench.violations.end());
    // Index 0 is the sensor of the faulty update. It must be fully updated, while the other one
    // merely has to cause no violation.
    return bench.violations.empty() &&
           SensorUpdated(reference, bench.sensors.front().state, own.calibration);
}

// A silent write leaves a page the tool believes written: without verification it cannot
// know, and the campaign counts the run apart.
bool HasSilentWrite(const std::vector<Placed>& faults) {
    return std::any_of(faults.begin(), faults.end(),
                       [](const Placed& p) { return p.fault == Fault::kSilentWrite; });
}

void Judge(const Reference& reference, const std::vector<Placed>& faults, const Choices& choices,
           const Phase& phase, const RunDirectory& directory, const FaultyRun& faulty,
           RunResult& result) {
    std::vector<BackupFile> backupFiles = faulty.backups;
    result.succeeded = phase.outcome == ServiceOutcome::kSucceeded;
    result.killed = phase.killed;
    result.virtualSeconds = phase.seconds;
    result.operatorActions = phase.technicianActions;
    result.transcript = phase.status;
    result.eepromAsExpected = phase.sensor.eeprom == ExpectedEeprom(reference);
    // Read before the recovery, which may change or remove the journal.
    if (const auto journal =
            UpdateJournals(StateDirectory()).Find({kDevicePath, DeviceKeyOf(kDevicePath)})) {
        result.journalStep = journal->lastStep;
    }
    std::vector<std::string> violations;
    CheckPhase(reference, phase, violations);
    CheckFiles(reference, directory, backupFiles, violations);
    CheckJournal(reference, phase.sensor, violations);
    // The damaged copy served the faulty update alone; the checks here use the undamaged
    // reference.
    if (choices.file != FileTrouble::kNone) CheckUntouched(reference, phase, violations);
    // With the restored pages read back, a silent write is a fault like any other.
    const bool silent = HasSilentWrite(faults) && !reference.verifyRestoredPages;
    if (silent && !violations.empty()) {
        // The page the sensor dropped is what the checks see; the tool had no way to.
        result.silentDamage = true;
        violations.clear();
    }
    // Taken before the recovery, so it speaks of the faulty update alone and not of what the
    // technician did next.
    result.failedAsShould = violations.empty();
    // The trouble is lifted after the first checks, so they see the state directory as the faulty
    // update had it.
    LiftStateTrouble(directory, choices.state);
    if (result.succeeded && SensorUpdated(reference, phase.sensor)) {
        result.recovered = true;
    } else if (choices.file != FileTrouble::kNone) {
        // The same bad file again would be refused again: the end is the refusal.
        result.recovered = violations.empty();
    } else if (!choices.FirstAdviceOnly()) {
        result.recovered = RecoverByChoices(reference, phase.sensor, faulty, choices, backupFiles,
                                            result, violations);
        // A second pass over the files, now with those the technician's updates wrote, as
        // backupFiles has grown meanwhile.
        CheckFiles(reference, directory, backupFiles, violations);
        if (silent && !result.recovered) {
            result.silentDamage = true;
            violations.clear();
        }
    } else if (!result.silentDamage || !result.succeeded) {
        result.recovered = Recover(reference, phase.sensor, directory, backupFiles,
                                   result.operatorActions, result.transcript);
        CheckFiles(reference, directory, backupFiles, violations);
        // A page dropped silently is past what the tool can see without verifying.
        if (!result.recovered && silent) result.silentDamage = true;
        if (!result.recovered && !silent) violations.push_back("unrecovered sensor");
    }
    result.violations = std::move(violations);
}

}  // namespace

std::vector<std::string> SimulatorFaults(const std::vector<Placed>& faults,
                                         const std::vector<Unit>& units) {
    std::vector<std::string> arguments;
    for (const auto& fault : PlanOf(faults, units)) {
        // Always finds one, because the plan was made from these same faults with the same
        // mapping.
        const auto placed = std::find_if(faults.begin(), faults.end(), [&](const Placed& p) {
            return ModelFault(p.fault) == fault.kind;
        });
        std::string name = placed->fault == Fault::kLateReply ? "delay" : FaultName(placed->fault);
        // A late reply at request 12 becomes the two arguments "--fault" and "delay=3500@12".
        if (fault.valueMs != 0) name += "=" + std::to_string(fault.valueMs);
        arguments.push_back("--fault");
        arguments.push_back(name + "@" + std::to_string(fault.onlyNumber));
    }
    return arguments;
}

std::vector<std::uint8_t> ExpectedEepromOf(const Reference& reference) {
    return ExpectedEeprom(reference);
}

std::string ScratchRoot() {
    std::error_code error;
    // On Linux this folder lies in memory, which keeps the many small files of the runs off the
    // disk. Where it does not exist, the system's temporary folder serves.
    if (fs::is_directory("/dev/shm", error)) return "/dev/shm";
    return fs::temp_directory_path().string();
}

const char* WayName(Way way) { return kWayNames[static_cast<std::size_t>(way)]; }
const char* SecondFaultName(SecondFault fault) {
    return kSecondFaultNames[static_cast<std::size_t>(fault)];
}
const char* BetweenName(Between between) {
    return kBetweenNames[static_cast<std::size_t>(between)];
}
const char* StateTroubleName(StateTrouble trouble) {
    return kStateTroubleNames[static_cast<std::size_t>(trouble)];
}
const char* FileTroubleName(FileTrouble trouble) {
    return kFileTroubleNames[static_cast<std::size_t>(trouble)];
}

std::string Describe(const Choices& choices) {
    std::string text;
    // Puts a blank between words, so the result reads like "way=resume second=cut-in-recovery@3".
    // Split at the blanks, these are words that ChoicesNamed understands; choices left at their
    // defaults are not written.
    const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    if (choices.way != Way::kAdvice) add(std::string("way=") + WayName(choices.way));
    if (choices.second != SecondFault::kNone) {
        add(std::string("second=") + SecondFaultName(choices.second) + "@" +
            std::to_string(choices.secondAt));
    }
    if (choices.between != Between::kNothing) {
        add(std::string("between=") + BetweenName(choices.between));
    }
    if (choices.state != StateTrouble::kNone) {
        add(std::string("state=") + StateTroubleName(choices.state));
    }
    if (choices.backupReplaced) add("backup=replaced");
    if (choices.file != FileTrouble::kNone) add(std::string("file=") + FileTroubleName(choices.file));
    return text;
}

namespace {

template <typename Enum, std::size_t N>
bool TakeName(const std::array<const char*, N>& names, const std::string& value, Enum& into) {
    for (std::size_t i = 0; i < N; ++i) {
        if (value == names[i]) {
            // The index is the enumerator's value. An unknown name leaves the target as it was.
            into = static_cast<Enum>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Choices> ChoicesNamed(const std::vector<std::string>& words) {
    Choices choices;
    for (const auto& word : words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = word.substr(0, equals);
        std::string value = word.substr(equals + 1);
        // Stays false for an unknown key as well as for an unknown value, and one such word
        // refuses the whole list. Of two words with the same key the later one counts.
        bool known = false;
        if (key == "way") known = TakeName(kWayNames, value, choices.way);
        if (key == "between") known = TakeName(kBetweenNames, value, choices.between);
        if (key == "state") known = TakeName(kStateTroubleNames, value, choices.state);
        if (key == "file") known = TakeName(kFileTroubleNames, value, choices.file);
        if (key == "backup") known = value == "replaced";
        if (key == "backup") choices.backupReplaced = known;
        if (key == "second") {
            // The unit after the @ may be left out. It is cut off before the name is looked up,
            // because the table holds the names alone: "cut-in-recovery@3" gives 3 and
            // cut-in-recovery.
            const auto at = value.find('@');
            if (at != std::string::npos) {
                choices.secondAt = std::stoul(value.substr(at + 1));
                value.resize(at);
            }
            known = TakeName(kSecondFaultNames, value, choices.second);
        }
        if (!known) return std::nullopt;
    }
    return choices;
}

const char* StepName(Step step) { return kStepNames[static_cast<std::size_t>(step)]; }
const char* FaultName(Fault fault) { return kFaultNames[static_cast<std::size_t>(fault)]; }

std::optional<Fault> FaultNamed(const std::string& name) {
    for (int i = 0; i < kFaultCount; ++i) {
        if (name == kFaultNames[static_cast<std::size_t>(i)]) return static_cast<Fault>(i);
    }
    return std::nullopt;
}

void WriteReferenceFiles(const Reference& reference) {
    fs::create_directories(reference.directory);
    // Binary, so that the CR LF written here reaches the file unchanged on any platform.
    std::ofstream(reference.directory + "/program.s19", std::ios::binary)
        << SrecordFile(kProgramMemoryAddress, kProgramMemoryRecords);
    std::ofstream(reference.directory + "/firmware.s19", std::ios::binary)
        << SrecordFile(kFirmwareAddress, kFirmwareRecords);
    std::ofstream project(reference.ProjectFile(), std::ios::binary);
    project << "[Comment]\r\nComment = \"Campaign reference " << reference.name << "\"\r\n\r\n"
            << "[Microcontroller]\r\nNumber = " << reference.microcontroller << "\r\n\r\n"
            << "[Program Memory]\r\nProgram Memory First = 1\r\n\r\n"
            << "[EEPROM]\r\nCreate EEPROM Backup = 1\r\n\r\n"
            << "[File Names]\r\nP.S Record File = \"program.s19\"\r\n"
            << "S Record File = \"firmware.s19\"\r\n\r\n[Page]\r\n";
    // The project lists 64 pages whatever the sensor has. With 14 mapped pages, page 13 gets
    // target 13 and page 14 gets -1, which matches ExpectedEeprom leaving that page at 0xFF.
    for (unsigned page = 0; page < 64; ++page) {
        const int target = page < reference.mappedPages ? static_cast<int>(page) : -1;
        project << "Page " << page << " = " << target << "\r\n";
    }
    project << "\r\n";
}

Campaign::Campaign(Reference reference) : reference_(std::move(reference)) {}

bool Campaign::Calibrate(std::string& problem) {
    // A repeated calibration starts over; indices placed on the former list would not be valid for
    // a longer or shorter one.
    units_.clear();
    RunDirectory directory;
    sim::Options options = SensorOptions(reference_);
    VirtualLine line(options, nullptr);
    VirtualClock clock(line);
    VirtualEventPump events(line);
    CampaignTool tool({line, clock, events, kDevicePath, reference_.ProjectFile(),
                       reference_.verifyRestoredPages});
    Step step = Step::kConnect;
    bool connected = false;
    unsigned sessionRecords = 0;
    unsigned sessionRestart = 0;
    // Watches the clean update from the sensor's side and works out the step from the kind of
    // request, since the model knows nothing of the tool's steps.
    line.Model().unitDone = [&](const sim::UnitEvent& event) {
        // A record keeps the step that the last request set; for a request the step is worked out
        // below and replaced.
        Unit unit{event, step, line.Model().RestartCount(), false};
        if (!event.record) {
            switch (event.command) {
                case sim::kIdentify:
                    // The first identification is the connect, any later one the reconnect.
                    step = connected ? Step::kReconnect : Step::kConnect;
                    connected = true;
                    break;
                case sim::kRestart:
                    // What a restart leads to depends on the step before: after the connect the
                    // program memory, after the backup the new firmware, and otherwise the
                    // restore.
                    step = step == Step::kConnect  ? Step::kProgramMemory
                           : step == Step::kBackup ? Step::kNewFirmware
                                                   : Step::kRestore;
                    break;
                case sim::kPageRead:
                    step = Step::kBackup;
                    break;
                default:
                    step = Step::kRestore;
                    break;
            }
            unit.step = step;
        } else {
            // A changed restart count means a new download session, so the next record is again
            // the first. Faults of the prompt can be placed on no other record.
            if (sessionRestart != unit.restart) sessionRecords = 0;
            sessionRestart = unit.restart;
            unit.firstRecord = sessionRecords++ == 0;
        }
        units_.push_back(unit);
    };
    tool.Connect();
    const ServiceOutcome outcome = tool.Update(directory.File("backup.dat"));
    line.AdvanceBy(5.0);
    // Both must hold: without a clean run in the tool's words and in the sensor, faults placed on
    // these units would say nothing.
    if (outcome != ServiceOutcome::kSucceeded || !SensorUpdated(reference_, line.State())) {
        problem =
            "the clean update of " + reference_.name + " did not succeed:\n" + tool.StatusText();
        return false;
    }
    return true;
}

bool Campaign::Applies(Fault fault, const Unit& unit) const {
    switch (fault) {
        case Fault::kCutBefore:
        case Fault::kCutAfter:
        case Fault::kToolKilled:
        case Fault::kPowerCycled:
            // Line, tool and power can fail at requests and records alike.
            return true;
        case Fault::kSilentWrite:
            return !unit.event.record && unit.event.command == sim::kPageWrite;
        case Fault::kNoPrompt:
        case Fault::kLatePrompt:
        case Fault::kErrorBeforePrompt:
            // The prompt comes once after a restart, so its faults are tied to the first record
            // that follows; on the other records they would repeat the same case.
            return unit.event.record && unit.firstRecord;
        case Fault::kRecordSilence:
        case Fault::kRecordError:
        case Fault::kXoff:
        case Fault::kLateAnswer:
        case Fault::kRecordHangup:
            return unit.event.record;
        default:
            // The remaining faults concern the reply to a request, and a record is answered
            // differently.
            return !unit.event.record;
    }
}

RunResult Campaign::Run(const std::vector<Placed>& faults, const Choices& choices) const {
    // A kill ends the process the tool runs in, so such a run needs a child; the campaign itself
    // has to survive to judge it. A kill during the recovery forks by itself in PerformKilled.
    const bool kills = std::any_of(faults.begin(), faults.end(),
                                   [](const Placed& p) { return p.fault == Fault::kToolKilled; });
    return kills ? RunKilled(faults, choices) : RunInProcess(faults, choices);
}

RunResult Campaign::RunInProcess(const std::vector<Placed>& faults, const Choices& choices) const {
    RunDirectory directory;
    // Holds paths inside directory, which therefore has to live until the judging is over.
    const FaultyRun faulty = PrepareFaultyRun(reference_, directory, choices);
    const Phase phase =
        RunFaultyUpdate(faulty.reference, units_, faults, faulty.backupFile, [](const Phase&) {});
    RunResult result;
    // Judged against the campaign's own reference, also when the update ran on a damaged copy.
    Judge(reference_, faults, choices, phase, directory, faulty, result);
    return result;
}

// The tool runs in a child that dies at the unit, as a killed program does: nothing of it
// runs after. The sensor's state comes back through a pipe; a new tool takes over here.
RunResult Campaign::RunKilled(const std::vector<Placed>& faults, const Choices& choices) const {
    RunDirectory directory;
    const FaultyRun faulty = PrepareFaultyRun(reference_, directory, choices);
    RunResult result;
    const auto report = InChild([&](const std::function<void(const std::string&)>& end) {
        const auto die = [&](const Phase& phase) {
            // One letter, one byte for the outcome, then the sensor. The two leading bytes are
            // what the parent skips before it reads the state.
            end(std::string(1, phase.killed ? 'K' : 'E') +
                std::string(1, static_cast<char>(phase.outcome)) + Serialize(phase.sensor));
        };
        // The same function serves both ends: called at the fault it reports a kill with K, and
        // called after a run that never reached the fault's unit it reports an ordinary end with
        // E.
        die(RunFaultyUpdate(faulty.reference, units_, faults, faulty.backupFile, die));
    });
    const std::string bytes = report.value_or(std::string());
    Phase phase;
    // Without a readable sensor there is nothing to judge, so the run ends as a violation of the
    // campaign itself and no recovery is played.
    if (bytes.size() < 2 || !Deserialize(std::string_view(bytes).substr(2), phase.sensor)) {
        result.violations.push_back("campaign: the killed tool's sensor was lost");
        return result;
    }
    // Status and duration keep their defaults, as the report does not carry them; CheckPhase then
    // finds no claimed downloads and no time to object to.
    phase.killed = bytes[0] == 'K';
    phase.outcome =
        phase.killed ? ServiceOutcome::kInterrupted : static_cast<ServiceOutcome>(bytes[1]);
    Judge(reference_, faults, choices, phase, directory, faulty, result);
    return result;
}

}  // namespace vantrel::campaign
