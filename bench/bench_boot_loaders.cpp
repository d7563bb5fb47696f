// The firmware download against the boot loaders and adapters of the field, as sensor-sim
// plays them with --pace (both directions at 115,200 bit/s, 10 bits a character): one row
// per boot loader or adapter, each run three times, the best of the three being the figure.
//
// The file is the one of the field report: an S0 header, 300 S3 records of 32 data bytes and
// an S7 termination record. The ratio is the time from the first record's write to the start
// marker's arrival at the tool, against the records' own time on the wire (their characters
// x 10 / 115,200). The span measured is a little longer than the one on the wire: it also
// holds the start marker's own time on the line back (about 4 ms) and, behind an adapter,
// its last latency tick.
//
// The simulator runs at a real-time priority where the system allows it (it stands for the
// sensor's hardware); the tool at its normal one.
//
// Run: build/bench/bench_boot_loaders [runs [row]] (default: 3 runs of every row; a row is
// chosen by a part of its name). It prints the machine's load
// average before and after, since the figures move with it.

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"
#include "transfers/download.h"
#include "transfers/download_fixtures.h"
#include "transfers/download_texts.h"

namespace {

using namespace vantrel;
using namespace vantrel::testing;

constexpr double kCharacterSeconds = 10.0 / 115200.0;

struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* target;
};

const std::vector<Row> kRows{
    {"one character", {"--answer", "."}, "<= 1.05"},
    {"S0 without an answer", {"--quiet-header", "--answer", "."}, "<= 1.10"},
    {"text lines (\\r\\nOK)", {"--answer", "\\r\\nOK"}, "<= 1.10"},
    {"1 ms ticks", {"--adapter-latency", "1", "--answer", "."}, "<= 1.15"},
    {"16 ms ticks", {"--adapter-latency", "16", "--answer", "."}, "figure"},
    {"the simulator's own answer (\\r\\nS3 OK)", {}, "-"},
};

// COM1 of the program directory, at 115200 bit/s.
struct Controls : LinkControls {
    explicit Controls(std::string programDirectory) : directory(std::move(programDirectory)) {}
    PortAddress Port() const override { return ComPortAddress(directory, 1); }
    std::uint16_t BaudIndex() const override { return 4; }
    std::string directory;
};

// Notes when the download says it succeeded.
class TimedStatus : public StatusWindow {
public:
    explicit TimedStatus(Clock& clock) : clock_(clock) {}
    void Append(std::string_view text) override {
        if (text == download_texts::kSuccessful) succeededAt = clock_.Now();
        tail.append(text);
        if (tail.size() > 400) tail.erase(0, tail.size() - 400);
    }
    void Reset(std::string_view) override {}
    double succeededAt = -1.0;
    std::string tail;  // the last texts, to say why a download failed

private:
    Clock& clock_;
};

// The stream begins with Start: the first record is written in the same pass.
class TimedProgress : public Progress {
public:
    explicit TimedProgress(Clock& clock) : clock_(clock) {}
    void Start(std::string_view, std::string_view, int) override { startedAt = clock_.Now(); }
    void Advance() override {}
    void Finish() override {}
    double startedAt = -1.0;

private:
    Clock& clock_;
};

// The simulator stands for the sensor's boot loader and the line, which keep their pace
// whatever the PC does: where the system allows it, it runs at a real-time priority, so that
// the machine's load does not hold back its pacing (a paced simulator that reads late lets
// its line idle). The tool runs as it always does.
void StandForHardware(int pid) {
    static bool told = false;
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (sched_setscheduler(pid, SCHED_FIFO, &priority) != 0 && !told) {
        std::fprintf(stderr, "simulator at normal priority: %s\n", std::strerror(errno));
        told = true;
    }
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One download of the file; the ratio, or a negative value when it failed.
double RunOnce(const Row& row, const ScratchDirectory& scratch, double wireSeconds) {
    std::vector<std::string> args{"--link", scratch.File("COM1"), "--pace"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SimProcess sim(args);
    if (!sim.Ready()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return -1.0;
    }
    StandForHardware(sim.Pid());
    PosixSerialPorts ports;
    SteadyClock clock;
    TimedStatus status(clock);
    CountingEventPump events;
    Link link{ports, clock, status, events};
    ProjectSettingsRecord project;
    project.firmwareSrecPath = scratch.File("image.s37");
    TimedProgress progress(clock);
    FirmwareDownload download(link, progress);
    link.Connect(Controls(scratch.Path()));
    const bool downloaded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;
    link.ClosePort();
    if (!downloaded || status.succeededAt < 0.0) {
        std::fprintf(stderr, "download failed:\n%s\n", status.tail.c_str());
        return -1.0;
    }
    return (status.succeededAt - progress.startedAt) / wireSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";  // rows whose name holds this
    ScratchDirectory scratch;
    WriteFileBytes(scratch.File("image.bin"), ImageBytes(300 * 32));
    const std::string srec =
        MakeSrecords(scratch.File("image.bin"), scratch.File("image.s37"), {32, true, 0});
    const auto lines = LinesOf(srec);
    if (lines.size() != 302) {
        std::fprintf(stderr, "objcopy made %zu lines, not 302\n", lines.size());
        return 1;
    }
    std::size_t characters = 0;
    for (const auto& line : lines) characters += line.size();
    const double wire = static_cast<double>(characters) * kCharacterSeconds;
    std::printf("%zu records, %zu characters, %.3f s on the wire; load average before: %s\n",
                lines.size(), characters, wire, LoadAverage().c_str());
    std::printf("%-40s %8s %8s   %s\n", "boot loader / adapter", "best", "target", "runs");
    int failures = 0;
    for (const auto& row : kRows) {
        if (std::string(row.name).find(only) == std::string::npos) continue;
        double best = -1.0;
        std::string each;
        for (int run = 0; run < runs; ++run) {
            const double ratio = RunOnce(row, scratch, wire);
            char figure[16];
            std::snprintf(figure, sizeof figure, ratio < 0.0 ? "failed " : "%.3f ", ratio);
            each += figure;
            if (ratio < 0.0) {
                ++failures;
            } else if (best < 0.0 || ratio < best) {
                best = ratio;
            }
        }
        std::printf("%-40s %8.3f %8s   %s\n", row.name, best, row.target, each.c_str());
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return failures == 0 ? 0 : 1;
}
