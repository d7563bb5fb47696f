/*
 * Asks isatty about the descriptors; a pipe or file gives false.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace vantrel {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vantrel
