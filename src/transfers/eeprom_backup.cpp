/*
 * Copies the sensor's EEPROM page by page into the shared EepromImage, then writes that image to
 * the current backup file. The file is touched only after every page has been read, so a failed
 * read or a stop leaves an earlier backup as it was. An image that looks erased must pass one more
 * check before it may replace a file.
 */
#include <algorithm>
#include <span>
#include <string>

#include "files/backup_file.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"
#include "transfers/eeprom.h"
#include "transfers/eeprom_steps.h"
#include "transfers/eeprom_texts.h"

namespace vantrel {
namespace {

namespace texts = eeprom_texts;

}  // namespace

std::optional<std::string> EepromTransfers::BackupEeprom(const ProjectSettingsRecord& project,
                                                         BackupWrite mode) {
    const std::string& path = paths_.EepromBackupFile();
    // EepromImage has room for 64 pages; a project that claims more is cut to that, or the loop
    // would write past the array.
    const std::size_t pageCount = std::min<std::size_t>(project.pageCount, kMaxEepromPages);
    StatusWindow& status = link_.Status();

    display_.ShowEepromTransferFile(path);
    status.Append(texts::kReadingFromSensor);
    ProgressScope progress(progress_, "Backup", static_cast<int>(pageCount));
    for (std::size_t page = 0; page < pageCount; ++page) {
        const std::span<std::uint16_t> words(EepromImage.data() + page * kWordsPerPage,
                                             kWordsPerPage);
        if (!link_.ReadPage(PageAddress(project, page), words)) {
            // A stop request ends the backup without a failure report. Pages read so far stay in
            // EepromImage.
            if (link_.StopRequested()) return std::nullopt;
            link_.ReportFailure(std::string(texts::kPageNotReadBefore) + std::to_string(page) +
                                std::string(texts::kPageNotReadAfter));
            return std::nullopt;
        }
        status.Append(texts::kPageDone);
        progress.Advance();
    }

    // Only the pages just read are judged; words beyond them may be left from an earlier transfer.
    const std::span<const std::uint16_t> image(EepromImage.data(), pageCount * kWordsPerPage);
    if (ImageLooksErased(image)) {
        status.Append(texts::kEepromLooksErased);
        const bool replaces = mode == BackupWrite::kReplace && RegularFileExists(path);
        // The callback is asked only when a file would really be replaced; with none set, the
        // answer counts as no.
        if (replaces && !(mayReplaceWithErasedImage && mayReplaceWithErasedImage())) {
            status.Append(std::string(texts::kErasedImageNotWritten) + path + "\n");
            return std::nullopt;
        }
    }
    if (const auto written = WriteBackupFile(path, EepromImage, pageCount, mode); !written) {
        // Not cut as the link's messages are: the path is shown whole.
        ReportFileFailure(link_, std::string(texts::kNotWrittenBefore) + path + " (" +
                                     StatusReason(written.Reason()) + ")" +
                                     std::string(texts::kNotWrittenAfter));
        return std::nullopt;
    }
    status.Append(texts::kBackupCreated);
    return FormatBackupFile(EepromImage, pageCount);
}

}  // namespace vantrel
