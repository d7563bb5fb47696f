#pragma once
// Small steps that the EEPROM backup and restore share.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/project_file.h"
#include "link/link.h"
#include "platform/progress.h"

namespace vantrel {

// Address of EEPROM page n of the project's microcontroller.
std::uint16_t PageAddress(const ProjectSettingsRecord& project, std::size_t page);

// A failure report as Link::ReportFailure makes it (text, blank line), but never cut: the
// text names a path that must be shown whole.
void ReportFileFailure(Link& link, std::string_view text);

// Starts a progress step in "pages" and finishes it on every way out.
class ProgressScope {
public:
    ProgressScope(Progress& progress, std::string_view step, int total) : progress_(progress) {
        progress_.Start(step, "pages", total);
    }
    ~ProgressScope() { progress_.Finish(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void Advance() { progress_.Advance(); }

private:
    Progress& progress_;
};

}  // namespace vantrel
