// vantrel download: one S-record file into the boot loader, outside the update sequence.
#include "cli/session.h"

namespace vantrel::cli {

OperationResult RunDownload(Session& session, const CommandOptions& options,
                            const std::optional<UpdateJournal>&) {
    session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
    session.core.project.settings.firmwareSrecPath = Absolute(options.firmwareFile);
    return session.core.operations.DownloadFirmware(kNewFirmwareFile);
}

}  // namespace vantrel::cli
