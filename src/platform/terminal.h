#pragma once
// Whether a standard stream goes to a terminal that the console's bar can draw on: the bar
// redraws its line with a carriage return and an ANSI erase sequence.

namespace vantrel {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace vantrel
