// Cost of the frame code itself, without a line: the CRC over a page write and one page-read
// exchange against an in-memory sensor that answers at once.

#include <benchmark/benchmark.h>

#include <vector>

#include "link/frame_crc.h"
#include "link/link.h"
#include "support/fakes.h"
#include "support/scripted_port.h"

namespace {

using vantrel::testing::Bytes;

void BM_FrameCrcPageWrite(benchmark::State& state) {
    const Bytes data(520, 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::FrameCrc(data.data(), 0, static_cast<int>(data.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 520);
}
BENCHMARK(BM_FrameCrcPageWrite);

void BM_PageReadExchange(benchmark::State& state) {
    vantrel::testing::ManualClock clock;
    vantrel::testing::ScriptedPort port(clock);
    vantrel::testing::RecordingStatusWindow status;
    vantrel::testing::CountingEventPump events;
    vantrel::Link link(port, clock, status, events);
    link.Select(vantrel::testing::TestComPort(1), 4);
    link.OpenPort();
    const Bytes reply = vantrel::testing::SensorReply(1, 0, Bytes(512, 0x33));
    port.peer = [&reply](vantrel::testing::ScriptedPort& p, const Bytes&) {
        p.ArriveAfter(0.0, reply);
    };
    std::vector<std::uint16_t> words(256);
    for (auto _ : state) {
        if (!link.ReadPage(0x1000, words)) state.SkipWithError("exchange failed");
        port.writes.clear();
        port.calls.clear();
    }
}
BENCHMARK(BM_PageReadExchange);

}  // namespace

BENCHMARK_MAIN();
