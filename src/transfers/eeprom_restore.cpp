/*
 * Writes a backup into the sensor pages that the project's page map selects. The whole backup is
 * parsed into EepromImage before the first write, so an unreadable one leaves the sensor
 * untouched. Then come the page writes, the optional read-back against the same image, the
 * restart, a pause and the reopening of the port. A step that fails ends the restore there, and
 * pages already written stay written.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "files/backup_file.h"
#include "platform/file_system.h"
#include "transfers/eeprom.h"
#include "transfers/eeprom_steps.h"
#include "transfers/eeprom_texts.h"

namespace vantrel {
namespace {

namespace texts = eeprom_texts;

constexpr double kRestartPauseSeconds = 3.0;

// The sensor page that page i of the backup goes into, or none when the entry is out of range.
std::optional<std::size_t> TargetPage(const ProjectSettingsRecord& project, std::size_t i,
                                      std::size_t pageCount) {
    const std::int32_t target = project.pageMap[i];
    // With a pageCount of 8, entry 3 selects sensor page 3, while -1 and 8 select none and that
    // backup page is skipped. The sign is tested first because the cast would turn -1 into a huge
    // number.
    if (target < 0 || static_cast<std::size_t>(target) >= pageCount) return std::nullopt;
    return static_cast<std::size_t>(target);
}

// Uses the same test as the write and verify loops, so the progress total matches their Advance
// calls when they run to the end.
int SelectedPageCount(const ProjectSettingsRecord& project, std::size_t pageCount) {
    int selected = 0;
    for (std::size_t i = 0; i < pageCount; ++i) {
        if (TargetPage(project, i, pageCount)) ++selected;
    }
    return selected;
}

void ReportPageFailure(Link& link, PageWriteStep failedStep, std::size_t i) {
    const std::string_view before = failedStep == PageWriteStep::kPrepare
                                        ? texts::kPrepareFailedBefore
                                        : texts::kWriteFailedBefore;
    link.ReportFailure(std::string(before) + std::to_string(i) +
                       std::string(texts::kPageFailedAfter));
}

// Whether the file holds exactly these bytes: another program may have replaced it since.
bool FileHolds(const std::string& path, const std::string& contents) {
    std::string onDisk;
    // A file that is missing, unreadable or over the size limit counts as changed too.
    return ReadRegularFile(path, onDisk, kMaxBackupFileBytes) == FileRead::kRead &&
           onDisk == contents;
}

}  // namespace

bool EepromTransfers::RestoreEeprom(const ProjectSettingsRecord& project,
                                    const std::string* ownBackup) {
    const std::string& path = paths_.EepromBackupFile();
    const std::size_t pageCount = std::min<std::size_t>(project.pageCount, kMaxEepromPages);
    StatusWindow& status = link_.Status();

    display_.ShowEepromTransferFile(path);
    // This only warns: the restore goes on with the caller's text, not with what the file now
    // holds.
    if (ownBackup != nullptr && !FileHolds(path, *ownBackup)) {
        status.Append(std::string(texts::kBackupFileChangedBefore) + path +
                      std::string(texts::kBackupFileChangedAfter));
    }
    const Result read = ownBackup != nullptr ? ParseBackupFile(*ownBackup, pageCount, EepromImage)
                                             : ReadBackupFile(path, pageCount, EepromImage);
    if (!read) {
        ReportFileFailure(link_, std::string(texts::kNotReadBefore) + path + "\n" + read.Reason() +
                                     std::string(texts::kNotReadAfter));
        return false;
    }
    status.Append(texts::kSendingToSensor);
    link_.FlushQueues();

    {
        // The enclosing block finishes this progress step before the read-back starts its own on
        // the same Progress.
        ProgressScope progress(progress_, "Restore", SelectedPageCount(project, pageCount));
        for (std::size_t i = 0; i < pageCount; ++i) {
            const auto target = TargetPage(project, i, pageCount);
            if (!target) continue;
            // The index i picks the words and the map picks the destination: if pageMap[2] is 5,
            // words 512 to 767 of the image go to sensor page 5. When two entries name one page,
            // the later write stands.
            const std::uint16_t address = PageAddress(project, *target);
            const std::span<const std::uint16_t> words(EepromImage.data() + i * kWordsPerPage,
                                                       kWordsPerPage);
            PageWriteStep failedStep = PageWriteStep::kPrepare;
            if (!link_.WritePage(address, words, &failedStep)) {
                // The number reported is the backup's page, not the sensor page it was meant for.
                // No restart follows a failed write.
                if (!link_.StopRequested()) ReportPageFailure(link_, failedStep, i);
                return false;
            }
            status.Append(texts::kPageDone);
            progress.Advance();
        }
    }

    if (verifyRestoredPages && !ReadBackRestoredPages(project, pageCount)) return false;
    if (!link_.Restart()) {
        if (!link_.StopRequested()) status.Append(texts::kRestartFailed);
        return false;
    }
    // If the pause is cut short the restore counts as failed, although the pages were written and
    // the restart succeeded; the port is not reopened here.
    if (!link_.PauseWithEvents(kRestartPauseSeconds)) return false;
    status.Append(texts::kBackupSaved);
    link_.OpenPort();
    return true;
}

bool EepromTransfers::ReadBackRestoredPages(const ProjectSettingsRecord& project,
                                            std::size_t pageCount) {
    StatusWindow& status = link_.Status();
    status.Append(texts::kVerifyingRestore);
    ProgressScope progress(progress_, "Verify", SelectedPageCount(project, pageCount));
    for (std::size_t i = 0; i < pageCount; ++i) {
        const auto target = TargetPage(project, i, pageCount);
        if (!target) continue;
        const std::span<const std::uint16_t> written(EepromImage.data() + i * kWordsPerPage,
                                                     kWordsPerPage);
        // The page is read into its own buffer, since reading into EepromImage would overwrite the
        // words it is compared with.
        std::array<std::uint16_t, kWordsPerPage> read{};
        const bool readBack = link_.ReadPage(PageAddress(project, *target), read);
        // Checked before the result, so that a read broken off by a stop is not reported as a bad
        // page.
        if (link_.StopRequested()) return false;
        if (!readBack || !std::equal(written.begin(), written.end(), read.begin())) {
            status.Append(
                std::string(texts::kPageDiffersBefore) + std::to_string(i) +
                std::string(texts::kPageDiffersInto) + std::to_string(*target) +
                std::string(readBack ? texts::kPageDiffersAfter : texts::kPageNotReadBackAfter));
            return false;
        }
        status.Append(texts::kPageDone);
        progress.Advance();
    }
    status.Append(texts::kRestoreVerified);
    return true;
}

}  // namespace vantrel
