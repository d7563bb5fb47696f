#pragma once
// Texts of the command line, each kept once.

#include <string_view>

namespace vantrel::cli_texts {

inline constexpr std::string_view kInterrupted = "\nINTERRUPTED.\n";
// Standard error, at the first and the second Ctrl-C during an EEPROM restore.
inline constexpr std::string_view kRestoreRunsOn =
    "\nCTRL-C: THE EEPROM RESTORE RUNS TO ITS END FIRST. CTRL-C AGAIN ABANDONS IT.\n";
inline constexpr std::string_view kRestoreAbandoned =
    "\nEEPROM RESTORE ABANDONED! THE EEPROM MAY BE HALF WRITTEN!\n";
// Before the decline text of a backup file that exists: the path follows.
inline constexpr std::string_view kBackupFileExists = "\nTHE BACKUP FILE EXISTS: ";
inline constexpr std::string_view kReplacedOnlyWithOverwrite =
    "\nIT IS REPLACED ONLY WITH --overwrite.\n";

}  // namespace vantrel::cli_texts
