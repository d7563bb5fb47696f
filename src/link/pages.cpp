#include <algorithm>
#include <array>
#include <vector>

#include "link/frame_texts.h"
#include "link/link.h"

namespace vantrel {

bool Link::ReadPage(std::uint16_t address, std::span<std::uint16_t> words) {
    const std::array<std::uint16_t, 1> wordCount{static_cast<std::uint16_t>(words.size())};
    const auto reply = Exchange(CMD_EEPROM_PAGE_READ, address, wordCount);
    if (!reply) return false;
    // A page comes whole or not at all: words the frame lacks would go into a backup as
    // zeros, and a restore would write them into the calibration. A longer frame is no page
    // either, whatever its first bytes hold.
    if (reply->header.dataLength != 2 * words.size()) {
        ReportFailure(frame_texts::kDataIncorrect);
        return false;
    }
    const std::vector<std::uint16_t> received = DecodeWords(reply->data);
    std::copy(received.begin(), received.end(), words.begin());
    return true;
}

bool Link::WritePage(std::uint16_t address, std::span<const std::uint16_t> words,
                     PageWriteStep* failedStep) {
    PageWriteStep step = PageWriteStep::kPrepare;
    bool written = Exchange(CMD_EEPROM_PAGE_PREPARE, address).has_value();
    if (written) {
        step = PageWriteStep::kWrite;
        written = Exchange(CMD_EEPROM_PAGE_WRITE, address, words).has_value();
    }
    if (!written && failedStep != nullptr) *failedStep = step;
    return written;
}

bool Link::Restart() { return Exchange(CMD_RESTART, kRestartParameter).has_value(); }

}  // namespace vantrel
