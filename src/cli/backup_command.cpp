// vantrel backup: the EEPROM pages the project selects into the backup file.
#include "cli/session.h"

namespace vantrel::cli {

OperationResult RunBackup(Session& session, const CommandOptions&,
                          const std::optional<UpdateJournal>&) {
    session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
    return session.core.operations.Backup();
}

}  // namespace vantrel::cli
