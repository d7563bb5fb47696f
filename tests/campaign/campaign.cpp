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
#include "platform/com_ports.h"
#include "transfers/eeprom.h"
#include "virtual_line.h"

namespace vantrel::campaign {
namespace {

namespace fs = std::filesystem;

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
constexpr std::string_view kHardwareResetText = "WAITING FOR HARDWARE RESET";
constexpr std::string_view kPromptText = "Waiting for application S-Record";
constexpr std::string_view kDownloadSucceededText = "FIRMWARE UPDATE SUCCESSFUL";
const std::string kDevicePath = "/dev/campaign-sensor";

constexpr std::array<const char*, kStepCount> kStepNames{
    "connect", "program memory", "backup", "new firmware", "restore", "reconnect"};

constexpr std::array<const char*, kFaultCount> kFaultNames{
    "cut-before",     "cut-after",      "silence",        "refuse-order", "refuse-comm",
    "refuse-other",   "bad-header-crc", "bad-start-byte", "short-data",   "bad-data-crc",
    "split-header",   "surplus",        "late-reply",     "hangup",       "huge-length",
    "half-data",      "silent-write",   "no-prompt",      "late-prompt",  "error-before-prompt",
    "record-silence", "record-error",   "xoff",           "late-answer",  "record-hangup",
    "tool-killed",    "power-cycled"};

// ---- the reference files ----

std::string SrecordLine(std::uint32_t address, const std::vector<std::uint8_t>& data, char type) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size() + 3),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto byte : bytes) sum += byte;
    bytes.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    std::string line = std::string("S") + type;
    char hex[3];
    for (auto byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        line += hex;
    }
    return line + "\r\n";
}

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
    return text + SrecordLine(0, {}, '9');
}

// Every byte the two files put into the flash.
std::map<std::uint32_t, std::uint8_t> ExpectedFlash() {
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
    sim::Eeprom eeprom(pages, std::string());
    const auto bytes = eeprom.Bytes();
    return {bytes.begin(), bytes.end()};
}

// The EEPROM the update must leave: mapped pages from the backup, the rest as the new
// firmware found them (erased).
std::vector<std::uint8_t> ExpectedEeprom(const Reference& reference) {
    auto original = FreshEeprom(reference.pages);
    std::vector<std::uint8_t> expected(original.size(), 0xFF);
    const std::size_t pageBytes = sim::kPageBytes;
    std::copy_n(original.begin(), reference.mappedPages * pageBytes, expected.begin());
    return expected;
}

bool FlashHoldsImages(const sim::SensorState& state) {
    for (const auto& [address, byte] : ExpectedFlash()) {
        const auto found = state.flash.find(address);
        if (found == state.flash.end() || found->second != byte) return false;
    }
    return true;
}

bool SensorUpdated(const Reference& reference, const sim::SensorState& state) {
    return state.applicationValid && state.role == sim::SensorRole::kControlUnit &&
           state.firmwareLoads > 0 && FlashHoldsImages(state) &&
           state.eeprom == ExpectedEeprom(reference);
}

