#pragma once
// A session that ends, a kill or an interrupt asks the window to close as its close button
// would, so that the settings are kept.

namespace vantrel {

// From now on such a request no longer ends the program: it makes the descriptor returned
// readable, for the event loop to watch. -1 where the system sends no such request as a
// signal, or the descriptor cannot be made.
int CatchCloseRequests();

// Takes one request out of the descriptor once it has polled readable.
void TakeCloseRequest(int descriptor);

}  // namespace vantrel
