// vantrel restore: a backup file into the EEPROM pages the project selects. An unfinished
// update is not told of first: its restore may be the very one asked for.
#include "cli/session.h"

namespace vantrel::cli {

OperationResult RunRestore(Session& session, const CommandOptions&,
                           const std::optional<UpdateJournal>&) {
    return session.core.operations.Restore();
}

}  // namespace vantrel::cli
