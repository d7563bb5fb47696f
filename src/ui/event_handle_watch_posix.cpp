#include "ui/event_handle_watch.h"

namespace vantrel {

// POSIX ports signal through a descriptor.
std::unique_ptr<QObject> WatchEventHandle(std::intptr_t) { return nullptr; }

}  // namespace vantrel
