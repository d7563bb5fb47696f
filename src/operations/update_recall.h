#pragma once
// What the update panel remembers beyond one run of the program: every backup it writes is
// also kept in the archive, and the armed update keeps a journal of how far it got, so
// that the next connect on that port can say what is left to do.

#include <optional>
#include <string>
#include <string_view>

#include "files/backup_archive.h"
#include "files/update_journal.h"
#include "platform/status_window.h"

namespace vantrel {

// What a front end tells the technician to do about an unfinished update on the port it
// has just connected to. With preset, the connect also loads the update's project and
// makes its backup the current backup file, ready for a restore.
struct UnfinishedUpdateAdvice {
    std::string_view restore;    // the new firmware runs; the EEPROM is still to be restored
    std::string_view runAgain;   // the new firmware never went in
    std::string_view reconnect;  // only the reconnect is missing, and this connect failed
    bool preset = false;
};

class UpdateRecall {
public:
    UpdateRecall(const BackupArchive& archive, const UpdateJournals& journals, StatusWindow& status)
        : archive_(archive), journals_(journals), status_(status) {}

    // A port given as a device path is remembered by that path instead of "COM<n>".
    void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
    std::string PortName(int comPort) const { return JournalPortName(comPort, devicePath_); }

    // Copies the backup file just written into the archive and prunes the archive. Gives
    // the copy's path; empty when it could not be made, which the status window is told
    // once, the backup itself standing.
    std::string ArchiveBackup(const std::string& backupFile, const std::string& identification);

    // The journal of the running update: written when it begins, at each step it
    // completes, and removed when the update succeeded.
    void BeginUpdate(UpdateJournal journal);
    // Goes on with a journal left by an earlier run, without writing it.
    void ContinueUpdate(UpdateJournal journal) { running_ = std::move(journal); }
    void StepDone(UpdateStep step);
    void NoteArchive(const std::string& archiveFile);
    void UpdateSucceeded();

    // The port's journal unless its update was completed.
    std::optional<UpdateJournal> Unfinished(const std::string& port) const;
    // Removes the port's journal: an update or restore on it has succeeded.
    void Forget(const std::string& port);

    const UpdateJournals& Journals() const { return journals_; }

private:
    void WriteRunning();

    const BackupArchive& archive_;
    const UpdateJournals& journals_;
    StatusWindow& status_;
    std::string devicePath_;
    std::optional<UpdateJournal> running_;
    bool archiveFailureShown_ = false;
    bool journalFailureShown_ = false;
};

// The file a restore of the journal's update reads: its archive copy while that exists,
// otherwise the backup file.
std::string RestoreSourceOf(const UpdateJournal& journal);

// "THE LAST FIRMWARE UPDATE ON THIS PORT STOPPED AFTER ...", the backup's line when the
// update made one, and nothing of what to do next.
std::string UnfinishedUpdateText(const UpdateJournal& journal);

}  // namespace vantrel
