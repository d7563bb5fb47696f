#include "platform/close_requests.h"

namespace vantrel {

// A window hears of the session's end as a window message, which Qt answers itself, and a
// kill cannot be caught: there is no signal to turn into a request.
int CatchCloseRequests() { return -1; }

void TakeCloseRequest(int) {}

}  // namespace vantrel
