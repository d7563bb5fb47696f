#include <algorithm>
#include <optional>
#include <string>

#include "transfers/backup_file.h"
#include "transfers/eeprom.h"
#include "transfers/eeprom_steps.h"
#include "transfers/eeprom_texts.h"

namespace vantrel {
namespace {

namespace texts = eeprom_texts;

constexpr int kBareRequestBytes = 8;
constexpr std::uint16_t kWordsInPage = kWordsPerPage;
constexpr std::uint16_t kPageWriteDataLength = 2 * kWordsInPage;
constexpr int kPageWriteRequestBytes = kBareRequestBytes + kPageWriteDataLength;
constexpr double kRestartPauseSeconds = 3.0;

// The sensor page that page i of the backup goes into, or none when the entry is out of range.
std::optional<std::size_t> TargetPage(const ProjectSettingsRecord& project, std::size_t i,
                                      std::size_t pageCount) {
    const std::int32_t target = project.pageMap[i];
    if (target < 0 || static_cast<std::size_t>(target) >= pageCount) return std::nullopt;
    return static_cast<std::size_t>(target);
}

int SelectedPageCount(const ProjectSettingsRecord& project, std::size_t pageCount) {
    int selected = 0;
    for (std::size_t i = 0; i < pageCount; ++i) {
        if (TargetPage(project, i, pageCount)) ++selected;
    }
    return selected;
}

void ReportPageFailure(Link& link, std::string_view before, std::size_t i) {
    link.PutMessage(std::string(before) + std::to_string(i) + std::string(texts::kPageFailedAfter));
    link.ReportFailure();
}

}  // namespace

bool EepromTransfers::RestoreEeprom(const ProjectSettingsRecord& project) {
    const std::string& path = paths_.EepromBackupFile();
    const std::size_t pageCount = std::min<std::size_t>(project.pageCount, kMaxEepromPages);
    StatusWindow& status = link_.Status();

    display_.ShowEepromTransferFile(path);
    std::string problem;
    if (!ReadBackupFile(path, pageCount, EepromImage, problem)) {
        ReportFileFailure(link_, std::string(texts::kNotReadBefore) + path + "\n" + problem +
                                     std::string(texts::kNotReadAfter));
        return false;
    }
    status.Append(texts::kSendingToSensor);
    link_.Port().FlushInQ();
    link_.Port().FlushOutQ();

    {
        ProgressScope progress(progress_, "Restore", SelectedPageCount(project, pageCount));
        for (std::size_t i = 0; i < pageCount; ++i) {
            const auto target = TargetPage(project, i, pageCount);
            if (!target) continue;
            const std::uint16_t address = PageAddress(project, *target);
            link_.BuildRequest(CMD_EEPROM_PAGE_PREPARE, 0, address, 0);
            if (link_.ExchangeFrames(kBareRequestBytes) != 1) {
                ReportPageFailure(link_, texts::kPrepareFailedBefore, i);
                return false;
            }
            std::copy_n(EepromImage.begin() + static_cast<std::ptrdiff_t>(i * kWordsPerPage),
                        kWordsPerPage, link_.PayloadWords.begin());
            link_.BuildRequest(CMD_EEPROM_PAGE_WRITE, kWordsInPage, address, kPageWriteDataLength);
            if (link_.ExchangeFrames(kPageWriteRequestBytes) != 1) {
                ReportPageFailure(link_, texts::kWriteFailedBefore, i);
                return false;
            }
            status.Append(texts::kPageDone);
            progress.Advance();
        }
    }

    link_.BuildRequest(CMD_RESTART, 0, kRestartParameter, 0);
    if (link_.ExchangeFrames(kBareRequestBytes) != 1) {
        status.Append(texts::kRestartFailed);
        return false;
    }
    link_.PauseWithEvents(kRestartPauseSeconds);
    status.Append(texts::kBackupSaved);
    link_.OpenPort();
    return true;
}

}  // namespace vantrel
