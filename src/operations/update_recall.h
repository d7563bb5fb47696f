#pragma once
// What the update panel remembers beyond one run of the program: every backup it writes is
// also kept in the archive, and the armed update keeps a journal of how far it got, so
// that the next connect on that port can say what is left to do.

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "files/backup_archive.h"
#include "files/update_journal.h"
#include "operations/operation_texts.h"
#include "platform/status_window.h"

namespace vantrel {

// What a front end tells the technician to do about an unfinished update on the port it
// has just connected to. With preset, the connect also loads the update's project and
// makes its backup the current backup file, ready for a restore. The command line's advice
// is a command to copy as printed: "{project}", "{backup-options}" and "{file}" in it stand
// for the journal's project file, its backup file as options, and an archive copy, quoted
// for a shell (AdviceFor).
struct UnfinishedUpdateAdvice {
    std::string_view restore;    // the new firmware runs; the EEPROM is still to be restored
    std::string_view runAgain;   // the new firmware never went in
    std::string_view reconnect;  // only the reconnect is missing, and this connect failed
    // The EEPROM is still to be restored, but the sensor does not answer: it may wait in its
    // boot loader, out of a restore's reach. The update again writes the backup back.
    std::string_view silentSensor;
    bool preset = false;
    // Another sensor is on the port: the update's own sensor goes back on it.
    std::string_view otherSensor = operation_texts::kPutOwnSensorBack;
    // The sensor's identification differs from the update's only in its version, or one is
    // cut short: the same sensor, perhaps; its backup goes in only after a question or an
    // explicit option.
    std::string_view mayBeSameSensor = operation_texts::kPressRestoreIfSameSensor;
    // After the newest archive copy of a sensor whose EEPROM read as erased.
    std::string_view restoreCopy = operation_texts::kPressRestoreCopy;
    // An update refused over this sensor's waiting backup (the command line's; the window
    // asks instead).
    std::string_view resumeFirst = {};
};

// The advice with its placeholders filled: the project and backup files, an archive copy.
std::string AdviceFor(std::string_view advice, const std::string& projectFile,
                      const std::string& backupFile, const std::string& file = {});
inline std::string AdviceFor(std::string_view advice, const UpdateJournal& journal) {
    return AdviceFor(advice, journal.projectFile, journal.backupFile);
}
// A path as one word of a shell command: as it is when that is safe, else in single quotes.
std::string ShellWord(const std::string& path);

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
    // The backup the update made of the sensor itself: its file, its archive copy and the
    // digest of its text. A backup carried over from an unfinished update is given up.
    void NoteBackup(const std::string& backupFile, const std::string& archiveFile,
                    const std::string& digest);
    // The sensor the update runs on, where the connect before it did not identify it.
    void NoteSensor(const std::string& identification);
    // The update writes back the backup of the update it started over, not one of its own.
    void KeepBackupOf(const UpdateJournal& unfinished);
    // Whether a journal and an archive copy can be written, asked before an update touches
    // the sensor: no update runs that nothing would remember. False with the folder and the
    // system's reason appended to the status window.
    bool CanRemember(bool withArchive);
    void UpdateSucceeded();
    // The running update has ended, whatever its outcome.
    void UpdateEnded() { running_.reset(); }

    // The port's journal unless its update was completed.
    std::optional<UpdateJournal> Unfinished(const JournalPort& port) const;
    // The newest pending restore of the sensor that identified itself so, on any port: with
    // nearby, also of a sensor whose identification differs only in its version.
    std::optional<UpdateJournal> PendingRestoreOf(const std::string& identification,
                                                  bool nearby = false) const;
    // The sensor's pending restores are forgotten on purpose; gives those it forgot.
    std::vector<UpdateJournal> ForgetPendingRestoresOf(const std::string& identification);
    // A restore of the backup text into the sensor completed: every pending restore of that
    // sensor (or of one whose identification differs only in its version, which the
    // technician was asked about) with those words is done.
    void RestoreCompleted(const std::string& identification, std::string_view backupText);
    // The newest archive copy of that sensor's backups whose words are not all the same.
    std::optional<std::string> NewestArchiveCopyOf(const std::string& identification,
                                                   const std::string& except) const;
    // Removes the port's journal: an update or restore on it has succeeded.
    void Forget(const JournalPort& port);
    // Sets the port's journal aside for an update that starts anew over it.
    void Supersede(const JournalPort& port);
    // Whether a file lies in the archive's folder.
    bool InArchive(const std::string& path) const;

private:
    void WriteRunning();
    // Removes the pending restores of the sensor whose backup has the digest (or, for a
    // journal of an older version without one, is that file), but for the file except.
    void CompletePendingRestores(const std::string& identification, const std::string& digest,
                                 const std::string& file, const std::string& except);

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

// The words a restore of the journal's backup writes: its archive copy, else its backup file,
// whichever still holds what the update read (its digest). None when neither does; then
// problem says so, naming both files.
std::optional<std::string> VerifiedBackupOf(const UpdateJournal& journal, std::string& source,
                                            std::string& problem);

// "THE LAST FIRMWARE UPDATE ON THIS PORT STOPPED AFTER ...", the backup's line when the
// update made one, and nothing of what to do next. A journal of another device is named by
// its port: "THE LAST FIRMWARE UPDATE OF THIS SENSOR (ON COM3) STOPPED ...".
std::string UnfinishedUpdateText(const UpdateJournal& journal, const std::string& deviceKey = {});

// Whether the file is the journal's backup or its archive copy.
bool IsBackupOf(const UpdateJournal& journal, const std::string& file);

// Whether the sensor that identified itself so is the one the journal's update ran on.
bool SameSensor(const UpdateJournal& journal, const std::string& identification);
// Whether the sensor that identified itself so may be the journal's after all: its text
// differs only in the version (new firmware), or one of the two is cut short (a reply the
// line cut). Asked about, never assumed.
bool MayBeSameSensor(const UpdateJournal& journal, const std::string& identification);
// Names the journal's sensor and the one connected now.
std::string OtherSensorText(const UpdateJournal& journal, const std::string& identification);

}  // namespace vantrel
