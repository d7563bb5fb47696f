#pragma once
// What the firmware download reports, and what it looks for in the boot loader's text.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::download_texts {

inline constexpr std::string_view kRestartNotAcknowledged =
    "\nCONNECTION FAILURE \nWAITING FOR HARDWARE RESET\n";
// The two abort texts differ in their blanks: the first ends the wait for the prompt, the
// second the streaming.
inline constexpr std::string_view kAbortedWaiting = "\nFIRMWARE UPDATE ABORTED!\n";
inline constexpr std::string_view kAbortedStreaming = " \nFIRMWARE UPDATE ABORTED! \n";
inline constexpr std::string_view kSuccessful = " \nFIRMWARE UPDATE SUCCESSFUL! \n";
inline constexpr std::string_view kFailed = " \nFIRMWARE UPDATE FAILED! \n";
inline constexpr std::string_view kCouldNotWrite =
    " \nFIRMWARE UPDATE FAILED!\nCOULD NOT WRITE FILE\n";
inline constexpr std::string_view kNoAnswer = " \nFIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED\n";
// Follows the no-answer text: "LAST RECORD ANSWERED: 307 OF 514\n", the records the boot
// loader answered and the file's line count.
inline constexpr std::string_view kLastRecordAnswered = "LAST RECORD ANSWERED: ";
// The boot loader's prompt came again while the file streamed: the sensor was reset, and
// what its flash holds of the file is not known.
inline constexpr std::string_view kBootLoaderRestarted =
    " \nFIRMWARE UPDATE FAILED!\nTHE SENSOR STARTED ITS BOOT LOADER AGAIN DURING THE DOWNLOAD\n";
inline constexpr std::string_view kRecordsOf = " OF ";

// The boot loader's words.
inline constexpr std::string_view kPrompt = "\r\n\r\n Waiting for application S-Record.";
inline constexpr std::string_view kStartMarker = "Application started from address";
inline constexpr std::string_view kErrorMarker = "Error";

// How the download shows on the Progress seam.
inline constexpr std::string_view kProgressStep = "Firmware";
inline constexpr std::string_view kProgressUnit = "records";
// A download that did not bring its firmware in still waits out the settle pause before
// the port is reopened: the operator is told why the panel stays busy.
inline constexpr std::string_view kWaitBeforeReopen = "Download ended · the port reopens in 3 s";

}  // namespace vantrel::download_texts
