// vantrel identify: the connect alone, and what it tells of an unfinished update.
#include "cli/session.h"

namespace vantrel::cli {

OperationResult RunIdentify(Session& session, const CommandOptions&,
                            const std::optional<UpdateJournal>&) {
    session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
    return session.connected;
}

}  // namespace vantrel::cli
