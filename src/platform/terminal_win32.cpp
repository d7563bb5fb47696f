#include "platform/terminal.h"

namespace vantrel {

// A Windows console prints the bar's erase sequence as text unless virtual-terminal
// processing is switched on, so both streams are written as to a file.
bool StandardOutputIsTerminal() { return false; }

bool StandardErrorIsTerminal() { return false; }

}  // namespace vantrel
