#include <io.h>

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

void WriteFromHandler(std::string_view text) {
    (void)!_write(2, text.data(), static_cast<unsigned>(text.size()));
}

// The port waits on its own, a slice at a time; a press is handled after the slice in which
// it came, and the wait returns then, as at its time-out.
void InterruptibleEventPump::Wait(SerialPort& port, double seconds, Waking) {
    const int pressesBefore = presses_();
    port.WaitForInput(std::min(seconds, kInterruptCheckSeconds));
    if (presses_() != pressesBefore) ProcessSystemEvents();
}

}  // namespace vantrel::cli
