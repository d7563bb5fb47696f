/*
 * Follows one update at a time in memory and mirrors it to a journal file from the moment the
 * sensor is changed, while backups are copied into an archive. BeginUpdate or ContinueUpdate comes
 * first: without a running update the note and step methods do nothing. Notes stay in memory until
 * the next write, which SensorChanged or StepDone makes with the whole journal. UpdateSucceeded
 * deletes the file, whereas merely ending the update drops the copy in memory, so an update that
 * failed is found again later. The free functions compare journals with sensors and files and word
 * the advice.
 */
#include "operations/update_recall.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/backup_file.h"
#include "files/current_paths.h"
#include "files/sensor_identification.h"
#include "files/sha256.h"
#include "operations/operation_texts.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"

namespace vantrel {
namespace {

using namespace operation_texts;

std::string_view StoppedAfter(UpdateStep step) {
    switch (step) {
        case UpdateStep::kStarted:
            return kStoppedBeforeFirstStep;
        case UpdateStep::kProgramMemory:
            return kStoppedAfterProgramMemory;
        case UpdateStep::kBackup:
            return kStoppedAfterBackup;
        case UpdateStep::kNewFirmware:
            return kStoppedAfterNewFirmware;
        default:
            // A journal records no step past the restore but the reconnect.
            return kStoppedAfterRestore;
    }
}

}  // namespace

std::string UpdateRecall::ArchiveBackup(std::string_view contents,
                                        const std::string& identification) {
    std::string reason;
    auto archived = archive_.Keep(contents, identification, std::chrono::system_clock::now());
    reason = archived.Reason();
    if (!archived) {
        // The flag is not reset, so a later failure gives an empty path without a message. A
        // journal with an empty archive path makes RestoreSourceOf fall back to the backup file.
        if (!archiveFailureShown_) {
            archiveFailureShown_ = true;
            status_.Append(std::string(kArchiveNotWritten) + archive_.Directory() + " (" +
                           StatusReason(reason) + ")" + std::string(kBackupItselfWritten));
        }
        return {};
    }
    // The backups that unfinished or set-aside updates still name outlive any pruning.
    std::vector<std::string> keep = journals_.ProtectedArchiveFiles();
    // No journal names the new copy yet, and the running update's journal may still be only in
    // memory, so both are added by hand; otherwise Prune would not know that they are needed.
    keep.push_back(*archived);
    if (running_) keep.push_back(running_->archiveFile);
    archive_.Prune(keep);
    return std::move(*archived);
}

void UpdateRecall::BeginUpdate(UpdateJournal journal) {
    running_ = std::move(journal);
    runningWritten_ = false;
}

// Marking it as written makes SensorChanged return early, so the continued journal is not set
// aside as if it were an earlier update's, and lets StepDone write from the first step on.
void UpdateRecall::ContinueUpdate(UpdateJournal journal) {
    running_ = std::move(journal);
    runningWritten_ = true;
}

void UpdateRecall::SensorChanged() {
    if (!running_ || runningWritten_) return;
    // Setting aside comes before writing, because the new journal takes the port's place. The flag
    // is set even if the write fails: the next StepDone then tries again, and a second call cannot
    // set aside the update's own journal.
    Supersede({running_->port, running_->device});
    runningWritten_ = true;
    WriteRunning();
}

// A journal that carries an earlier update's pending restore keeps its step until the
// restore: the steps before it change nothing of what the sensor needs.
void UpdateRecall::StepDone(UpdateStep step) {
    if (!running_) return;
    // Relies on the order of the enumerators: a journal at kNewFirmware that is told of kBackup
    // stays at kNewFirmware.
    running_->lastStep = std::max(running_->lastStep, step);
    if (runningWritten_) WriteRunning();
    if (step == UpdateStep::kRestore) {
        // The running journal's own file is excepted, since its reconnect is still to come; other
        // journals waiting for the same backup are done with this restore.
        CompletePendingRestores(running_->identificationBefore, running_->backupDigest,
                                RestoreSourceOf(*running_), running_->file);
    }
}

void UpdateRecall::NoteArchive(const std::string& archiveFile) {
    if (running_) running_->archiveFile = archiveFile;
}

void UpdateRecall::NoteBackup(const std::string& backupFile, const std::string& archiveFile,
                              const std::string& digest) {
    if (!running_) return;
    running_->backupFile = backupFile;
    running_->archiveFile = archiveFile;
    running_->backupDigest = digest;
    // Takes the step back so that the new backup counts only once its step is reported: a journal
    // at kNewFirmware drops to kProgramMemory, and StepDone(kBackup) then raises it to kBackup.
    // One at kStarted stays there.
    running_->lastStep = std::min(running_->lastStep, UpdateStep::kProgramMemory);
}

bool UpdateRecall::CanRemember(bool withArchive) {
    std::string folder = journals_.Directory();
    Result writable = journals_.Writable();
    // The archive is tried only when the journals' folder passed, so folder names the one that
    // failed.
    if (writable && withArchive) {
        folder = archive_.Directory();
        writable = archive_.Writable();
    }
    if (!writable) {
        status_.Append(std::string(kNothingRemembered) + folder + " (" +
                       StatusReason(writable.Reason()) + ")" +
                       std::string(kUpdateNotStartedUnremembered));
    }
    return writable.Ok();
}

void UpdateRecall::NoteSensor(const std::string& identification) {
    if (running_) running_->identificationBefore = identification;
}

// The two paths and the digest belong together: VerifiedBackupOf checks the files against that
// digest. The step reached is left alone.
void UpdateRecall::KeepBackupOf(const UpdateJournal& unfinished) {
    if (!running_) return;
    running_->backupFile = unfinished.backupFile;
    running_->archiveFile = unfinished.archiveFile;
    running_->backupDigest = unfinished.backupDigest;
}

void UpdateRecall::UpdateSucceeded() {
    if (!running_) return;
    // An update that wrote nothing must not remove the port's journal, which would be an earlier
    // update's. With no file noted, as after failed writes, the port's place is cleared instead.
    if (runningWritten_) {
        if (running_->file.empty()) {
            Forget({running_->port, running_->device});
        } else {
            journals_.RemoveFile(running_->file);
        }
    }
    running_.reset();
}

// The first successful write goes to the port's place and notes the path, so later writes go to
// the same file. A failure does not stop the update; it is reported once, and the next step tries
// again.
void UpdateRecall::WriteRunning() {
    const Result written = running_->file.empty() ? journals_.Write(*running_)
                                                  : journals_.WriteAt(running_->file, *running_);
    if (written) {
        if (running_->file.empty())
            running_->file = journals_.PathFor({running_->port, running_->device});
        return;
    }
    if (journalFailureShown_) return;
    journalFailureShown_ = true;
    status_.Append(std::string(kJournalNotWritten) +
                   journals_.PathFor({running_->port, running_->device}) + " (" +
                   StatusReason(written.Reason()) + ")\n");
}

std::optional<UpdateJournal> UpdateRecall::Unfinished(const JournalPort& port) const {
    auto journal = journals_.Find(port);
    // A recorded reconnect means nothing is left to do, even while the file still exists.
    if (journal && journal->lastStep == UpdateStep::kReconnect) return std::nullopt;
    return journal;
}

std::optional<UpdateJournal> UpdateRecall::PendingRestoreOf(const std::string& identification,
                                                            bool nearby) const {
    if (identification.empty()) return std::nullopt;
    // The first match wins, so the order of the list decides. With nearby, exact and near matches
    // count alike.
    for (auto& journal : journals_.PendingRestores()) {
        if (SameSensor(journal, identification) ||
            (nearby && MayBeSameSensor(journal, identification))) {
            return std::move(journal);
        }
    }
    return std::nullopt;
}

std::vector<UpdateJournal> UpdateRecall::ForgetPendingRestoresOf(
    const std::string& identification) {
    // Only an exact identification is forgotten; a sensor that merely may be the same keeps its
    // pending restore.
    return journals_.ForgetPendingRestores(
        [&identification](const std::string& named) { return named == identification; });
}

void UpdateRecall::RestoreCompleted(const std::string& identification,
                                    std::string_view backupText) {
    // With no file given, a journal without a digest cannot match here; with no exception, none is
    // spared.
    CompletePendingRestores(identification, Sha256Hex(backupText), {}, {});
}

void UpdateRecall::CompletePendingRestores(const std::string& identification,
                                           const std::string& digest, const std::string& file,
                                           const std::string& except) {
    for (const auto& journal : journals_.PendingRestores()) {
        if (!except.empty() && SamePath(journal.file, except)) continue;
        const bool itsSensor =
            SameSensor(journal, identification) || MayBeSameSensor(journal, identification);
        // The digest decides where the journal has one, so a copy under another path still counts;
        // without one, only the path can tell. Two pending restores of one sensor with different
        // digests are thus completed separately.
        const bool itsBackup = journal.backupDigest.empty()
                                   ? IsBackupOf(journal, file)
                                   : !digest.empty() && journal.backupDigest == digest;
        if (itsSensor && itsBackup) journals_.RemoveFile(journal.file);
    }
}

std::optional<std::string> UpdateRecall::NewestArchiveCopyOf(const std::string& identification,
                                                             const std::string& except) const {
    return archive_.NewestCopyOf(identification, except);
}

void UpdateRecall::Forget(const JournalPort& port) { journals_.Remove(port); }

void UpdateRecall::Supersede(const JournalPort& port) { journals_.Supersede(port); }

bool UpdateRecall::InArchive(const std::string& path) const {
    const std::string& folder = archive_.Directory();
    // Only files directly in the folder count. The check for an empty folder keeps it from turning
    // into "/", which would match files in the root.
    return !folder.empty() && SamePath(FolderOfPath(path), folder + "/");
}

// Checks only that the archive copy exists, not what it holds; VerifiedBackupOf compares the
// contents.
std::string RestoreSourceOf(const UpdateJournal& journal) {
    if (!journal.archiveFile.empty() && RegularFileExists(journal.archiveFile)) {
        return journal.archiveFile;
    }
    return journal.backupFile;
}

std::optional<std::string> VerifiedBackupOf(const UpdateJournal& journal, std::string& source,
                                            std::string& problem) {
    // Returns the text that was checked, not just a path, so the caller can write those very words
    // without reading the file again. Without a digest the first readable file is accepted as it
    // is. An unreadable file or one with another digest passes the turn to the next.
    for (const std::string* file : {&journal.archiveFile, &journal.backupFile}) {
        std::string text;
        if (file->empty() || ReadRegularFile(*file, text, kMaxBackupFileBytes) != FileRead::kRead) {
            continue;
        }
        if (journal.backupDigest.empty() || Sha256Hex(text) == journal.backupDigest) {
            source = *file;
            return text;
        }
    }
    problem = std::string(kBackupNoLongerHolds) + journal.backupFile + std::string(kArchiveCopyIs) +
              (journal.archiveFile.empty() ? std::string(kNoArchiveCopy) : journal.archiveFile) +
              std::string(kNothingWrittenFromIt);
    return std::nullopt;
}

std::string UnfinishedUpdateText(const UpdateJournal& journal, const std::string& deviceKey) {
    // Both keys must be known to speak of another port; without a deviceKey the text is about this
    // port.
    const bool elsewhere =
        !deviceKey.empty() && !journal.device.empty() && journal.device != deviceKey;
    std::string text = (elsewhere ? std::string(kLastUpdateOfSensorStopped) + journal.port +
                                        std::string(kStoppedOnPortEnd)
                                  : std::string(kLastUpdateStopped)) +
                       std::string(StoppedAfter(journal.lastStep));
    // Below kBackup the line is left out even if a backup file is already named.
    if (journal.lastStep >= UpdateStep::kBackup && !journal.backupFile.empty()) {
        text += std::string(kBackupIs) + RestoreSourceOf(journal) + ".\n";
    }
    return text;
}

std::string ShellWord(const std::string& path) {
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_-.,/:+=@%") == std::string::npos;
    if (plain) return path;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'. An empty path becomes '' and so remains
    // a word.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string AdviceFor(std::string_view advice, const std::string& projectFile,
                      const std::string& backupFile, const std::string& file) {
    // An update without a backup names no backup file; one with a backup finds it there.
    const std::string backupOptions =
        backupFile.empty() ? std::string() : " --backup " + ShellWord(backupFile) + " --overwrite";
    // The backup options bring their own leading space, so an advice without a backup leaves no
    // gap where the mark stood.
    const std::pair<std::string_view, std::string> fills[] = {{"{project}", ShellWord(projectFile)},
                                                              {"{backup-options}", backupOptions},
                                                              {"{file}", ShellWord(file)}};
    std::string text(advice);
    for (const auto& [mark, value] : fills) {
        // The search goes on behind the inserted value, so a path that contains the mark itself
        // cannot loop forever. A "{project}" at 10 replaced by five characters continues at 15.
        for (auto at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

bool IsBackupOf(const UpdateJournal& journal, const std::string& file) {
    // An empty name is turned away first, or it would match a journal that has no archive copy.
    // Paths are compared as plain text.
    return !file.empty() && (file == journal.backupFile || file == journal.archiveFile);
}

bool SameSensor(const UpdateJournal& journal, const std::string& identification) {
    // Two empty identifications count as equal, which is why PendingRestoreOf turns an empty one
    // away beforehand.
    return journal.identificationBefore == identification;
}

bool MayBeSameSensor(const UpdateJournal& journal, const std::string& identification) {
    return MayBeOneSensor(journal.identificationBefore, identification);
}

std::string OtherSensorText(const UpdateJournal& journal, const std::string& identification) {
    return std::string(kOtherSensorLead) + journal.identificationBefore +
           std::string(kOtherSensorNow) + identification + "\n";
}

}  // namespace vantrel
