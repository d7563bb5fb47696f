// The command line against the simulator over pseudo-terminals, as a production script
// runs it: each subcommand's output and exit code, Ctrl-C, JSON, and four sensors at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"

namespace vantrel::testing {
namespace {

const std::string kIdentification = "SENSOR CLI \\xB5C";  // the simulator decodes the escape
const std::string kShownIdentification =
    "SENSOR CLI \xC2\xB5"
    "C";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of the command line with its standard output collected.
class CliRun {
public:
    explicit CliRun(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string program = BinDirectory() + "/vantrel";
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~CliRun() {
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads output until the text appears or the time is up.
    bool WaitForOutput(std::string_view text, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
        }
        return true;
    }
    void Interrupt() { kill(pid_, SIGINT); }
    // Reads to the end and gives the exit code.
    int Finish() {
        while (ReadSome(1000)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output;

private:
    bool ReadSome(int milliseconds) {
        pollfd ready{out_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) < 0) return false;
        if ((ready.revents & (POLLIN | POLLHUP)) == 0) return true;
        char buffer[4096];
        const ssize_t count = read(out_, buffer, sizeof buffer);
        if (count <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    int pid_ = -1;
    int out_ = -1;
    bool finished_ = false;
};

class CliE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // The service log goes to the scratch directory, not the user's.
        ::setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
        const std::string make = std::string(VANTREL_SOURCE_DIR) + "/scripts/demo-project " +
                                 scratch.Path() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    std::unique_ptr<SimProcess> StartSim(const std::string& name,
                                         std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--link",  scratch.File(name), "--pages",     "16",
                                      "--ident", kIdentification,    "--boot-wait", "500"};
        args.insert(args.end(), more.begin(), more.end());
        auto sim = std::make_unique<SimProcess>(args);
        EXPECT_TRUE(sim->Ready());
        return sim;
    }

    std::string Project() const { return scratch.File("Demo.ini"); }

    ScratchDirectory scratch;
};

TEST_F(CliE2e, IdentifyPrintsTheIdentificationText) {
    auto sim = StartSim("COM1");
    CliRun run({"identify", "--port", scratch.File("COM1"), "--baud", "115200"});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.output, kShownIdentification + "\n");
}

TEST_F(CliE2e, IdentifyOnAPortWithNothingBehindItExitsWith3) {
    CliRun run({"identify", "--port", scratch.File("nothing-here")});
    EXPECT_EQ(run.Finish(), 3);
    EXPECT_EQ(run.output, "No serial port found\n");
}

TEST_F(CliE2e, UsageErrorsExitWith2AndTouchNoPort) {
    const std::vector<std::vector<std::string>> calls = {
        {"backup", "--port", "1", "--project", scratch.File("missing.ini"), "--output", "x.dat"},
        {"restore", "--port", "1", "--project", Project(), "--input", scratch.File("none.dat")},
        {"download", "--port", "1", "--file", scratch.File("none.s19")},
        {"identify", "--port", "COM256"},
        {"identify", "--port", "1", "--baud", "4800"},
        {"identify"},
    };
    for (const auto& call : calls) {
        CliRun run(call);
        EXPECT_EQ(run.Finish(), 2) << call[0] << " " << call.back();
        EXPECT_EQ(run.output, "");
    }
}

TEST_F(CliE2e, BackupThenRestoreAndAnExistingFileNeedsOverwrite) {
    auto sim = StartSim("COM1");
    const std::string backup = scratch.File("backup.dat");
    CliRun first(
        {"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output", backup});
    EXPECT_EQ(first.Finish(), 0) << first.output;
    EXPECT_NE(first.output.find(" \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n"),
              std::string::npos);
    const std::string written = ReadFile(backup);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 256);

    CliRun again(
        {"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output", backup});
    EXPECT_EQ(again.Finish(), 1);
    EXPECT_NE(again.output.find(" \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \n"
                                "EEPROM BACKUP WILL NOT BE DONE! \n"),
              std::string::npos);

    CliRun overwrite({"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output",
                      backup, "--overwrite"});
    EXPECT_EQ(overwrite.Finish(), 0);

