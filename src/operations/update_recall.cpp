#include "operations/update_recall.h"

#include <vector>

#include "files/file_system.h"
#include "operations/operation_texts.h"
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
        case UpdateStep::kRestore:
        case UpdateStep::kReconnect:
            break;
    }
    return kStoppedAfterRestore;
}

}  // namespace

std::string UpdateRecall::ArchiveBackup(const std::string& backupFile,
                                        const std::string& identification) {
    std::string contents;
    std::string reason;
    std::string archived;
    if (ReadWholeFile(backupFile, contents)) {
        archived =
            archive_.Keep(contents, identification, std::chrono::system_clock::now(), reason);
    } else {
        reason = "the backup file cannot be read back";
    }
    if (archived.empty()) {
        if (!archiveFailureShown_) {
            archiveFailureShown_ = true;
            status_.Append(std::string(kArchiveNotWritten) + archive_.Directory() + " (" +
                           StatusReason(reason) + ")" + std::string(kBackupItselfWritten));
        }
        return archived;
    }
    // The backups that unfinished updates still need outlive any pruning.
    std::vector<std::string> keep{archived};
    for (const auto& journal : journals_.All()) keep.push_back(journal.archiveFile);
    archive_.Prune(keep);
    return archived;
}

void UpdateRecall::BeginUpdate(UpdateJournal journal) {
    running_ = std::move(journal);
    WriteRunning();
}

void UpdateRecall::StepDone(UpdateStep step) {
    if (!running_) return;
    running_->lastStep = step;
    WriteRunning();
}

void UpdateRecall::NoteArchive(const std::string& archiveFile) {
    if (running_) running_->archiveFile = archiveFile;
}

void UpdateRecall::UpdateSucceeded() {
    if (!running_) return;
    Forget(running_->port);
    running_.reset();
}

void UpdateRecall::WriteRunning() {
    std::string reason;
    if (journals_.Write(*running_, reason) || journalFailureShown_) return;
    journalFailureShown_ = true;
    status_.Append(std::string(kJournalNotWritten) + journals_.PathFor(running_->port) + " (" +
                   StatusReason(reason) + ")\n");
}

std::optional<UpdateJournal> UpdateRecall::Unfinished(const std::string& port) const {
    auto journal = journals_.Find(port);
    if (journal && journal->lastStep == UpdateStep::kReconnect) return std::nullopt;
    return journal;
}

void UpdateRecall::Forget(const std::string& port) { journals_.Remove(port); }

std::string RestoreSourceOf(const UpdateJournal& journal) {
    if (!journal.archiveFile.empty() && GetFileInfo(journal.archiveFile) == 1) {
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

}  // namespace vantrel
