/*
 * Wakes the Qt dispatcher through a QWinEventNotifier, which watches until the caller destroys it.
 */
#include <QWinEventNotifier>

#include "ui/event_handle_watch.h"

namespace vantrel {

std::unique_ptr<QObject> WatchEventHandle(std::intptr_t handle) {
    return std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(handle));
}

}  // namespace vantrel
