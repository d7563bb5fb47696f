#pragma once
// How a Ctrl-C reaches a sleeping wait: on POSIX a pipe the SIGINT handler writes a byte
// into; on Windows there is none, and waits look at the presses between short slices.

#include <string_view>

namespace vantrel::cli {

// Makes the pipe once; without one, waits fall back as on Windows.
void MakeInterruptPipe();
// Called from the signal handler: async-signal-safe.
void NotifyInterruptPipe();
// Writes the text to standard error from the signal handler, unbuffered.
void WriteFromHandler(std::string_view text);

}  // namespace vantrel::cli
