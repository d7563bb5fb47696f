#pragma once
// How a Ctrl-C reaches a sleeping wait: on POSIX a pipe the SIGINT handler writes a byte
// into; on Windows there is none, and waits look at the presses between short slices.

namespace vantrel::cli {

// Makes the pipe once; without one, waits fall back as on Windows.
void MakeInterruptPipe();
// Called from the signal handler: async-signal-safe.
void NotifyInterruptPipe();

}  // namespace vantrel::cli
