#include <io.h>

#include <algorithm>
#include <csignal>

#include "platform/interrupt_wake.h"

namespace vantrel {
namespace {

// How long a wait sleeps before it looks for a Ctrl-C press.
constexpr double kInterruptCheckSeconds = 0.02;

}  // namespace

void MakeInterruptPipe() {}

void NotifyInterruptPipe() {}

int InterruptDescriptor() { return -1; }

// Windows has no hang-up or broken-pipe signal; a console's close ends the process.
void CatchEndingSignals(void (*handler)(int)) { std::signal(SIGTERM, handler); }

void WriteFromHandler(std::string_view text) {
    (void)!_write(2, text.data(), static_cast<unsigned>(text.size()));
}

// The port waits on its own, a slice at a time; a press is handled after the slice in which
// it came, and the wait returns then, as at its time-out.
void WaitHandlingPresses(SerialPort& port, double seconds, Waking, const PressSource& source,
                         const std::function<bool()>& handlePresses) {
    const int pressesBefore = source.presses();
    port.WaitForInput(std::min(seconds, kInterruptCheckSeconds));
    if (source.presses() != pressesBefore) handlePresses();
}

}  // namespace vantrel
