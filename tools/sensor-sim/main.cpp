// sensor-sim: a simulated sensor (control unit and boot loader) on a pseudo-terminal.

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <memory>

#include "eeprom.h"
#include "options.h"
#include "pty_port.h"
#include "simulator.h"
#include "vantrel_version.h"

namespace {

using vantrel::sim::Options;

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};

// Blocks the stop signals so that they can only arrive while the loop waits; returns
// the mask the wait uses to let them through.
sigset_t BlockStopSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction note {};
    note.sa_handler = [](int) {};
    sigaction(SIGTERM, &note, nullptr);
    sigaction(SIGINT, &note, nullptr);
    sigaction(SIGHUP, &note, nullptr);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stop, &previous);
    sigdelset(&previous, SIGTERM);
    sigdelset(&previous, SIGINT);
    sigdelset(&previous, SIGHUP);
    return previous;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "sensor-sim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!vantrel::sim::ParseOptions(argc, argv, options, error)) {
        return Fail(error + "\n" + vantrel::sim::Usage());
    }
    if (options.version) {
        std::printf("sensor-sim (vantrel) %s\n", vantrel::kVersion);
        return 0;
    }
    if (options.help) {
        std::fputs(vantrel::sim::Usage().c_str(), stdout);
        return 0;
    }

    vantrel::sim::Eeprom eeprom(options.pageCount, options.eepromFile);
    if (!eeprom.Load(error)) return Fail(error);

    std::unique_ptr<std::FILE, FileCloser> log;
    if (!options.logFile.empty()) {
        log.reset(std::fopen(options.logFile.c_str(), "a"));
        if (!log) return Fail("cannot open log " + options.logFile);
    }

    const sigset_t waitMask = BlockStopSignals();
    vantrel::sim::PtyPort port;
    if (!port.Open(error)) return Fail(error);
    if (!options.link.empty() && !port.Link(options.link, error)) return Fail(error);

    std::printf("ready %s\n", port.SlavePath().c_str());
    std::fflush(stdout);

    // Paced bytes are 87 us apart at 115,200 bit/s. The default 50 us slack of each sleep,
    // added to a late wake-up, would open gaps that a reader takes for the end of an answer.
    if (options.pace) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    vantrel::sim::Simulator simulator(options, port, eeprom, log.get());
    const int status = simulator.Run(waitMask);
    port.Close();
    return status;
}