// The backup file's words as EEPROM bytes; nothing when it is not a whole backup.
std::optional<std::vector<std::uint8_t>> BackupBytes(const std::string& path, unsigned pages) {
    EepromImageWords words{};
    std::string problem;
    if (!ReadBackupFile(path, pages, words, problem)) return std::nullopt;
    std::vector<std::uint8_t> bytes(pages * sim::kPageBytes);
    for (std::size_t i = 0; i < pages * kWordsPerPage; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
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
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
    }
    ~RunDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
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

sim::Options SensorOptions(const Reference& reference) {
    sim::Options options;
    options.identification = "CAMPAIGN SENSOR 4711";
    options.pageCount = reference.pages;
    options.pace = true;
    options.firmwareAddress = kFirmwareAddress;
    if (reference.fieldBootLoader) PlayFieldBootLoader(options);
    return options;
}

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
        const Unit& unit = units[placed.unit];
        sim::Fault fault;
        fault.kind = *kind;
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
            const std::size_t from = scanned_ > what.size() ? scanned_ - what.size() : 0;
            const auto at = text.find(what, from);
            if (at != std::string::npos && (!found || at < *found)) found = at;
        }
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
    Technician(VirtualLine& line, const std::function<const std::string&()>& status)
        : line_(line), status_(status) {}
    void Look() {
        const auto asked = watch_.Find(status_(), {kHardwareResetText});
        if (!asked) return;
        const std::size_t askedAt = *asked;
        line_.At(kHandResetSeconds, [this, askedAt] {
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
        const std::size_t index = seen++;
        bool arrives = true;
        for (const auto& placed : faults) {
            if (placed.unit != index || placed.fault != Fault::kCutBefore) continue;
            cut = true;
            arrives = false;
        }
        current_ = index;
        return arrives;
    }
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
    std::string status;
    sim::SensorState sensor;
    double seconds = 0.0;
    int technicianActions = 0;
    unsigned recordsAfterAbort = 0;
    bool killed = false;
};

// The faulty update, up to its end or the tool's death. When the tool is killed, onKill
// gets the phase so far and the run goes no further.
Phase RunFaultyUpdate(const Reference& reference, const std::vector<Unit>& units,
                      const std::vector<Placed>& faults, const std::string& backupFile,
                      const std::function<void(const Phase&)>& onKill) {
    sim::Options options = SensorOptions(reference);
    options.faults = PlanOf(faults, units);
    VirtualLine line(options, nullptr);
    VirtualClock clock(line);
    VirtualEventPump events(line);
    CampaignTool tool(
        {line, clock, events, kDevicePath, reference.ProjectFile(), reference.verifyRestoredPages});
    Technician technician(line, [&tool]() -> const std::string& { return tool.StatusText(); });

    UnitActions actions;
    actions.faults = faults;
    line.Model().unitStarting = [&actions](const sim::UnitEvent&) { return actions.Starting(); };
    line.Model().unitDone = [&actions](const sim::UnitEvent&) { actions.Done(); };

    Phase phase;
    std::optional<unsigned> recordsAtAbort;
    const double start = line.Now();
    line.afterStep = [&] {
        if (actions.cut) {
            actions.cut = false;
            line.Cut();
        }
        if (actions.powerCycle) {
            actions.powerCycle = false;
            line.PowerCycle();
        }
        if (actions.kill) {
            phase.killed = true;
            phase.sensor = line.State();
            onKill(phase);
        }
    };
    TextWatch abortWatch;
    events.onEvents = [&] {
        technician.Look();
        if (!recordsAtAbort && abortWatch.Saw(tool.StatusText(), {"FIRMWARE UPDATE FAILED",
                                                                  "FIRMWARE UPDATE ABORTED"})) {
            recordsAtAbort = line.Model().RecordCount();
        }
    };
    tool.Connect();
    phase.outcome = tool.Update(backupFile);
    // The sensor carries on a little after the tool is done: whatever it still had queued.
    line.afterStep = {};
    line.AdvanceBy(5.0);
    phase.status = tool.StatusText();
    phase.sensor = line.State();
    phase.seconds = line.Now() - start - 5.0;
    phase.technicianActions = technician.actions;
    if (recordsAtAbort) phase.recordsAfterAbort = phase.sensor.recordCount - *recordsAtAbort;
    return phase;
}

// ---- the promises ----

// A backup file an update was given, and the EEPROM as that update found it.
struct BackupFile {
    std::string path;
    std::vector<std::uint8_t> eepromBefore;
};

void CheckFiles(const Reference& reference, const RunDirectory& directory,
                const std::vector<BackupFile>& backupFiles, std::vector<std::string>& violations) {
    for (const auto& backup : backupFiles) {
        if (!fs::exists(backup.path)) continue;
        const auto bytes = BackupBytes(backup.path, reference.pages);
        if (!bytes) {
            violations.push_back("partial file: backup not whole");
        } else if (*bytes != backup.eepromBefore) {
            violations.push_back("partial file: backup not the EEPROM");
        }
    }
    const auto madeFrom = [&backupFiles](const std::vector<std::uint8_t>& bytes) {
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
    for (const auto& journal : fs::directory_iterator(directory.StateDir(), error)) {
        const auto name = journal.path().filename().string();
        if (name.rfind("update-", 0) != 0 || journal.path().extension() != ".journal") continue;
        UpdateJournal parsed;
        if (!ParseUpdateJournal(ReadAll(journal.path().string()), parsed)) {
            violations.push_back("partial file: journal not well-formed");
        }
    }
    const std::string log = ReadAll(directory.StateDir() + "/service.log");
    if (!log.empty() && log.back() != '\n') violations.push_back("partial file: service log");
}

// The journal says what the sensor is: nothing lost without a journal that asks for the
// restore, no step claimed that did not happen.
void CheckJournal(const Reference& reference, const sim::SensorState& sensor,
                  std::vector<std::string>& violations) {
    const auto journal =
        UpdateJournals(StateDirectory()).Find({kDevicePath, DeviceKeyOf(kDevicePath)});
    const auto expected = ExpectedEeprom(reference);
    const bool original = sensor.eeprom == FreshEeprom(reference.pages);
    const bool firmwareIn = sensor.firmwareLoads > 0 && sensor.applicationValid;
    const bool unfinished = journal && journal->lastStep != UpdateStep::kReconnect;
    if (!unfinished && !original && !(firmwareIn && sensor.eeprom == expected)) {
        violations.push_back("journal lies: EEPROM lost and no journal asks for it");
    }
    if (!unfinished) return;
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
    if (Occurrences(phase.status, kDownloadSucceededText) > phase.sensor.downloadsCompleted) {
        violations.push_back("false success: a download said successful");
    }
    if (phase.recordsAfterAbort > 2) violations.push_back("unbounded: records after the abort");
    if (!phase.killed && phase.seconds > kRunBoundSeconds) {
        violations.push_back("unbounded: the run took too long");
    }
}

// Follows the tool's advice: the next connect, one restore of the backup when the journal
// asks for it, then the update again unless it is complete.
bool Recover(const Reference& reference, const sim::SensorState& sensor,
             const RunDirectory& directory, std::vector<BackupFile>& backupFiles, int& actions,
             std::string& transcript) {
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
        const bool updateRestores =
            tool.StatusText().find(kUpdateToRestoreAdvice) != std::string::npos;
        if (journal->NeedsRestore() && !updateRestores) {
            ++actions;
            const bool resumed = tool.Resume() == ServiceOutcome::kSucceeded;
            complete = resumed && journal->lastStep >= UpdateStep::kNewFirmware;
        }
    } else {
        // No journal: a connect that identified a sensor that was updated is the end.
        complete = identified &&
                   tool.StatusText().find("FIRMWARE UPDATE IS COMPLETE") != std::string::npos;
    }
    if (!complete) {
        ++actions;
        backupFiles.push_back(
            {directory.File("backup-" + std::to_string(backupFiles.size()) + ".dat"),
             line.State().eeprom});
        tool.Update(backupFiles.back().path);
    }
    line.AdvanceBy(5.0);
    actions += technician.actions;
    transcript += "\n---- recovery ----\n" + tool.StatusText();
    return SensorUpdated(reference, line.State()) && line.Now() - start < kRunBoundSeconds;
}

// A silent write leaves a page the tool believes written: without verification it cannot
// know, and the campaign counts the run apart.
bool HasSilentWrite(const std::vector<Placed>& faults) {
    return std::any_of(faults.begin(), faults.end(),
                       [](const Placed& p) { return p.fault == Fault::kSilentWrite; });
}

void Judge(const Reference& reference, const std::vector<Placed>& faults, const Phase& phase,
           const RunDirectory& directory, std::vector<BackupFile> backupFiles, RunResult& result) {
    result.succeeded = phase.outcome == ServiceOutcome::kSucceeded;
    result.killed = phase.killed;
    result.virtualSeconds = phase.seconds;
    result.operatorActions = phase.technicianActions;
    result.transcript = phase.status;
    result.eepromAsExpected = phase.sensor.eeprom == ExpectedEeprom(reference);
    if (const auto journal =
            UpdateJournals(StateDirectory()).Find({kDevicePath, DeviceKeyOf(kDevicePath)})) {
        result.journalStep = journal->lastStep;
    }
    std::vector<std::string> violations;
    CheckPhase(reference, phase, violations);
    CheckFiles(reference, directory, backupFiles, violations);
    CheckJournal(reference, phase.sensor, violations);
    // With the restored pages read back, a silent write is a fault like any other.
    const bool silent = HasSilentWrite(faults) && !reference.verifyRestoredPages;
    if (silent && !violations.empty()) {
        // The page the sensor dropped is what the checks see; the tool had no way to.
        result.silentDamage = true;
        violations.clear();
    }
    result.failedAsShould = violations.empty();
    if (result.succeeded && SensorUpdated(reference, phase.sensor)) {
        result.recovered = true;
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

// ---- carrying the sensor out of a killed process ----

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
bool Get(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::copy_n(in.data(), sizeof value, reinterpret_cast<char*>(&value));
    in.remove_prefix(sizeof value);
    return true;
}

std::string Serialize(const sim::SensorState& state) {
    std::string out;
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
    return Get(in, state.applicationValid) && Get(in, state.firmwareWritten) &&
           Get(in, state.firmwareLoads) && Get(in, state.downloadsCompleted) &&
           Get(in, state.role) && Get(in, state.frameCount) && Get(in, state.recordCount) &&
           Get(in, state.restartCount);
}

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> SimulatorFaults(const std::vector<Placed>& faults,
                                         const std::vector<Unit>& units) {
    std::vector<std::string> arguments;
    for (const auto& fault : PlanOf(faults, units)) {
        const auto placed = std::find_if(faults.begin(), faults.end(), [&](const Placed& p) {
            return ModelFault(p.fault) == fault.kind;
        });
        std::string name = placed->fault == Fault::kLateReply ? "delay" : FaultName(placed->fault);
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
    if (fs::is_directory("/dev/shm", error)) return "/dev/shm";
    return fs::temp_directory_path().string();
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
    for (unsigned page = 0; page < 64; ++page) {
        const int target = page < reference.mappedPages ? static_cast<int>(page) : -1;
        project << "Page " << page << " = " << target << "\r\n";
    }
    project << "\r\n";
}

Campaign::Campaign(Reference reference) : reference_(std::move(reference)) {}

bool Campaign::Calibrate(std::string& problem) {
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
    line.Model().unitDone = [&](const sim::UnitEvent& event) {
        Unit unit{event, step, line.Model().RestartCount(), false};
        if (!event.record) {
            switch (event.command) {
                case sim::kIdentify:
                    step = connected ? Step::kReconnect : Step::kConnect;
                    connected = true;
                    break;
                case sim::kRestart:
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
            if (sessionRestart != unit.restart) sessionRecords = 0;
            sessionRestart = unit.restart;
            unit.firstRecord = sessionRecords++ == 0;
        }
        units_.push_back(unit);
    };
    tool.Connect();
    const ServiceOutcome outcome = tool.Update(directory.File("backup.dat"));
    line.AdvanceBy(5.0);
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
            return true;
        case Fault::kSilentWrite:
            return !unit.event.record && unit.event.command == sim::kPageWrite;
        case Fault::kNoPrompt:
        case Fault::kLatePrompt:
        case Fault::kErrorBeforePrompt:
            return unit.event.record && unit.firstRecord;
        case Fault::kRecordSilence:
        case Fault::kRecordError:
        case Fault::kXoff:
        case Fault::kLateAnswer:
        case Fault::kRecordHangup:
            return unit.event.record;
        default:
            return !unit.event.record;
    }
}

RunResult Campaign::Run(const std::vector<Placed>& faults) const {
    const bool kills = std::any_of(faults.begin(), faults.end(),
                                   [](const Placed& p) { return p.fault == Fault::kToolKilled; });
    return kills ? RunKilled(faults) : RunInProcess(faults);
}

RunResult Campaign::RunInProcess(const std::vector<Placed>& faults) const {
    RunDirectory directory;
    const std::vector<BackupFile> backups{
        {directory.File("backup-0.dat"), FreshEeprom(reference_.pages)}};
    const Phase phase =
        RunFaultyUpdate(reference_, units_, faults, backups.front().path, [](const Phase&) {});
    RunResult result;
    Judge(reference_, faults, phase, directory, backups, result);
    return result;
}

// The tool runs in a child that dies at the unit, as a killed program does: nothing of it
// runs after. The sensor's state comes back through a pipe; a new tool takes over here.
RunResult Campaign::RunKilled(const std::vector<Placed>& faults) const {
    RunDirectory directory;
    const std::vector<BackupFile> backups{
        {directory.File("backup-0.dat"), FreshEeprom(reference_.pages)}};
    int pipeEnds[2];
    RunResult result;
    if (pipe(pipeEnds) != 0) {
        result.violations.push_back("campaign: no pipe");
        return result;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto die = [&](const Phase& phase) {
            const std::string bytes = std::string(1, phase.killed ? 'K' : 'E') +
                                      std::string(1, static_cast<char>(phase.outcome)) +
                                      Serialize(phase.sensor);
            WriteWhole(pipeEnds[1], bytes);
            _exit(0);
        };
        die(RunFaultyUpdate(reference_, units_, faults, backups.front().path, die));
    }
    close(pipeEnds[1]);
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (ssize_t n; (n = read(pipeEnds[0], chunk.data(), chunk.size())) > 0;) {
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Phase phase;
    if (bytes.size() < 2 || !Deserialize(std::string_view(bytes).substr(2), phase.sensor)) {
        result.violations.push_back("campaign: the killed tool's sensor was lost");
        return result;
    }
    phase.killed = bytes[0] == 'K';
    phase.outcome =
        phase.killed ? ServiceOutcome::kInterrupted : static_cast<ServiceOutcome>(bytes[1]);
    Judge(reference_, faults, phase, directory, backups, result);
    return result;
}

}  // namespace vantrel::campaign
