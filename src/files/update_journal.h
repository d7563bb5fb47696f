#pragma once
// The journal of an armed update: a small file per port in the state directory that says
// how far the update got, rewritten whole (atomically) at each step. A completed update
// removes it; one that failed, or a program that was killed, leaves it for the next connect.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The last step an update completed, in the order the sequence runs them.
enum class UpdateStep { kStarted, kProgramMemory, kBackup, kNewFirmware, kRestore, kReconnect };

// "started", "program memory", "backup", "new firmware", "restore" or "reconnect".
std::string_view UpdateStepWord(UpdateStep step);

struct UpdateJournal {
    std::string port;  // "COM3", or the device path the command line was given
    std::chrono::system_clock::time_point started{};
    std::string identificationBefore;  // bytes as the sensor sent them
    std::string projectFile;
    std::string backupFile;   // empty: the update makes no backup
    std::string archiveFile;  // the backup's copy in the archive; empty: none (yet)
    UpdateStep lastStep = UpdateStep::kStarted;

    // Whether the sensor runs the new firmware with its EEPROM still to be restored.
    bool NeedsRestore() const {
        return lastStep == UpdateStep::kNewFirmware && !backupFile.empty();
    }
    // Whether only the reconnect is missing.
    bool NeedsReconnectOnly() const {
        return lastStep >= UpdateStep::kNewFirmware && !NeedsRestore();
    }
};

// What finishing the update takes: "restore" (then the reconnect), "reconnect", or
// "update again" when the new firmware never went in.
std::string_view NextStepWord(const UpdateJournal& journal);

// The journal as text, one "key=value" line each, values with \\, \n, \r and \xNN escapes;
// and back. False for a text that is no journal.
std::string FormatUpdateJournal(const UpdateJournal& journal);
bool ParseUpdateJournal(std::string_view text, UpdateJournal& journal);

// The port the journals and the service log name: a device path as it is, else "COM<n>".
std::string JournalPortName(int comPort, const std::string& devicePath);

class UpdateJournals {
public:
    explicit UpdateJournals(std::string directory);

    // Replaces the port's journal atomically. False with the reason when it cannot.
    bool Write(const UpdateJournal& journal, std::string& reason) const;
    std::optional<UpdateJournal> Find(const std::string& port) const;
    // True when the port has no journal afterwards.
    bool Remove(const std::string& port) const;
    // Every journal that can be read, by port.
    std::vector<UpdateJournal> All() const;

    std::string PathFor(const std::string& port) const;
    const std::string& Directory() const { return directory_; }

private:
    std::string directory_;
};

}  // namespace vantrel
