/*
 * Computes EEPROM page addresses and appends uncut file-failure reports.
 */
#include "transfers/eeprom_steps.h"

#include "link/frame_texts.h"

namespace vantrel {

namespace {
constexpr std::size_t kPageStride = 0x100;
}  // namespace

std::uint16_t PageAddress(const ProjectSettingsRecord& project, std::size_t page) {
    // With base 0x0400, page 3 is at 0x0700; the cast keeps the low 16 bits.
    return static_cast<std::uint16_t>(project.eepromBaseAddress + kPageStride * page);
}

void ReportFileFailure(Link& link, std::string_view text) {
    link.Status().Append(text);
    link.Status().Append(frame_texts::kFailureEnd);
}

}  // namespace vantrel
