// What the program costs while it waits, in the window (offscreen) and on the command line:
//
// BM_CommandLinePromptWait: `vantrel download` run as its own process against a boot loader
//   that never prompts; 2 s after the start (restart asked, port reopened) its CPU time and
//   voluntary context switches are read from /proc/<pid> for 10 s; then a Ctrl-C (SIGINT)
//   disarms it and the time until the process has ended is taken.
// BM_WindowPromptWait: the update panel of this process clicked to Arm against the same
//   boot loader; getrusage over 10 s of the prompt wait, then a click on Disarm queued to the
//   event loop and the time until the Arm click has returned.
// BM_WindowIdle: the window after its start-up connect, doing nothing for 10 s.
// BM_ByteSeenDuringWait: a peer writes one byte at a time to a pseudo-terminal, 1 to 3 ms
//   apart, while the program waits as the prompt wait does; the median over 1,000 bytes of
//   the time from the write to the wait's caller seeing the byte in the input queue. Once
//   with the command line's event pump, once with the window's.
//
// CPU counts every thread of the process measured; the simulator is a process of its own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/console_writer.h"
#include "e2e/sim_process.h"
#include "platform/clock.h"
#include "platform/com_ports.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"
#include "ui/application.h"
#include "ui/qt_platform.h"

namespace {

using namespace vantrel;
using SteadyTime = std::chrono::steady_clock;

constexpr double kSampleSeconds = 10.0;
constexpr int kBytesTimed = 1000;

double Since(SteadyTime::time_point from) {
    return std::chrono::duration<double>(SteadyTime::now() - from).count();
}

struct Usage {
    double cpuSeconds = 0.0;
    long voluntarySwitches = 0;
};

// Every thread of another process: CPU from schedstat (nanoseconds), switches from status.
Usage UsageOfProcess(pid_t pid) {
    Usage usage;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0.0;
        if (schedstat >> ns) usage.cpuSeconds += ns * 1e-9;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                usage.voluntarySwitches += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return usage;
}

Usage UsageOfThisProcess() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {seconds(self.ru_utime) + seconds(self.ru_stime), self.ru_nvcsw};
}

void ReportUsage(benchmark::State& state, const Usage& from, const Usage& to, double wall) {
    state.counters["wall_s"] = wall;
    state.counters["cpu_pct_of_core"] = 100.0 * (to.cpuSeconds - from.cpuSeconds) / wall;
    state.counters["vol_switches_per_s"] =
        static_cast<double>(to.voluntarySwitches - from.voluntarySwitches) / wall;
}

// One data record: a file without any is refused before the restart.
void WriteOneRecordFile(const std::string& path) {
    std::ofstream(path, std::ios::binary)
        << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
}

