#include <algorithm>

#include "cli/console.h"
#include "cli/interrupt_pipe.h"

namespace vantrel::cli {
namespace {

// How long a wait that events may end sleeps before it looks for a Ctrl-C press.
constexpr double kInterruptCheckSeconds = 0.02;

}  // namespace

void MakeInterruptPipe() {}

void NotifyInterruptPipe() {}

int InterruptDescriptor() { return -1; }

// The port waits on its own; a press ends a wait that events may end within a slice.
void InterruptibleEventPump::Wait(SerialPort& port, double seconds, Waking waking) {
    if (waking == Waking::kInput) {
        port.WaitForInput(seconds);
        return;
    }
    const int pressesBefore = presses_();
    port.WaitForInput(std::min(seconds, kInterruptCheckSeconds));
    if (presses_() != pressesBefore) ProcessSystemEvents();
}

}  // namespace vantrel::cli
