// How close the firmware download keeps to the line rate while each record waits for its own
// answer, against a boot loader of its own (not the simulator) on a pseudo-terminal.
//
// The boot loader runs in a child process and plays a line at 115,200 bit/s (10 bits a
// character): a character is in one character time after the one before it, or after it was
// written when the line was idle; a record is in with its last character; its answer, one
// character, follows one character time later. It answers each record with ".", the
// termination record with the start marker, and sends its own texts a character at a time.
//
// BM_RecordPace: a 64 KiB image as S3 records of 32 data bytes. Measured by the boot loader,
// from the moment the first character of the first record began to cross the line to the
// moment the termination record was in (the start marker begins then), against the records'
// own time on the wire: their characters * 10 / 115,200. 1.0 means the line never idled.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"
#include "support/scripted_port.h"
#include "transfers/download.h"
#include "transfers/download_fixtures.h"
#include "transfers/download_texts.h"

namespace {

using namespace vantrel;
using namespace vantrel::testing;
using Steady = std::chrono::steady_clock;

constexpr double kCharacterSeconds = 10.0 / 115200.0;

double SecondsOf(Steady::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// What the boot loader measured, sent back to the benchmark through a pipe.
struct PaceReport {
    double firstRecordBegan = 0.0;
    double terminationIn = 0.0;
    long recordCharacters = 0;
    long records = 0;
    int complete = 0;
};

// The boot loader's side of the pseudo-terminal.
class PacedLoader {
public:
    explicit PacedLoader(int master) : master_(master) {}

    PaceReport Run() {
        AwaitRestartRequest();
        Send(SensorReply(1, 0));
        // The tool reopens the port for the boot loader and empties its queues meanwhile.
        Pause(0.2);
        SendPaced(BytesOf(download_texts::kPrompt));
        for (;;) {
            const double due = answers_.empty() ? -1.0 : answers_.front().at;
            if (due >= 0.0 && Now() >= due) {
                SendPaced(answers_.front().text);
                const bool last = answers_.front().last;
                answers_.erase(answers_.begin());
                if (last) break;
                continue;
            }
            if (!Receive(due < 0.0 ? 5.0 : due - Now())) break;
        }
        report_.complete = 1;
        return report_;
    }

private:
    struct Answer {
        double at;
        Bytes text;
        bool last;
    };

    static double Now() { return SecondsOf(Steady::now()); }

    void AwaitRestartRequest() {
        Bytes request;
        while (request.size() < 8) {
            std::array<std::uint8_t, 64> bytes{};
            const ssize_t n = read(master_, bytes.data(), bytes.size());
            if (n <= 0) {
                Pause(0.001);
                continue;
            }
            request.insert(request.end(), bytes.begin(), bytes.begin() + n);
        }
    }

    void Send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }

    // Each character once the one before has crossed the line.
    void SendPaced(const Bytes& bytes) {
        for (const std::uint8_t byte : bytes) {
            const double due = std::max(Now(), sendFreeAt_);
            Pause(due - Now());
            Send(Bytes{byte});
            sendFreeAt_ = due + kCharacterSeconds;
        }
    }

    static void Pause(double seconds) {
        const auto span = std::chrono::duration<double>(seconds);
        const auto until = Steady::now() + std::chrono::duration_cast<Steady::duration>(span);
        while (Steady::now() < until) {
            const auto left = until - Steady::now();
            timespec wait{0, static_cast<long>(
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
            nanosleep(&wait, nullptr);
        }
    }

    // Takes what the tool wrote, each character in at its time on the line; false when the
    // tool has gone or nothing came for the given time.
    bool Receive(double seconds) {
        pollfd watch{master_, POLLIN, 0};
        const double wait = std::max(seconds, 0.0);
        timespec span{static_cast<time_t>(wait),
                      static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) *
                                        1e9)};
        const int ready = ppoll(&watch, 1, &span, nullptr);
        if (ready < 0) return true;
        if (ready == 0) return seconds < 5.0;
        std::array<std::uint8_t, 4096> bytes{};
        const ssize_t n = read(master_, bytes.data(), bytes.size());
        if (n <= 0) return false;
        const double seen = Now();
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            TakeCharacter(static_cast<char>(bytes[i]), seen);
        }
        return true;
    }

