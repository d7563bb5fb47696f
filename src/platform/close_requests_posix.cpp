/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes in a pipe that an event loop can watch, since a
 * signal handler may call only async-signal-safe functions such as write. The pipe is made before
 * the handlers are installed, because the handler writes to its shared descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/close_requests.h"

namespace vantrel {
namespace {

int closeRequestPipe[2] = {-1, -1};

// The handler only writes to the pipe; the event loop does the rest.
extern "C" void RequestClose(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(closeRequestPipe[1], &byte, 1);
}

}  // namespace

int CatchCloseRequests() {
    if (::pipe2(closeRequestPipe, O_CLOEXEC) != 0) return -1;
    struct sigaction action {};
    action.sa_handler = RequestClose;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    return closeRequestPipe[0];
}

void TakeCloseRequest(int descriptor) {
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(descriptor, &byte, 1);
}

}  // namespace vantrel
