#include "operations/update_recall.h"

#include <utility>
#include <vector>

#include "files/current_paths.h"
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
    auto archived =
        archive_.Keep(contents, identification, std::chrono::system_clock::now(), reason);
    if (!archived) {
        if (!archiveFailureShown_) {
            archiveFailureShown_ = true;
            status_.Append(std::string(kArchiveNotWritten) + archive_.Directory() + " (" +
                           StatusReason(reason) + ")" + std::string(kBackupItselfWritten));
        }
        return {};
    }
    // The backups that unfinished or set-aside updates still name outlive any pruning.
    std::vector<std::string> keep = journals_.ProtectedArchiveFiles();
    keep.push_back(*archived);
    if (running_) keep.push_back(running_->archiveFile);
    archive_.Prune(keep);
    return std::move(*archived);
}

void UpdateRecall::BeginUpdate(UpdateJournal journal) {
    running_ = std::move(journal);
    runningWritten_ = false;
}

void UpdateRecall::ContinueUpdate(UpdateJournal journal) {
    running_ = std::move(journal);
    runningWritten_ = true;
}

void UpdateRecall::SensorChanged() {
    if (!running_ || runningWritten_) return;
    Supersede({running_->port, running_->device});
    runningWritten_ = true;
    WriteRunning();
}

void UpdateRecall::StepDone(UpdateStep step) {
    if (!running_) return;
    running_->lastStep = step;
    if (runningWritten_) WriteRunning();
}

void UpdateRecall::NoteArchive(const std::string& archiveFile) {
    if (running_) running_->archiveFile = archiveFile;
}

void UpdateRecall::NoteSensor(const std::string& identification) {
    if (running_) running_->identificationBefore = identification;
}

void UpdateRecall::KeepBackupOf(const UpdateJournal& unfinished) {
    if (!running_) return;
    running_->backupFile = unfinished.backupFile;
    running_->archiveFile = unfinished.archiveFile;
}

void UpdateRecall::UpdateSucceeded() {
    if (!running_) return;
    if (runningWritten_) Forget({running_->port, running_->device});
    running_.reset();
}

void UpdateRecall::WriteRunning() {
    std::string reason;
    if (journals_.Write(*running_, reason) || journalFailureShown_) return;
    journalFailureShown_ = true;
    status_.Append(std::string(kJournalNotWritten) +
                   journals_.PathFor({running_->port, running_->device}) + " (" +
                   StatusReason(reason) + ")\n");
}

std::optional<UpdateJournal> UpdateRecall::Unfinished(const JournalPort& port) const {
    auto journal = journals_.Find(port);
    if (journal && journal->lastStep == UpdateStep::kReconnect) return std::nullopt;
    return journal;
}

void UpdateRecall::Forget(const JournalPort& port) { journals_.Remove(port); }

void UpdateRecall::Supersede(const JournalPort& port) { journals_.Supersede(port); }

bool UpdateRecall::InArchive(const std::string& path) const {
    const std::string& folder = archive_.Directory();
    return !folder.empty() && FolderOfPath(path) == folder + "/";
}

std::string RestoreSourceOf(const UpdateJournal& journal) {
    if (!journal.archiveFile.empty() && RegularFileExists(journal.archiveFile)) {
        return journal.archiveFile;
    }
    return journal.backupFile;
}

std::string UnfinishedUpdateText(const UpdateJournal& journal) {
    std::string text =
        std::string(kLastUpdateStopped) + std::string(StoppedAfter(journal.lastStep));
    if (journal.lastStep >= UpdateStep::kBackup && !journal.backupFile.empty()) {
        text += std::string(kBackupIs) + RestoreSourceOf(journal) + ".\n";
    }
    return text;
}

bool IsBackupOf(const UpdateJournal& journal, const std::string& file) {
    return !file.empty() && (file == journal.backupFile || file == journal.archiveFile);
}

bool SameSensor(const UpdateJournal& journal, const std::string& identification) {
    return journal.identificationBefore == identification;
}

std::string OtherSensorText(const UpdateJournal& journal, const std::string& identification) {
    return std::string(kOtherSensorLead) + journal.identificationBefore +
           std::string(kOtherSensorNow) + identification + "\n";
}

}  // namespace vantrel
