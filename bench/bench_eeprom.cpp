// How close a 64-page EEPROM backup and restore come to the speed of the line: against the
// simulator pacing both directions at 115,200 bit/s (10 bits a byte, 11,520 bytes/s), each
// time is printed beside the line-rate limit, the bytes on the wire in both directions
// divided by 11,520 bytes/s. Target: within 1.10 times the limit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "support/fakes.h"
#include "transfers/eeprom.h"

namespace {

using SteadyTime = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr double kBytesPerSecond = 115200.0 / 10.0;
constexpr int kPages = 64;
// Request, reply header and data of each exchange.
constexpr int kBackupBytesPerPage = 10 + 8 + 512;
// Two exchanges per page: 8 bytes out and 8 back to prepare it, then 520 out and 8 back to write
// it, 544 in all. For 64 pages that is 34,816 bytes, or about 3.022 s at 11,520 bytes/s.
constexpr int kRestoreBytesPerPage = (8 + 8) + (520 + 8);
constexpr int kRestartBytes = 8 + 8;

class NoDisplay : public vantrel::TransferFileDisplay {
public:
    void ShowEepromTransferFile(const std::string&) override {}
};

// Notes when the last page has been written, before the restart and its pause.
class FinishTime : public vantrel::Progress {
public:
    void Start(std::string_view, std::string_view, int) override {}
    void Advance() override {}
    // Each call overwrites the time, so one object serves every run as long as the value is read
    // before the next restore.
    void Finish() override { at = SteadyTime::now(); }
    SteadyTime::time_point at;
};

double Seconds(SteadyTime::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Takes a copy, so sorting leaves the caller's run order alone. Three runs give index 1, the
// middle one; an even count would give the upper of the two middle values, and an empty vector
// must not be passed.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRow(const char* step, int bytes, double measured) {
    // The division is in floating point because the rate is a double: 33,920 backup bytes give
    // about 2.944 s.
    const double limit = bytes / kBytesPerSecond;
    std::printf("%-46s %7d %9.3f %11.3f %7.3f\n", step, bytes, limit, measured, measured / limit);
}

}  // namespace

int main() {
    // Declared before the simulator and the port, so it is destroyed after them and the directory
    // outlives its users.
    vantrel::testing::ScratchDirectory scratch;
    // The page count is spelled out as text here, so it has to be changed together with kPages.
    vantrel::testing::SimProcess sim({"--link", scratch.File("COM1"), "--pages", "64", "--pace"});
    if (!sim.Ready()) {
        std::fprintf(stderr, "bench_eeprom: the simulator did not start (%s)\n",
                     vantrel::testing::BinDirectory().c_str());
        return 1;
    }
    vantrel::PosixSerialPorts port;
    vantrel::SteadyClock clock;
    vantrel::testing::RecordingStatusWindow status;
    vantrel::testing::CountingEventPump events;
    vantrel::Link link(port, clock, status, events);
    link.Select(vantrel::ComPortAddress(scratch.Path(), 1), 4);  // COM1, 115200 bit/s
    link.OpenPort();

    vantrel::ProjectSettingsRecord project;
    project.pageCount = kPages;
    project.eepromBaseAddress = 0x4000;
    // An identity map over the whole table, not just the first kPages entries: entry 5 holds 5.
    for (std::size_t i = 0; i < project.pageMap.size(); ++i) {
        project.pageMap[i] = static_cast<std::int32_t>(i);
    }
    vantrel::CurrentPaths paths;
    paths.SetEepromBackupFile(scratch.File("EEPROM_Backup.dat"));
    NoDisplay display;
    FinishTime progress;
    vantrel::EepromTransfers transfers(link, paths, display, progress);

    std::vector<double> backup, restorePages, restoreWhole;
    for (int run = 0; run < kRuns; ++run) {
        auto start = SteadyTime::now();
        const bool backedUp = transfers.BackupEeprom(project).has_value();
        backup.push_back(Seconds(SteadyTime::now() - start));
        start = SteadyTime::now();
        const bool restored = transfers.RestoreEeprom(project);
        // Stops at the time noted by Finish, while the next line reads the clock after the call
        // has returned and so includes the restart and pause.
        restorePages.push_back(Seconds(progress.at - start));
        restoreWhole.push_back(Seconds(SteadyTime::now() - start));
        // Checked after the times are stored, but a failed run never reaches the medians, since
        // main returns here.
        if (!backedUp || !restored) {
            std::fprintf(stderr, "bench_eeprom: a transfer failed:\n%s\n", status.text.c_str());
            return 1;
        }
    }

    std::printf(
        "64-page EEPROM transfers, simulator pacing both directions at 115200 bit/s;\n"
        "median of %d runs. limit = bytes on the wire / 11520 bytes/s\n\n",
        kRuns);
    std::printf("%-46s %7s %9s %11s %7s\n", "step", "bytes", "limit_s", "measured_s", "ratio");
    PrintRow("backup: 64 page reads, file written", kPages * kBackupBytesPerPage, Median(backup));
    PrintRow("restore: 64 pages prepared and written", kPages * kRestoreBytesPerPage,
             Median(restorePages));
    // Printed without PrintRow because this limit adds a fixed 3.0 s to the line time: 34,832
    // bytes give about 3.024 s, so 6.024 s. The ratio column stays blank.
    std::printf("%-46s %7d %9.3f %11.3f %7s\n", "restore whole: + restart, 3.0 s pause, reopen",
                kPages * kRestoreBytesPerPage + kRestartBytes,
                (kPages * kRestoreBytesPerPage + kRestartBytes) / kBytesPerSecond + 3.0,
                Median(restoreWhole), "");
    return 0;
}
