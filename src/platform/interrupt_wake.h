#pragma once
// How a Ctrl-C reaches a sleeping wait: on POSIX a pipe that the SIGINT handler writes a
// byte into, watched beside the port; on Windows there is none, and a wait sleeps in short
// slices, looking at the presses between them.

#include <functional>
#include <string_view>

#include "platform/event_pump.h"
#include "platform/serial_port.h"

namespace vantrel {

// Makes the pipe once; without one, a wait sleeps on the port alone.
void MakeInterruptPipe();
// Called from the signal handler: async-signal-safe.
void NotifyInterruptPipe();
// The read end of the pipe; -1 until it is made.
int InterruptDescriptor();
// The signals that end a program without a key press (a closed terminal, a polite kill) go
// to the handler as a Ctrl-C does; output that nobody reads any more no longer ends it.
void CatchEndingSignals(void (*handler)(int));
// Writes the text to standard error from the signal handler, unbuffered.
void WriteFromHandler(std::string_view text);

// What a wait learns of the presses: how many came so far, and the pipe they wake it through
// (-1 for none).
struct PressSource {
    std::function<int()> presses;
    std::function<int()> descriptor;
};

// Waits as EventPump::Wait does, and calls handlePresses once presses have come; a wait for
// input then returns, as at its time-out, and a pause runs on to its deadline unless
// handlePresses says the wait is to end.
void WaitHandlingPresses(SerialPort& port, double seconds, Waking waking,
                         const PressSource& source, const std::function<bool()>& handlePresses);

}  // namespace vantrel
