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
    // The EEPROM is still to be restored, but the sensor does not answer: it may wait in its
    // boot loader, out of a restore's reach. The update again writes the backup back.
    std::string_view silentSensor;
    bool preset = false;
};

class UpdateRecall {
public:
    UpdateRecall(const BackupArchive& archive, const UpdateJournals& journals, StatusWindow& status)
        : archive_(archive), journals_(journals), status_(status) {}

    // Keeps the backup's text, as the update read it from the sensor, in the archive and
    // prunes the archive. Gives the copy's path; empty when it could not be made, which the
    // status window is told once, the backup itself standing.
    std::string ArchiveBackup(std::string_view contents, const std::string& identification);

    // The journal of the running update. It is first written when the update first changes
    // the sensor (SensorChanged), setting aside an earlier journal of the port, then at each
    // step; it is removed when the update succeeded. An update that ends before it changed
    // the sensor leaves the port's journals as they were.
    void BeginUpdate(UpdateJournal journal);
    // Goes on with a journal left by an earlier run, which is written already.
    void ContinueUpdate(UpdateJournal journal);
    void SensorChanged();
    void StepDone(UpdateStep step);
    void NoteArchive(const std::string& archiveFile);
    // The sensor the update runs on, where the connect before it did not identify it.
    void NoteSensor(const std::string& identification);
    // The update writes back the backup of the update it started over, not one of its own.
    void KeepBackupOf(const UpdateJournal& unfinished);
    void UpdateSucceeded();
    // The running update has ended, whatever its outcome.
    void UpdateEnded() { running_.reset(); }

    // The port's journal unless its update was completed.
    std::optional<UpdateJournal> Unfinished(const JournalPort& port) const;
    // Removes the port's journal: an update or restore on it has succeeded.
    void Forget(const JournalPort& port);
    // Sets the port's journal aside for an update that starts anew over it.
    void Supersede(const JournalPort& port);
    // Whether a file lies in the archive's folder.
    bool InArchive(const std::string& path) const;

private:
    void WriteRunning();

    const BackupArchive& archive_;
    const UpdateJournals& journals_;
    StatusWindow& status_;
    std::optional<UpdateJournal> running_;
    bool runningWritten_ = false;
    bool archiveFailureShown_ = false;
    bool journalFailureShown_ = false;
};

// The file a restore of the journal's update reads: its archive copy while that exists,
// otherwise the backup file.
std::string RestoreSourceOf(const UpdateJournal& journal);

// "THE LAST FIRMWARE UPDATE ON THIS PORT STOPPED AFTER ...", the backup's line when the
// update made one, and nothing of what to do next.
std::string UnfinishedUpdateText(const UpdateJournal& journal);

// Whether the file is the journal's backup or its archive copy.
bool IsBackupOf(const UpdateJournal& journal, const std::string& file);

// Whether the sensor that identified itself so is the one the journal's update ran on.
bool SameSensor(const UpdateJournal& journal, const std::string& identification);
// Names the journal's sensor and the one connected now.
std::string OtherSensorText(const UpdateJournal& journal, const std::string& identification);

}  // namespace vantrel
