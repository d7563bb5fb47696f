#pragma once
// Texts of the command line, each kept once.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::cli_texts {

inline constexpr std::string_view kInterrupted = "\nINTERRUPTED.\n";
// Standard error, at a Ctrl-C while a download waits for its prompt or streams, and at one
// during any other operation but a restore.
inline constexpr std::string_view kDownloadStops =
    "\nCTRL-C: THE DOWNLOAD STOPS; THE RECORD ON ITS WAY STILL REACHES THE SENSOR. "
    "CTRL-C AGAIN ENDS THE PROGRAM AT ONCE.\n";
inline constexpr std::string_view kOperationStops =
    "\nCTRL-C: THE OPERATION STOPS. CTRL-C AGAIN ENDS THE PROGRAM AT ONCE.\n";
// Standard error, written by the signal handler itself at the second Ctrl-C outside a
// restore: the program ends right after it.
inline constexpr std::string_view kEndedAtOnce = "\nCTRL-C AGAIN: THE PROGRAM ENDS NOW.\n";
// Standard error, at the first and the second Ctrl-C during an EEPROM restore (or the
// pause before the restore of an update, which counts as the restore's).
inline constexpr std::string_view kRestoreRunsOn =
    "\nCTRL-C: THE EEPROM RESTORE RUNS TO ITS END FIRST. CTRL-C AGAIN ABANDONS IT.\n";
inline constexpr std::string_view kRestoreAbandoned =
    "\nEEPROM RESTORE ABANDONED! THE EEPROM MAY BE HALF WRITTEN!\n";
// Before the decline text of a backup file that exists: the path follows.
inline constexpr std::string_view kBackupFileExists = "\nTHE BACKUP FILE EXISTS: ";
inline constexpr std::string_view kReplacedOnlyWithOverwrite =
    "\nIT IS REPLACED ONLY WITH --overwrite.\n";

// vantrel journal --forget: a sensor with nothing pending.
inline constexpr std::string_view kNothingToForget =
    "NO EEPROM RESTORE WAITS FOR A SENSOR THAT IDENTIFIES ITSELF SO.\n";
inline constexpr std::string_view kNothingUnfinished =
    "\nNO FIRMWARE UPDATE ON THIS PORT IS UNFINISHED.\n";
inline constexpr std::string_view kNothingToResume =
    "NOTHING NEEDS RESUMING: THE NEW FIRMWARE WAS NOT LOADED.\n"
    "THE FIRMWARE UPDATE CAN BE RUN AGAIN.\n";

// A dry run whose check failed: what failed follows.
inline constexpr std::string_view kDryRunRefused = "DRY RUN: REFUSED: ";

// vantrel verify: one line per file, "<file>: " and then one of these.
inline constexpr std::string_view kVerifiedSigned = "good, signed by key ";
inline constexpr std::string_view kVerifiedUnsigned = "good, no signature required";
inline constexpr std::string_view kVerifyRefused = "refused, ";

}  // namespace vantrel::cli_texts
