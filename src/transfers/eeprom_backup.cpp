#include <algorithm>
#include <string>

#include "platform/system_reason.h"
#include "transfers/backup_file.h"
#include "transfers/eeprom.h"
#include "transfers/eeprom_steps.h"
#include "transfers/eeprom_texts.h"

namespace vantrel {
namespace {

namespace texts = eeprom_texts;

constexpr std::uint16_t kReadRequestDataLength = 2;
constexpr int kReadRequestBytes = 10;
constexpr std::uint16_t kWordsInPage = kWordsPerPage;

}  // namespace

bool EepromTransfers::BackupEeprom(const ProjectSettingsRecord& project) {
    const std::string& path = paths_.EepromBackupFile();
    const std::size_t pageCount = std::min<std::size_t>(project.pageCount, kMaxEepromPages);
    StatusWindow& status = link_.Status();

    display_.ShowEepromTransferFile(path);
    status.Append(texts::kReadingFromSensor);
    ProgressScope progress(progress_, "Backup", static_cast<int>(pageCount));
    for (std::size_t page = 0; page < pageCount; ++page) {
        link_.BuildRequest(CMD_EEPROM_PAGE_READ, kWordsInPage, PageAddress(project, page),
                           kReadRequestDataLength);
        if (link_.ExchangeFrames(kReadRequestBytes) != 1) {
            link_.PutMessage(std::string(texts::kPageNotReadBefore) + std::to_string(page) +
                             std::string(texts::kPageNotReadAfter));
            link_.ReportFailure();
            return false;
        }
        link_.TakeReceivedWords(kWordsInPage);
        std::copy_n(link_.PayloadWords.begin(), kWordsPerPage,
                    EepromImage.begin() + static_cast<std::ptrdiff_t>(page * kWordsPerPage));
        status.Append(texts::kPageDone);
        progress.Advance();
    }

    std::string reason;
    if (!WriteBackupFile(path, EepromImage, pageCount, reason)) {
        // Too long for MessageBuffer with a long path: reported here in full.
        ReportFileFailure(link_, std::string(texts::kNotWrittenBefore) + path + " (" +
                                     StatusReason(reason) + ")" +
                                     std::string(texts::kNotWrittenAfter));
        return false;
    }
    status.Append(texts::kBackupCreated);
    return true;
}

}  // namespace vantrel
