// The firmware download over a pseudo-terminal against the simulated boot loader, which
// takes in and sends out its bytes at 115,200 bit/s (10 bits a byte: 11,520 bytes/s).
//
// BM_StreamImage64KiB: a 64 KiB image as S3 records of 32 data bytes, from the first line
// to the end of the streaming (the Progress seam's Start and Finish), beside the line-rate
// limit: every byte on the wire both ways / 11,520 per second. The simulator answers each
// record byte by byte and the download waits for the whole answer; still the ratio can come
// out a little below 1, because the line is full duplex: the first record gets no answer
// wait, so one record always waits behind the one crossing while answers come back.
//
// What the prompt wait costs is measured by bench_waits, with the program's own event pumps
// (a test pump cannot be woken by a Disarm).

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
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
using SteadyTime = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 11520.0;

double Seconds(SteadyTime::time_point from, SteadyTime::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// COM1 of the program directory, at 115200 bit/s.
struct Controls : LinkControls {
    explicit Controls(std::string programDirectory) : directory(std::move(programDirectory)) {}
    PortAddress Port() const override { return ComPortAddress(directory, 1); }
    std::uint16_t BaudIndex() const override { return 4; }
    std::string directory;
};

// Counts what the boot loader sent while the lines were streamed.
class CountingStatus : public StatusWindow {
public:
    void Append(std::string_view text) override {
        if (counting) received += text.size();
        tail.append(text);
        if (tail.size() > 400) tail.erase(0, tail.size() - 400);
    }
    void Reset(std::string_view) override {}
    bool counting = false;
    std::size_t received = 0;
    std::string tail;  // the last texts, to say why a download failed
};

// Notes when the streaming starts and ends, and has the status window count in between.
class TimedProgress : public Progress {
public:
    explicit TimedProgress(CountingStatus& status) : status_(status) {}
    void Start(std::string_view, std::string_view, int) override {
        start = SteadyTime::now();
        status_.counting = true;
    }
    void Advance() override {}
    void Finish() override {
        finish = SteadyTime::now();
        status_.counting = false;
    }
    SteadyTime::time_point start;
    SteadyTime::time_point finish;

private:
    CountingStatus& status_;
};

// The tool's side of one benchmark: the termios layer in a scratch program directory.
struct Tool {
    explicit Tool(const std::string& directory) : directory_(directory) {}
    std::string directory_;
    PosixSerialPorts port;
    SteadyClock clock;
    CountingStatus status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    ProjectSettingsRecord project;
};

void BM_StreamImage64KiB(benchmark::State& state) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch.File("image.bin"), ImageBytes(64 * 1024));
    const std::string srec =
        MakeSrecords(scratch.File("image.bin"), scratch.File("image.s37"), {32, true, 0});
    if (srec.empty()) {
        state.SkipWithError("objcopy failed");
        return;
    }
    std::size_t sent = 0;
    const auto lines = LinesOf(srec);
    for (const auto& line : lines) sent += line.size();

    for (auto _ : state) {
        SimProcess sim({"--link", scratch.File("COM1"), "--pace"});
        if (!sim.Ready()) {
            state.SkipWithError("simulator did not start");
            return;
        }
        Tool tool(scratch.Path());
        tool.project.firmwareSrecPath = scratch.File("image.s37");
        TimedProgress progress(tool.status);
        FirmwareDownload download(tool.link, progress);
        tool.link.Connect(Controls(scratch.Path()));
        const bool downloaded = download.DownloadFirmware(tool.project, kNewFirmwareFile).succeeded;
        tool.link.ClosePort();
        if (!downloaded) {
            std::fprintf(stderr, "download failed:\n%s\n", tool.status.tail.c_str());
            state.SkipWithError("download failed");
            return;
        }
        const double took = Seconds(progress.start, progress.finish);
        // The boot loader's bytes, without the success text the download appends itself.
        const std::size_t received = tool.status.received - download_texts::kSuccessful.size();
        const double limit = static_cast<double>(sent + received) / kLineBytesPerSecond;
        state.SetIterationTime(took);
        state.counters["records"] = static_cast<double>(lines.size());
        state.counters["bytes_out"] = static_cast<double>(sent);
        state.counters["bytes_in"] = static_cast<double>(received);
        state.counters["took_s"] = took;
        state.counters["limit_s"] = limit;
        state.counters["x_limit"] = took / limit;
    }
}
BENCHMARK(BM_StreamImage64KiB)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);


}  // namespace

BENCHMARK_MAIN();
