/*
 * Names the cause of a failure by searching an operation's status text for known failure messages.
 * Each message is paired with a short cause, and the message standing nearest the end of the text
 * decides, since texts are appended as things happen. The match is on the exact wording, which is
 * why the table takes the messages from the constants of the link and the transfers.
 */
#include "operations/failure_cause.h"

#include <array>

#include "link/frame_texts.h"
#include "transfers/download_texts.h"
#include "transfers/eeprom_texts.h"

namespace vantrel {
namespace {

// Both are views of constant text, so FailureCause can return a cause that outlives the status
// text it searched.
struct KnownFailure {
    std::string_view text;   // as the status window holds it
    std::string_view cause;  // as a verdict names it
};

// A page's own failure text follows the exchange's, which says why: only texts that name a
// cause are here.
constexpr std::array kKnownFailures{
    KnownFailure{frame_texts::kNoHeaderData, "the sensor did not answer"},
    KnownFailure{frame_texts::kHeaderIncorrect, "the sensor's answer was damaged"},
    KnownFailure{frame_texts::kNoData, "the sensor's data did not come"},
    KnownFailure{frame_texts::kDataIncorrect, "the sensor's data were damaged"},
    KnownFailure{frame_texts::kRefusals[0].text, "the sensor refused the order number"},
    KnownFailure{frame_texts::kRefusals[1].text, "the control unit lost bytes of the request"},
    KnownFailure{download_texts::kRestartNotAcknowledged,
                 "the sensor did not acknowledge the restart"},
    KnownFailure{download_texts::kNoAnswer, "the boot loader stopped answering"},
    KnownFailure{download_texts::kFailed, "the boot loader reported an error"},
    KnownFailure{download_texts::kCouldNotWrite, "a record could not be sent"},
    KnownFailure{download_texts::kBootLoaderRestarted, "the sensor restarted during the download"},
    KnownFailure{download_texts::kAbortedWaiting, "the download was disarmed"},
    KnownFailure{download_texts::kAbortedStreaming, "the download was disarmed"},
    KnownFailure{eeprom_texts::kNotWrittenBefore, "the backup file could not be written"},
    KnownFailure{eeprom_texts::kNotReadBefore, "the backup file could not be read"},
    KnownFailure{eeprom_texts::kPageDiffersAfter, "a restored page reads back different"},
    KnownFailure{eeprom_texts::kPageNotReadBackAfter, "a restored page could not be read back"},
};

}  // namespace

std::string_view FailureCause(std::string_view status) {
    std::string_view cause;
    std::size_t latest = 0;
    for (const auto& known : kKnownFailures) {
        // The last occurrence counts, as the same message may appear several times in one
        // operation.
        const auto at = status.rfind(known.text);
        // With one message at 10 and another at 60, the one at 60 gives the cause, whichever comes
        // first in the table. At equal positions the later table entry wins.
        if (at == std::string_view::npos || (!cause.empty() && at < latest)) continue;
        cause = known.cause;
        latest = at;
    }
    return cause;
}

}  // namespace vantrel
