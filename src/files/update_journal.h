#pragma once
// The journal of an armed update: a small file per port in the state directory that says
// how far the update got, rewritten whole (atomically) at each step. A completed update
// removes it; one that failed, or a program that was killed, leaves it for the next connect.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/update_step.h"

#include "platform/result.h"

namespace vantrel {

// How the journals know a port: by the name the operator gave it, and by the device it
// leads to, which is the journal's key. Two names of one device (COM3 and the path its link
// points to, a by-id name and /dev/ttyUSB0) share one journal.
struct JournalPort {
    std::string name;    // "COM3", or the device path the command line was given
    std::string device;  // see DeviceKeyOf; empty: keyed by the name, as older journals are
};

struct UpdateJournal {
    std::string port;    // "COM3", or the device path the command line was given
    std::string device;  // the key of the port's device; empty in a journal of an older version
    std::chrono::system_clock::time_point started{};
    std::string identificationBefore;  // bytes as the sensor sent them
    std::string projectFile;
    std::string backupFile;   // empty: the update makes no backup
    std::string archiveFile;  // the backup's copy in the archive; empty: none (yet)
    // SHA-256 of the backup's text as the update read it; empty in older journals.
    std::string backupDigest;
    UpdateStep lastStep = UpdateStep::kStarted;
    // The file the journal was read from or is kept in; not part of its text.
    std::string file;

    // Whether the EEPROM is to be written back from the backup. Once the backup exists and
    // no restore completed, the EEPROM may already be the new firmware's: writing back what
    // was read from this very sensor is harmless when it is still intact, and is the only
    // way back when it is not.
    bool NeedsRestore() const {
        return lastStep >= UpdateStep::kBackup && lastStep < UpdateStep::kRestore &&
               !backupFile.empty();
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

class UpdateJournals {
public:
    explicit UpdateJournals(std::string directory);

    // Replaces the port's journal atomically.
    Result Write(const UpdateJournal& journal) const;
    // Replaces the journal kept in that file: one read back to be continued, which may be
    // set aside and so no longer the port's.
    Result WriteAt(const std::string& file, const UpdateJournal& journal) const;
    // Whether a journal can be written here at all: the directory is made when missing and
    // takes a file. Asked before an update touches the sensor.
    Result Writable() const;
    // The device's journal; else the journal given to the port's name (an older version's,
    // or one written when the name led to another device).
    std::optional<UpdateJournal> Find(const JournalPort& port) const;
    // True when the port has no journal afterwards.
    bool Remove(const JournalPort& port) const;
    // Sets the port's journal aside for a new update: no longer the port's, its backup's
    // archive copy is still protected (ProtectedArchiveFiles). True when none is left.
    bool Supersede(const JournalPort& port) const;
    // Every journal that can be read, by port.
    std::vector<UpdateJournal> All() const;
    // Every journal, set-aside ones included, whose backup still waits to be written back:
    // a pending restore belongs to its sensor, whichever port the update ran on. Newest
    // first.
    std::vector<UpdateJournal> PendingRestores() const;
    // Removes the journal kept in that file.
    bool RemoveFile(const std::string& file) const;
    // Removes the pending restores of the sensors that names says are meant; gives those it
    // removed.
    std::vector<UpdateJournal> ForgetPendingRestores(
        const std::function<bool(const std::string& identification)>& names) const;
    // The archive copies that journals name, set-aside ones included: never pruned.
    std::vector<std::string> ProtectedArchiveFiles() const;

    std::string PathFor(const JournalPort& port) const;
    const std::string& Directory() const { return directory_; }

private:
    std::optional<UpdateJournal> Read(const std::string& path) const;
    // The file of the port's journal, if it has one.
    std::optional<std::string> FileOf(const JournalPort& port) const;
    // The journal files in the directory; with superseded, the set-aside ones too.
    std::vector<std::string> NamesOf(bool superseded) const;

    std::string directory_;
};

}  // namespace vantrel