    void TakeCharacter(char character, double seen) {
        lineFreeAt_ = std::max(lineFreeAt_, seen) + kCharacterSeconds;
        if (record_.empty()) {
            if (character != 'S') return;
            if (report_.records == 0) report_.firstRecordBegan = lineFreeAt_ - kCharacterSeconds;
        }
        record_ += character;
        if (record_.size() < 4) return;
        const std::size_t length = 4 + 2 * std::stoul(record_.substr(2, 2), nullptr, 16);
        if (record_.size() < length) return;
        ++report_.records;
        report_.recordCharacters += static_cast<long>(record_.size());
        const bool termination = record_[1] == '7' || record_[1] == '8' || record_[1] == '9';
        if (termination) {
            report_.terminationIn = lineFreeAt_;
            answers_.push_back({lineFreeAt_ + kCharacterSeconds,
                                BytesOf("\r\nApplication started from address 0x0000\r\n"), true});
        } else {
            answers_.push_back({lineFreeAt_ + kCharacterSeconds, BytesOf("."), false});
        }
        record_.clear();
    }

    int master_;
    double lineFreeAt_ = 0.0;
    double sendFreeAt_ = 0.0;
    std::string record_;
    std::vector<Answer> answers_;
    PaceReport report_;
};

class QuietStatus : public StatusWindow {
public:
    void Append(std::string_view text) override {
        tail.append(text);
        if (tail.size() > 400) tail.erase(0, tail.size() - 400);
    }
    void Reset(std::string_view) override {}
    std::string tail;  // the last texts, to say why a download failed
};

class NoProgress : public Progress {
public:
    void Start(std::string_view, std::string_view, int) override {}
    void Advance() override {}
    void Finish() override {}
};

// The boot loader stands for a sensor's hardware, which takes each character as it comes:
// where the system allows it, it runs at a real-time priority, so that the machine's load
// does not hold it back between a character's arrival and its reading. The tool runs as it
// always does.
void StandForHardware() {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
        std::fprintf(stderr, "boot loader at normal priority: %s\n", std::strerror(errno));
    }
}

// A pseudo-terminal whose boot loader runs in a child process; the report comes back through
// a pipe once the termination record is in.
class LoaderProcess {
public:
    LoaderProcess() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slavePath_ = ptsname(master_);
        // Held open throughout, so that the master never reads a hang-up between the
        // tool's opens; raw, so that nothing is echoed before the tool sets the line up.
        slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        std::array<int, 2> report{};
        if (pipe(report.data()) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            StandForHardware();
            const PaceReport measured = PacedLoader(master_).Run();
            (void)!write(report[1], &measured, sizeof measured);
            _exit(0);
        }
        close(report[1]);
        reportPipe_ = report[0];
    }
    ~LoaderProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {reportPipe_, slave_, master_}) {
            if (fd >= 0) close(fd);
        }
    }
    LoaderProcess(const LoaderProcess&) = delete;
    LoaderProcess& operator=(const LoaderProcess&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    PaceReport Report() {
        PaceReport report;
        if (read(reportPipe_, &report, sizeof report) != sizeof report) report.complete = 0;
        return report;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int reportPipe_ = -1;
    int pid_ = -1;
    std::string slavePath_;
};

void BM_RecordPace(benchmark::State& state) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch.File("image.bin"), ImageBytes(64 * 1024));
    if (MakeSrecords(scratch.File("image.bin"), scratch.File("image.s37"), {32, true, 0})
            .empty()) {
        state.SkipWithError("objcopy failed");
        return;
    }
    for (auto _ : state) {
        LoaderProcess loader;
        std::filesystem::remove(scratch.File("COM1"));
        std::filesystem::create_symlink(loader.SlavePath(), scratch.File("COM1"));
        PosixSerialPorts ports;
        SteadyClock clock;
        QuietStatus status;
        CountingEventPump events;
        Link link{ports, clock, status, events};
        link.Select(ComPortAddress(scratch.Path(), 1), 4);
        link.OpenPort();
        ProjectSettingsRecord project;
        project.firmwareSrecPath = scratch.File("image.s37");
        NoProgress progress;
        FirmwareDownload download(link, progress);
        const bool downloaded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;
        link.ClosePort();
        const PaceReport report = loader.Report();
        if (!downloaded || report.complete == 0) {
            std::fprintf(stderr, "download failed:\n%s\n", status.tail.c_str());
            state.SkipWithError("download failed");
            return;
        }
        const double took = report.terminationIn - report.firstRecordBegan;
        const double wire = static_cast<double>(report.recordCharacters) * kCharacterSeconds;
        state.SetIterationTime(took);
        state.counters["records"] = static_cast<double>(report.records);
        state.counters["record_chars"] = static_cast<double>(report.recordCharacters);
        state.counters["wire_s"] = wire;
        state.counters["took_s"] = took;
        state.counters["x_wire"] = took / wire;
    }
}
BENCHMARK(BM_RecordPace)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
