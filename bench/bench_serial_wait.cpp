// What waiting on a real port costs: the CPU that a polling wait burns while nothing
// arrives, and how late it notices a byte. Both over a pseudo-terminal with the real
// termios layer. Read the CPU column against the real-time column.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/com_ports.h"
#include "platform/serial_posix.h"

namespace {

constexpr int kPort = 1;
using SteadyTime = std::chrono::steady_clock;

// A pseudo-terminal linked as COM1 in a scratch program directory.
class PtyLine {
public:
    PtyLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        directory_ =
            std::filesystem::temp_directory_path() / ("bench-serial-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
        std::filesystem::remove(directory_ / "COM1");
        std::filesystem::create_symlink(ptsname(master_), directory_ / "COM1");
    }
    ~PtyLine() {
        close(master_);
        std::filesystem::remove_all(directory_);
    }
    std::string Directory() const { return directory_.string(); }
    void Send(std::uint8_t byte) const { (void)!write(master_, &byte, 1); }

private:
    int master_ = -1;
    std::filesystem::path directory_;
};

std::unique_ptr<vantrel::SerialPort> OpenSensorTraffic(const PtyLine& line) {
    vantrel::PosixSerialPorts ports;
    auto opened = ports.Open(vantrel::ComPortDevicePath(line.Directory(), kPort),
                             vantrel::LineSettings{115200, 0, 8, 1, 4096, 4096});
    if (!opened) return nullptr;
    (*opened)->SetTimeout(2.0);
    return std::move(*opened);
}

// The passes of an exchange's wait: queue length, then a wait for input until the end.
void PollFor100Milliseconds(vantrel::SerialPort& port) {
    const auto end = SteadyTime::now() + std::chrono::milliseconds(100);
    for (auto now = SteadyTime::now(); now < end; now = SteadyTime::now()) {
        benchmark::DoNotOptimize(port.InputWaiting());
        port.WaitForInput(std::chrono::duration<double>(end - now).count());
    }
}

// The wait of an exchange while the sensor says nothing: 100 ms of passes per iteration.
void BM_IdleWaitPasses(benchmark::State& state) {
    PtyLine line;
    const auto opened = OpenSensorTraffic(line);
    if (!opened) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    vantrel::SerialPort& port = *opened;
    for (auto _ : state) PollFor100Milliseconds(port);
}
BENCHMARK(BM_IdleWaitPasses)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same while part of a header already waits in the queue (3 of 8 bytes).
void BM_PartialFrameWaitPasses(benchmark::State& state) {
    PtyLine line;
    const auto opened = OpenSensorTraffic(line);
    if (!opened) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    vantrel::SerialPort& port = *opened;
    for (int i = 0; i < 3; ++i) line.Send(0x55);
    for (auto _ : state) PollFor100Milliseconds(port);
}
BENCHMARK(BM_PartialFrameWaitPasses)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the moment a byte is written by the peer until a polling loop sees it.
void BM_ByteNoticedAfter(benchmark::State& state) {
    PtyLine line;
    const auto opened = OpenSensorTraffic(line);
    if (!opened) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    vantrel::SerialPort& port = *opened;
    std::uint8_t byte = 0;
    for (auto _ : state) {
        std::atomic<SteadyTime::rep> sentAt{0};
        std::thread peer([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(700));
            sentAt = SteadyTime::now().time_since_epoch().count();
            line.Send(0xA5);
        });
        while (port.InputWaiting() < 1) port.WaitForInput(1.0);
        const auto seenAt = SteadyTime::now().time_since_epoch().count();
        peer.join();
        state.SetIterationTime(
            std::chrono::duration<double>(SteadyTime::duration(seenAt - sentAt.load())).count());
        port.Read(&byte, 1);
    }
}
BENCHMARK(BM_ByteNoticedAfter)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