void BM_CommandLinePromptWait(benchmark::State& state) {
    testing::ScratchDirectory scratch;
    WriteOneRecordFile(scratch.File("image.s19"));
    for (auto _ : state) {
        testing::SimProcess sim({"--link", scratch.File("COM1"), "--fault", "no-prompt"});
        if (!sim.Ready()) {
            state.SkipWithError("simulator did not start");
            return;
        }
        const std::string program = testing::BinDirectory() + "/vantrel";
        const pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(program.c_str(), "vantrel", "download", "--port", scratch.File("COM1").c_str(),
                  "--file", scratch.File("image.s19").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto start = SteadyTime::now();
        const Usage before = UsageOfProcess(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSampleSeconds));
        const Usage after = UsageOfProcess(pid);
        const double wall = Since(start);
        const auto interrupted = SteadyTime::now();
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        const double disarm = Since(interrupted);
        if (after.cpuSeconds == 0.0) {
            state.SkipWithError("the command line ended before the wait was measured");
            return;
        }
        state.SetIterationTime(wall);
        ReportUsage(state, before, after, wall);
        state.counters["disarm_to_end_ms"] = 1000.0 * disarm;
    }
}
BENCHMARK(BM_CommandLinePromptWait)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_waits";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// The update panel on a demonstration project, connected to the simulator at COM1.
struct Window {
    explicit Window(const std::vector<std::string>& simArguments) {
        EnsureApplication();
        ::setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
        const std::string make = std::string(VANTREL_SOURCE_DIR) + "/scripts/demo-project " +
                                 scratch.Path() + " >/dev/null";
        if (std::system(make.c_str()) != 0) return;
        std::vector<std::string> args{"--link", scratch.File("COM1"), "--pages", "16"};
        args.insert(args.end(), simArguments.begin(), simArguments.end());
        sim = std::make_unique<testing::SimProcess>(args);
        if (!sim->Ready()) return;
        auto panels =
            LoadPanels(QString::fromStdString(testing::BinDirectory() + "/VantrelV11.uir"));
        if (!panels) return;
        app =
            std::make_unique<Application>(*panels, Services{ports, clock, dialogs, scratch.Path()});
        app->Startup();
    }
    // The application makes the program directory current; it goes with the scratch.
    ~Window() {
        app.reset();
        std::filesystem::current_path(startDirectory);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool Ready() const { return app != nullptr; }
    QAbstractButton* Button(const char* name) {
        return app->panels().updatePanel->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // Neither the program memory nor a backup: Arm goes straight to the firmware download.
    void ChooseFirmwareOnlyProject() {
        const std::string path = scratch.File("Demo.ini");
        std::ifstream in(path, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        text = std::regex_replace(text, std::regex("Program Memory First = \\d"),
                                  "Program Memory First = 0");
        text = std::regex_replace(text, std::regex("Create EEPROM Backup = \\d"),
                                  "Create EEPROM Backup = 0");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        dialogs.fileAnswers.push_back({FileSelectResult::kExistingFileChosen, path});
        Button("ButtonReadFW")->click();
    }

    std::filesystem::path startDirectory = std::filesystem::current_path();
    testing::ScratchDirectory scratch;
    std::unique_ptr<testing::SimProcess> sim;
    PosixSerialPorts ports;
    SteadyClock clock;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<Application> app;
};

void BM_WindowPromptWait(benchmark::State& state) {
    for (auto _ : state) {
        Window window({"--fault", "no-prompt"});
        if (!window.Ready()) {
            state.SkipWithError("window or simulator did not start");
            return;
        }
        window.ChooseFirmwareOnlyProject();
        Usage before;
        Usage after;
        SteadyTime::time_point start;
        SteadyTime::time_point disarmed;
        double wall = 0.0;
        // Both run from the event loop of the wait: the first once the prompt wait has begun.
        QTimer::singleShot(1000, [&] {
            start = SteadyTime::now();
            before = UsageOfThisProcess();
        });
        QTimer::singleShot(static_cast<int>(1000 + 1000 * kSampleSeconds), [&] {
            after = UsageOfThisProcess();
            wall = Since(start);
            disarmed = SteadyTime::now();
            QMetaObject::invokeMethod(window.Button("ButtonDisarmPL"), "click",
                                      Qt::QueuedConnection);
        });
        window.Button("ButtonArmPL")->click();
        const double disarm = Since(disarmed);
        if (wall == 0.0) {
            state.SkipWithError("the download ended before the wait was measured");
            return;
        }
        state.SetIterationTime(wall);
        ReportUsage(state, before, after, wall);
        state.counters["disarm_to_end_ms"] = 1000.0 * disarm;
    }
}
BENCHMARK(BM_WindowPromptWait)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_WindowIdle(benchmark::State& state) {
    for (auto _ : state) {
        Window window({});
        if (!window.Ready()) {
            state.SkipWithError("window or simulator did not start");
            return;
        }
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        const auto start = SteadyTime::now();
        const Usage before = UsageOfThisProcess();
        QEventLoop idle;
        QTimer::singleShot(static_cast<int>(1000 * kSampleSeconds), &idle, &QEventLoop::quit);
        idle.exec();
        const Usage after = UsageOfThisProcess();
        const double wall = Since(start);
        state.SetIterationTime(wall);
        ReportUsage(state, before, after, wall);
    }
}
BENCHMARK(BM_WindowIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A pseudo-terminal linked as COM1 in a scratch program directory, opened as the download
// opens it.
class PtyLine {
public:
    PtyLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        std::filesystem::create_symlink(ptsname(master_), scratch_.File("COM1"));
        auto opened = ports_.Open(ComPortDevicePath(scratch_.Path(), 1),
                                  LineSettings{115200, 0, 8, 1, 4096, 4096});
        if (opened) port = std::move(*opened);
    }
    ~PtyLine() {
        port.reset();
        close(master_);
    }
    void Send(std::uint8_t byte) const { (void)!write(master_, &byte, 1); }

    std::unique_ptr<SerialPort> port;

private:
    testing::ScratchDirectory scratch_;
    PosixSerialPorts ports_;
    int master_ = -1;
};

// The waits of the prompt wait until the byte is queued.
void AwaitOneByte(SerialPort& port, EventPump& events) {
    while (port.InputWaiting() < 1) events.Wait(port, 10.0, Waking::kInputOrEvent);
}

void TimeBytes(benchmark::State& state, EventPump& events) {
    PtyLine line;
    if (!line.port) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        std::vector<double> late;
        late.reserve(kBytesTimed);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> gapMicroseconds(1000, 3000);
        std::uint8_t byte = 0;
        for (int i = 0; i < kBytesTimed; ++i) {
            std::atomic<SteadyTime::rep> sentAt{0};
            const auto gap = std::chrono::microseconds(gapMicroseconds(random));
            std::thread peer([&] {
                std::this_thread::sleep_for(gap);
                sentAt = SteadyTime::now().time_since_epoch().count();
                line.Send(0xA5);
            });
            AwaitOneByte(*line.port, events);
            const auto seenAt = SteadyTime::now().time_since_epoch().count();
            peer.join();
            late.push_back(
                std::chrono::duration<double>(SteadyTime::duration(seenAt - sentAt.load()))
                    .count());
            line.port->Read(&byte, 1);
        }
        std::sort(late.begin(), late.end());
        const double median = late[late.size() / 2];
        state.SetIterationTime(median);
        state.counters["median_us"] = 1e6 * median;
        state.counters["p90_us"] = 1e6 * late[late.size() * 9 / 10];
    }
}

void BM_ByteSeenDuringWait_CommandLine(benchmark::State& state) {
    std::ostringstream out;
    cli::ConsoleWriter console(out, false, out, false);
    cli::InterruptibleEventPump events(console);
    TimeBytes(state, events);
}
BENCHMARK(BM_ByteSeenDuringWait_CommandLine)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1);

void BM_ByteSeenDuringWait_Window(benchmark::State& state) {
    EnsureApplication();
    QtEventPump events;
    TimeBytes(state, events);
}
BENCHMARK(BM_ByteSeenDuringWait_Window)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
