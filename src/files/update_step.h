#pragma once
// The steps of the operations: the first six are those of an armed update, in the order it
// runs them, and the ones its journal records; an operation that fails names the step it
// failed at with any of them.

#include <string_view>

namespace vantrel {

enum class UpdateStep {
    kStarted,
    kProgramMemory,
    kBackup,
    kNewFirmware,
    kRestore,
    kReconnect,
    // Steps of operations that a journal never records.
    kConnect,
    kProject,
    kDownload,
    kJournal,
    kUsage,
};

// Whether an update's journal may record the step.
constexpr bool IsJournalStep(UpdateStep step) { return step <= UpdateStep::kReconnect; }

// "started", "program memory", "backup", "new firmware", "restore", "reconnect", "connect",
// "project", "download", "journal" or "usage".
std::string_view UpdateStepWord(UpdateStep step);

}  // namespace vantrel