    CliRun restore(
        {"restore", "--port", scratch.File("COM1"), "--project", Project(), "--input", backup});
    EXPECT_EQ(restore.Finish(), 0) << restore.output;
    EXPECT_NE(restore.output.find(" \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n"),
              std::string::npos);
}

TEST_F(CliE2e, DownloadSucceedsAndABootLoaderErrorExitsWith1) {
    {
        auto sim = StartSim("COM1");
        CliRun run(
            {"download", "--port", scratch.File("COM1"), "--file", scratch.File("program.s19")});
        EXPECT_EQ(run.Finish(), 0) << run.output;
        EXPECT_NE(run.output.find(" \nFIRMWARE UPDATE SUCCESSFUL! \n"), std::string::npos);
    }
    auto sim = StartSim("COM2", {"--fault", "record-error@3"});
    CliRun run({"download", "--port", scratch.File("COM2"), "--file", scratch.File("program.s19")});
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find(" \nFIRMWARE UPDATE FAILED! \n"), std::string::npos);
}

TEST_F(CliE2e, CtrlCWhileStreamingAbortsTheDownload) {
    auto sim = StartSim("COM1", {"--pace"});
    CliRun run(
        {"download", "--port", scratch.File("COM1"), "--file", scratch.File("firmware.s19")});
    ASSERT_TRUE(run.WaitForOutput("S1 OK", 20.0)) << run.output;
    run.Interrupt();
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find(" \nFIRMWARE UPDATE ABORTED! \n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FIRMWARE UPDATE SUCCESSFUL"), std::string::npos);
}

TEST_F(CliE2e, CtrlCDuringABackupEndsItWithoutAFile) {
    auto sim = StartSim("COM1", {"--pace", "--fault", "delay=300@2+"});
    const std::string backup = scratch.File("backup.dat");
    CliRun run(
        {"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output", backup});
    ASSERT_TRUE(run.WaitForOutput(".....", 20.0)) << run.output;
    run.Interrupt();
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find("\nINTERRUPTED.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SUCCESS"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(CliE2e, JsonReportsTheWholeOperation) {
    auto sim = StartSim("COM1");
    CliRun run({"update", "--port", scratch.File("COM1"), "--project", Project(), "--backup",
                scratch.File("backup.dat"), "--json"});
    ASSERT_EQ(run.Finish(), 0) << run.output;
    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report["operation"], "update");
    EXPECT_EQ(report["port"], scratch.File("COM1"));
    EXPECT_EQ(report["rate"], 115200);
    EXPECT_EQ(report["identification"], kShownIdentification);
    EXPECT_EQ(report["outcome"], "success");
    const std::string status = report["status"];
    const std::vector<std::string> inOrder = {
        "\nDOWNLOAD OF PROGRAM MEMORY.", " \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n",
        "\nDOWNLOAD OF NEW FIRMWARE.", " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n",
        "\n" + kShownIdentification + "\n"};
    std::size_t at = 0;
    for (const auto& text : inOrder) {
        at = status.find(text, at);
        ASSERT_NE(at, std::string::npos) << text;
    }
    EXPECT_GT(report["durationSeconds"].get<double>(), 0.0);
    const std::string log = ReadFile(scratch.File("state/vantrel/service.log"));
    EXPECT_NE(log.find("  update\n"), std::string::npos) << log;
}

TEST_F(CliE2e, FourSensorsAreUpdatedInParallel) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::unique_ptr<CliRun>> runs;
    for (int i = 1; i <= 4; ++i) sims.push_back(StartSim("COM" + std::to_string(i)));
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        runs.push_back(std::make_unique<CliRun>(std::vector<std::string>{
            "update", "--port", scratch.File("COM" + n), "--project", Project(), "--backup",
            scratch.File("backup" + n + ".dat"), "--json"}));
    }
    for (auto& run : runs) {
        EXPECT_EQ(run->Finish(), 0);
        EXPECT_EQ(nlohmann::json::parse(run->output)["outcome"], "success");
    }
}

}  // namespace
}  // namespace vantrel::testing
