// vantrel identify: the connect alone, and what it tells of an unfinished update.
#include "cli/commands.h"

namespace vantrel::cli {
namespace {

class IdentifyCommand final : public SensorCommand {
public:
    IdentifyCommand() : SensorCommand("identify", "connect and show the identification text") {}

    // The connect's result; its last words are the unfinished update's advice, where one is
    // told.
    OperationResult Perform(Session& session, const CommandOptions&,
                            const OperationResult& connected) const override {
        const auto mark = session.TextMark();
        session.core.operations.RecallUnfinishedUpdate(session.advice.Advice());
        return WithLastWords(connected, session.TextsSince(mark));
    }

private:
    void DeclareOwnOptions(CLI::App&, CommandOptions&) const override {}
};

}  // namespace

const SensorCommand& commands::Identify() {
    static const IdentifyCommand command;
    return command;
}

}  // namespace vantrel::cli
