// vantrel download: one S-record file into the boot loader, outside the update sequence.
#include "cli/session.h"

namespace vantrel::cli {

OperationResult RunDownload(Session& session, const CommandOptions& options,
                            const std::optional<UpdateJournal>&) {
    session.core.panel.RecallUnfinishedUpdate(session.advice.Advice());
    session.core.project.settings.firmwareSrecPath = Absolute(options.firmwareFile);
    return session.core.panel.DownloadFirmware(kNewFirmwareFile);
}

}  // namespace vantrel::cli
