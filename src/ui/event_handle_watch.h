#pragma once
// A system event handle that wakes the Qt dispatcher when signalled: only Win32 ports give
// one (an overlapped WaitCommEvent's event).

#include <QObject>
#include <cstdint>
#include <memory>

namespace vantrel {

// Nothing where the system has no such handles.
std::unique_ptr<QObject> WatchEventHandle(std::intptr_t handle);

}  // namespace vantrel
