// The POSIX seams of the process itself: the signals that ask the window to close, and which
// standard stream is a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>

#include "platform/close_requests.h"
#include "platform/terminal.h"

namespace vantrel {
namespace {

bool Readable(int fd) {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN) != 0;
}

// Without the handler the raise would end the test process.
TEST(CloseRequestsTest, EachEndingSignalBecomesOneRequest) {
    const int requests = CatchCloseRequests();
    ASSERT_GE(requests, 0);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(Readable(requests));
        ASSERT_EQ(std::raise(number), 0);
        EXPECT_TRUE(Readable(requests));
        TakeCloseRequest(requests);
    }
    EXPECT_FALSE(Readable(requests));
}

// Points standard output and standard error at the given descriptors while it lives.
class RedirectedStreams {
public:
    RedirectedStreams(int out, int err) {
        std::cout.flush();
        std::fflush(nullptr);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
    }
    ~RedirectedStreams() {
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
    }
    RedirectedStreams(const RedirectedStreams&) = delete;
    RedirectedStreams& operator=(const RedirectedStreams&) = delete;

private:
    int savedOut_ = ::dup(STDOUT_FILENO);
    int savedErr_ = ::dup(STDERR_FILENO);
};

// A terminal's other end stays open, so that the terminal itself does.
int OpenTerminal(int& master) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    return ::open(::ptsname(master), O_RDWR | O_NOCTTY);
}

TEST(TerminalTest, EachStreamIsAskedAboutItself) {
    int master = -1;
    const int terminal = OpenTerminal(master);
    ASSERT_GE(terminal, 0);
    const int file = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    struct Case {
        const char* name;
        int out;
        int err;
        bool outIsTerminal;
        bool errIsTerminal;
    };
    const Case cases[] = {
        {"both to files", file, file, false, false},
        {"output to a terminal", terminal, file, true, false},
        {"errors to a terminal", file, terminal, false, true},
        {"both to a terminal", terminal, terminal, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool out = false;
        bool err = false;
        {
            RedirectedStreams redirected(c.out, c.err);
            out = StandardOutputIsTerminal();
            err = StandardErrorIsTerminal();
        }
        EXPECT_EQ(out, c.outIsTerminal);
        EXPECT_EQ(err, c.errIsTerminal);
    }
    ::close(file);
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace vantrel
