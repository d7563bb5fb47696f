// A few campaign cases over a real pseudo-terminal: sensor-sim with the same faults, the
// command line's update on the real clock. Its end must be the in-process run's: the same
// outcome, the same EEPROM, the same journal step.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "campaign.h"
#include "e2e/sim_process.h"
#include "eeprom.h"

namespace vantrel::campaign {
namespace {

using vantrel::testing::BinDirectory;
using vantrel::testing::ScratchDirectory;
using vantrel::testing::SimProcess;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `vantrel update` with its state in the scratch directory; gives its exit status.
int RunUpdate(const ScratchDirectory& scratch, const Reference& reference) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string program = BinDirectory() + "/vantrel";
        const std::string port = scratch.File("COM1");
        const std::string project = reference.ProjectFile();
        const std::string backup = scratch.File("backup.dat");
        execl(program.c_str(), program.c_str(), "update", "--port", port.c_str(), "--project",
              project.c_str(), "--backup", backup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `vantrel update` with its standard output into a pipe, as `vantrel update | head` runs it.
struct PipedUpdate {
    pid_t pid = -1;
    int output = -1;  // the pipe's reading end
};

PipedUpdate StartPipedUpdate(const ScratchDirectory& scratch, const Reference& reference) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        const std::string program = BinDirectory() + "/vantrel";
        const std::string port = scratch.File("COM1");
        const std::string project = reference.ProjectFile();
        const std::string backup = scratch.File("backup.dat");
        execl(program.c_str(), program.c_str(), "update", "--port", port.c_str(), "--project",
              project.c_str(), "--backup", backup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    return {child, ends[0]};
}

bool Logged(const std::string& log, std::string_view line) {
    for (const auto& logged : vantrel::testing::ReadLines(log)) {
        if (logged.find(line) != std::string::npos) return true;
    }
    return false;
}

// Reads what the update prints until `reached` holds; false when the output ended first or
// a minute passed.
bool ReadOutputUntil(int output, const std::function<bool()>& reached) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::array<char, 4096> chunk{};
    while (std::chrono::steady_clock::now() < end) {
        if (reached()) return true;
        pollfd watched{output, POLLIN, 0};
        if (poll(&watched, 1, 20) > 0 && read(output, chunk.data(), chunk.size()) <= 0) {
            return reached();
        }
    }
    return false;
}

std::optional<UpdateStep> JournalStepIn(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("update-", 0) != 0 || entry.path().extension() != ".journal") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        UpdateJournal journal;
        if (ParseUpdateJournal(text, journal)) return journal.lastStep;
    }
    return std::nullopt;
}

class CampaignOverPty : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reference_ = new Reference{"16", 16, 8322, 16, references_.File("reference-16")};
        WriteReferenceFiles(*reference_);
        campaign_ = new Campaign(*reference_);
        std::string problem;
        ASSERT_TRUE(campaign_->Calibrate(problem)) << problem;
    }
    static void TearDownTestSuite() {
        delete campaign_;
        delete reference_;
    }

    // The unit where the fault applies in the step, as far in as `share` of the step.
    static std::size_t UnitOf(Fault fault, Step step, double share) {
        std::vector<std::size_t> units;
        for (std::size_t i = 0; i < campaign_->Units().size(); ++i) {
            const Unit& unit = campaign_->Units()[i];
            if (unit.step == step && campaign_->Applies(fault, unit)) units.push_back(i);
        }
        return units.at(static_cast<std::size_t>(share * static_cast<double>(units.size() - 1)));
    }

    static ScratchDirectory references_;
    static Reference* reference_;
    static Campaign* campaign_;
};

ScratchDirectory CampaignOverPty::references_;
Reference* CampaignOverPty::reference_ = nullptr;
Campaign* CampaignOverPty::campaign_ = nullptr;

