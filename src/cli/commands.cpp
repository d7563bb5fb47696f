#include "cli/commands.h"

#include <array>

namespace vantrel::cli {

std::span<const Command* const> AllCommands() {
    static const std::array<const Command*, 9> all{
        &commands::Identify(), &commands::Backup(), &commands::Restore(),
        &commands::Download(), &commands::Update(), &commands::Resume(),
        &commands::Journal(),  &commands::Verify(), &commands::Ports(),
    };
    return all;
}

}  // namespace vantrel::cli