// Faults that need no hand at the sensor: each step's own kind of trouble once.
TEST_F(CampaignOverPty, TheRealLineEndsAsTheModelDoes) {
    const struct {
        Fault fault;
        Step step;
        double share;
    } cases[] = {
        {Fault::kRefuseComm, Step::kBackup, 0.5},  {Fault::kRecordError, Step::kNewFirmware, 0.5},
        {Fault::kLateReply, Step::kRestore, 0.25}, {Fault::kSilence, Step::kReconnect, 0.0},
        {Fault::kBadDataCrc, Step::kBackup, 1.0},
    };
    for (const auto& c : cases) {
        const std::vector<Placed> faults{{c.fault, UnitOf(c.fault, c.step, c.share)}};
        SCOPED_TRACE(std::string(FaultName(c.fault)) + "@" + std::to_string(faults[0].unit));
        const RunResult model = campaign_->Run(faults);

        ScratchDirectory scratch;
        std::vector<std::string> arguments{
            "--link",   scratch.File("COM1"),       "--pace",  "--firmware-at",       kFirmwareAt,
            "--eeprom", scratch.File("eeprom.bin"), "--ident", "CAMPAIGN SENSOR 4711 V2.05"};
        for (const auto& argument : SimulatorFaults(faults, campaign_->Units())) {
            arguments.push_back(argument);
        }
        SimProcess sim(arguments);
        ASSERT_TRUE(sim.Ready());
        const int status = RunUpdate(scratch, *reference_);
        sim.Stop();

        EXPECT_EQ(status == 0, model.succeeded);
        auto eeprom = FileBytes(scratch.File("eeprom.bin"));
        // Never written: the sensor's content is still the fresh one.
        const bool fresh = eeprom.empty();
        EXPECT_EQ(fresh ? model.eepromAsExpected : eeprom == ExpectedEepromOf(*reference_),
                  model.eepromAsExpected);
        EXPECT_EQ(JournalStepIn(scratch.File("state/vantrel")), model.journalStep);
    }
}

// Output that goes away, or a terminal that hangs up, between the new firmware and the end
// of the restore: the update goes on and the EEPROM comes back.
class SignalsDuringUpdate : public CampaignOverPty {
protected:
    struct Ended {
        int status = 0;
        std::vector<std::uint8_t> eeprom;
        // The pages that do not hold what the update must leave.
        std::string PagesNotRestored() const {
            const auto expected = ExpectedEepromOf(*reference_);
            if (eeprom.size() != expected.size()) return "the whole EEPROM";
            std::string pages;
            for (std::size_t at = 0; at < expected.size(); at += sim::kPageBytes) {
                if (!std::equal(expected.begin() + static_cast<std::ptrdiff_t>(at),
                                expected.begin() + static_cast<std::ptrdiff_t>(at + sim::kPageBytes),
                                eeprom.begin() + static_cast<std::ptrdiff_t>(at))) {
                    pages += " " + std::to_string(at / sim::kPageBytes);
                }
            }
            return pages;
        }
    };
    // Runs the update until the simulator logs the line, does what `then` does to it, and
    // reads on until it ends.
    Ended Interrupt(std::string_view line, const std::function<void(PipedUpdate&)>& then) {
        ScratchDirectory scratch;
        SimProcess sim({"--link", scratch.File("COM1"), "--pace", "--firmware-at", kFirmwareAt,
                        "--eeprom", scratch.File("eeprom.bin"), "--ident",
                        "CAMPAIGN SENSOR 4711 V2.05", "--log", scratch.File("sim.log")});
        EXPECT_TRUE(sim.Ready());
        PipedUpdate update = StartPipedUpdate(scratch, *reference_);
        const std::string log = scratch.File("sim.log");
        EXPECT_TRUE(ReadOutputUntil(update.output, [&] { return Logged(log, line); }));
        then(update);
        if (update.output >= 0) ReadOutputUntil(update.output, [] { return false; });
        Ended ended;
        waitpid(update.pid, &ended.status, 0);
        if (update.output >= 0) close(update.output);
        sim.Stop();
        ended.eeprom = FileBytes(scratch.File("eeprom.bin"));
        return ended;
    }
};

TEST_F(SignalsDuringUpdate, OutputThatGoesAwayAfterTheNewFirmwareEndsNothing) {
    const Ended ended = Interrupt("new firmware: EEPROM erased", [](PipedUpdate& update) {
        close(update.output);
        update.output = -1;
    });
    EXPECT_FALSE(WIFSIGNALED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0);
    EXPECT_EQ(ended.PagesNotRestored(), "");
}

TEST_F(SignalsDuringUpdate, AHangUpDuringTheRestoreLetsItRunToItsEnd) {
    // The first page write of the update is its restore's.
    const Ended ended = Interrupt("cmd=0xB6", [](PipedUpdate& update) { kill(update.pid, SIGHUP); });
    EXPECT_FALSE(WIFSIGNALED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
    EXPECT_EQ(ended.PagesNotRestored(), "");
}

}  // namespace
}  // namespace vantrel::campaign
