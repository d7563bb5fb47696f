// The command line against the simulator over pseudo-terminals, as a production script
// runs it: each subcommand's output and exit code, Ctrl-C, JSON, and four sensors at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_posix.h"
#include "sim_process.h"
#include "vantrel_version.h"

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

// One run of the command line with its standard output and standard error collected.
class CliRun {
public:
    explicit CliRun(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (const int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            const std::string program = BinDirectory() + "/vantrel";
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CliRun() {
        for (const int fd : {out_, err_}) {
            if (fd >= 0) close(fd);
        }
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads output until the text appears on standard output (or error) or the time is up.
    bool WaitForOutput(std::string_view text, double seconds) {
        return WaitFor(output, text, seconds);
    }
    bool WaitForError(std::string_view text, double seconds) {
        return WaitFor(errors, text, seconds);
    }
    // Waits until the text appears on standard output after the first appearance of marker.
    bool WaitForOutputAfter(std::string_view marker, std::string_view text, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto at = output.find(marker);
            if (at != std::string::npos && output.find(text, at) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
        }
    }
    void Interrupt() { kill(pid_, SIGINT); }
    void Signal(int number) { kill(pid_, number); }
    // Nobody reads standard output any more, as when `| head` has ended.
    void CloseOutput() {
        close(out_);
        out_ = -1;
    }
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
    std::string errors;

private:
    bool WaitFor(const std::string& collected, std::string_view text, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (collected.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
        }
        return true;
    }
    // False once both streams have ended.
    bool ReadSome(int milliseconds) {
        pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) return false;
        if (poll(ready, 2, milliseconds) < 0) return false;
        std::string* into[2] = {&output, &errors};
        int* fds[2] = {&out_, &err_};
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || (ready[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t count = read(*fds[i], buffer, sizeof buffer);
            if (count <= 0) {
                close(*fds[i]);
                *fds[i] = -1;
                continue;
            }
            into[i]->append(buffer, static_cast<std::size_t>(count));
        }
        return out_ >= 0 || err_ >= 0;
    }

    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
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
        std::vector<std::string> args{"--link", scratch.File(name), "--pages",
                                      "16",     "--ident",          kIdentification};
        args.insert(args.end(), more.begin(), more.end());
        auto sim = std::make_unique<SimProcess>(args);
        EXPECT_TRUE(sim->Ready());
        return sim;
    }

    std::string Project() const { return scratch.File("Demo.ini"); }
    std::string Log() const { return ReadFile(scratch.File("state/vantrel/service.log")); }
    // The service log's last block.
    std::string LastBlock() const {
        const std::string log = Log();
        const auto end = log.rfind("\n\n");
        if (end == std::string::npos) return {};
        const auto start = log.rfind("\n\n", end - 1);
        return log.substr(start == std::string::npos ? 0 : start + 2, end + 1 - start);
    }

    ScratchDirectory scratch;
};

TEST_F(CliE2e, IdentifyPrintsTheIdentificationText) {
    auto sim = StartSim("COM1");
    CliRun run({"identify", "--port", scratch.File("COM1"), "--baud", "115200"});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.output, kShownIdentification + "\n");
    // The port as it was given, not the number it is opened under.
    EXPECT_NE(LastBlock().find("  port:     " + scratch.File("COM1") + ", 115200 bit/s\n"),
              std::string::npos)
        << Log();
}

TEST_F(CliE2e, APortThatDoesNotOpenIsNamedAndExitsWith3) {
    const std::string nothing = scratch.File("nothing-here");
    CliRun run({"identify", "--port", nothing});
    EXPECT_EQ(run.Finish(), 3);
    EXPECT_EQ(run.output, "No serial port found: " + nothing +
                              ": no such device; `vantrel ports` lists the ports\n");

    // A device name that is not UTF-8 is read by the rule, in the JSON as everywhere.
    CliRun json({"identify", "--port", scratch.File("n\xE4here"), "--json"});
    EXPECT_EQ(json.Finish(), 3);
    const auto report = nlohmann::json::parse(json.output);
    EXPECT_EQ(report["port"], scratch.File("n\xC3\xA4here"));
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["failedStep"], "connect");
    EXPECT_EQ(report["texts"], nlohmann::json::array({"No serial port found: " +
                                                      scratch.File("n\xC3\xA4here") +
                                                      ": no such device; `vantrel ports` lists the "
                                                      "ports"}));
}

TEST_F(CliE2e, APortAnotherProgramHoldsIsSaidToBeInUse) {
    auto sim = StartSim("COM1");
    PosixSerialPorts ports;
    const auto held = ports.Open(scratch.File("COM1"), LineSettings{115200});
    ASSERT_TRUE(held) << held.Code();
    CliRun run({"identify", "--port", scratch.File("COM1")});
    EXPECT_EQ(run.Finish(), 3);
    EXPECT_EQ(run.output,
              "Cannot open port: " + scratch.File("COM1") + ": in use by another program\n");
}

// The dry run identifies the sensor and changes nothing: no backup file, no operation logged.
TEST_F(CliE2e, ADryRunOfAnUpdateChecksAndListsItsSteps) {
    auto sim = StartSim("COM1");
    CliRun run({"update", "--port", scratch.File("COM1"), "--project", Project(), "--backup",
                scratch.File("b.dat"), "--dry-run"});
    EXPECT_EQ(run.Finish(), 0) << run.output << run.errors;
    EXPECT_EQ(run.output.rfind(kShownIdentification + "\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("DRY RUN: NOTHING THAT CHANGES THE SENSOR WAS SENT. 'update' WOULD:\n"
                              "  1. restart the sensor into its boot loader and download " +
                              scratch.File("program.s19")),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("  5. reconnect at 115200 bit/s"), std::string::npos);
    EXPECT_EQ(run.errors, "dry run: the update can start (5 steps); nothing was changed\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.File("b.dat")));
    EXPECT_EQ(Log(), "");
}

// verify names a file of another kind as download does, and ends with a verdict.
TEST_F(CliE2e, VerifyNamesAFileOfAnotherKindAndEndsWithAVerdict) {
    std::ofstream(scratch.File("fw.hex")) << ":10010000214601360121470136007EFE09D2190140\n"
                                             ":00000001FF\n";
    CliRun run({"verify", scratch.File("program.s19"), scratch.File("fw.hex")});
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(run.output, scratch.File("program.s19") + ": good, no signature required\n" +
                              scratch.File("fw.hex") +
                              ": refused, not an S-record file: looks like an Intel HEX file\n");
    EXPECT_EQ(run.errors, "verify failed: 1 of 2 files refused\n");

    CliRun good({"verify", scratch.File("program.s19")});
    EXPECT_EQ(good.Finish(), 0);
    EXPECT_EQ(good.errors, "verify succeeded: 1 file good\n");
}

TEST_F(CliE2e, UsageErrorsExitWith2BeforeAnyPortIsOpened) {
    // A project whose firmware file is missing, beside the demonstration project.
    std::filesystem::create_directories(scratch.File("lacking"));
    std::filesystem::copy_file(Project(), scratch.File("lacking/Demo.ini"));
    std::filesystem::copy_file(scratch.File("program.s19"), scratch.File("lacking/program.s19"));
    std::ofstream(scratch.File("old.dat")) << "an earlier backup";
    const std::string port = scratch.File("COM1");  // nothing behind it: must stay untouched
    const std::string hex = ":10010000214601360121470136007EFE09D2190140\n:00000001FF\n";
    std::ofstream(scratch.File("fw.hex")) << hex;
    std::ofstream(scratch.File("fw.bin"), std::ios::binary) << std::string("\x12\x34\0\0\xFF", 5);
    std::ofstream(scratch.File("fw.txt")) << "Firmware 2.1 release notes\n";
    // Projects beside the demonstration project, each with one fault.
    const auto variant = [&](const std::string& folder, const std::string& from,
                             const std::string& to) {
        std::filesystem::create_directories(scratch.File(folder));
        std::string text = ReadFile(Project());
        text.replace(text.find(from), from.size(), to);
        std::ofstream(scratch.File(folder + "/Demo.ini"), std::ios::binary) << text;
        for (const char* file : {"program.s19", "firmware.s19"}) {
            std::filesystem::copy_file(scratch.File(file), scratch.File(folder + "/" + file));
        }
    };
    variant("hex", "", "");
    std::ofstream(scratch.File("hex/firmware.s19"), std::ios::trunc) << hex;
    variant("number", "Number = 8322", "Number = 1234");
    variant("folder", "\"firmware.s19\"", "\"fw/firmware.s19\"");
    variant("targets", "Page 5 = 5\r", "Page 5 = 99\r");
    const struct {
        std::vector<std::string> call;
        std::string said;  // part of the text on standard error
        // Only a fault in the options points to --help: for a file's content it cannot help.
        bool help = true;
    } cases[] = {
        {{"backup", "--port", "1", "--project", scratch.File("missing.ini"), "--output", "x.dat"},
         "--project: no such file"},
        {{"restore", "--port", "1", "--project", Project(), "--input", scratch.File("none.dat")},
         "--input: no such file"},
        {{"download", "--port", "1", "--file", scratch.File("none.s19")}, "--file: no such file"},
        {{"identify", "--port", "COM256"}, "--port"},
        {{"identify", "--port", "1", "--baud", "4800"}, "--baud"},
        {{"identify"}, "--port is required"},
        {{"identify", "--port", "1", "--speed", "9600"}, "unknown option: --speed"},
        // A misspelled option is why the one it stands for is missing: it is named first.
        {{"identify", "--prot", "3"},
         "vantrel identify: unknown option: --prot; --port is required"},
        {{"identfy", "--port", "1"}, "unknown command: identfy"},
        {{"update", "--port", port, "--project", scratch.File("lacking/Demo.ini"), "--backup",
          scratch.File("b.dat")},
         "S-record file does not exist: " + scratch.File("lacking/firmware.s19"),
         false},
        // The project makes a backup: the update checks its file before it connects.
        {{"update", "--port", port, "--project", Project()}, "--backup"},
        {{"update", "--port", port, "--project", Project(), "--backup",
          scratch.File("no-folder/b.dat")},
         "cannot write in the folder " + scratch.File("no-folder") + ": No such file or directory",
         false},
        {{"update", "--port", port, "--project", Project(), "--backup", scratch.File("old.dat")},
         "--overwrite"},
        // Firmware of another kind is refused as such, before the port.
        {{"download", "--port", port, "--file", scratch.File("fw.hex")},
         "--file: not an S-record file: " + scratch.File("fw.hex") +
             " looks like an Intel HEX file",
         false},
        {{"download", "--port", port, "--file", scratch.File("fw.bin")},
         "looks like a binary file",
         false},
        {{"download", "--port", port, "--file", scratch.File("fw.txt")},
         "looks like a text file without S-records",
         false},
        {{"update", "--port", port, "--project", scratch.File("hex/Demo.ini"), "--backup",
          scratch.File("b.dat")},
         "--project " + scratch.File("hex/Demo.ini") + ": not an S-record file: " +
             scratch.File("hex/firmware.s19") + " looks like an Intel HEX file",
         false},
        // A project that cannot be used names what is at fault.
        {{"update", "--port", port, "--project", scratch.File("number/Demo.ini"), "--backup",
          scratch.File("b.dat")},
         "cannot be used: the microcontroller number 1234 is not accepted",
         false},
        {{"backup", "--port", port, "--project", scratch.File("folder/Demo.ini"), "--output",
          scratch.File("b.dat")},
         "cannot be used: the S-record file \"fw/firmware.s19\" is named with a folder",
         false},
        // A page the restore would leave out is named before the sensor is touched.
        {{"restore", "--port", port, "--project", scratch.File("targets/Demo.ini"), "--input",
          scratch.File("old.dat"), "--dry-run"},
         "cannot be used: the page map restores page 5 into 99, outside the sensor's pages 0 to 15",
         false},
        {{"verify", scratch.File("program.s19"), "--project", scratch.File("number/Demo.ini")},
         "cannot be used: " + scratch.File("number/Demo.ini") +
             ": the microcontroller number 1234 is not accepted",
         false},
    };
    for (const auto& c : cases) {
        CliRun run(c.call);
        EXPECT_EQ(run.Finish(), 2) << c.call[0] << " " << c.call.back();
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("--help") != std::string::npos, c.help) << run.errors;
    }
    EXPECT_EQ(Log(), "") << "no operation ran";
    EXPECT_EQ(ReadFile(scratch.File("old.dat")), "an earlier backup");
}

TEST_F(CliE2e, AUsageErrorWithJsonIsJsonToo) {
    for (const auto& call : std::vector<std::vector<std::string>>{
             {"download", "--port", "1", "--file", scratch.File("n\xE4.s19"), "--json"},
             {"--json", "identify", "--port", "1", "--speed", "1"}}) {
        CliRun run(call);
        EXPECT_EQ(run.Finish(), 2);
        const auto report = nlohmann::json::parse(run.output);
        EXPECT_EQ(report["exitCode"], 2);
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_EQ(report["failedStep"], "usage");
        EXPECT_FALSE(report["usageError"].get<std::string>().empty());
    }
}

TEST_F(CliE2e, VersionAndHelp) {
    CliRun version({"--version"});
    EXPECT_EQ(version.Finish(), 0);
    EXPECT_EQ(version.output, std::string("vantrel ") + kVersion + "\n");
    CliRun help({"update", "--help"});
    EXPECT_EQ(help.Finish(), 0);
    EXPECT_NE(help.output.find("--overwrite"), std::string::npos);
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
    EXPECT_NE(again.output.find("\nTHE BACKUP FILE EXISTS: " + backup +
                                "\nIT IS REPLACED ONLY WITH --overwrite.\n"
                                " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \n"
                                "EEPROM BACKUP WILL NOT BE DONE! \n"),
              std::string::npos)
        << again.output;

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
    const std::string file = scratch.File("program.s19");
    const std::string lines = ReadFile(file);
    const auto records = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    {
        auto sim = StartSim("COM1");
        CliRun run({"download", "--port", scratch.File("COM1"), "--file", file, "--json"});
        EXPECT_EQ(run.Finish(), 0) << run.output;
        const auto report = nlohmann::json::parse(run.output);
        EXPECT_EQ(report["outcome"], "succeeded");
        EXPECT_EQ(report["records"],
                  (nlohmann::json{{"total", records}, {"sent", records}, {"answered", records}}));
        EXPECT_NE(report["status"].get<std::string>().find(" \nFIRMWARE UPDATE SUCCESSFUL! \n"),
                  std::string::npos);
        EXPECT_NE(LastBlock().find("  srecord:  " + file + "\n"), std::string::npos) << Log();
    }
    auto sim = StartSim("COM2", {"--fault", "record-error@3"});
    CliRun run({"download", "--port", scratch.File("COM2"), "--file", file});
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find(" \nFIRMWARE UPDATE FAILED! \n"), std::string::npos);
}

TEST_F(CliE2e, CtrlCWhileStreamingAbortsTheDownload) {
    auto sim = StartSim("COM1", {"--pace"});
    CliRun run(
        {"download", "--port", scratch.File("COM1"), "--file", scratch.File("firmware.s19")});
    ASSERT_TRUE(run.WaitForOutput("S1 OK", 20.0)) << run.output;
    run.Interrupt();
    EXPECT_TRUE(run.WaitForError("CTRL-C: THE DOWNLOAD STOPS", 1.0)) << run.errors;
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find(" \nFIRMWARE UPDATE ABORTED! \n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FIRMWARE UPDATE SUCCESSFUL"), std::string::npos);
    EXPECT_NE(LastBlock().find("  outcome:  interrupted\n"), std::string::npos) << Log();
}

// The download is over and the sensor starts its new firmware: a Ctrl-C in the settle pause
// ends the command at once, says so, and does not let it pass as a success.
TEST_F(CliE2e, CtrlCInTheSettlePauseEndsTheDownloadAndSaysSo) {
    auto sim = StartSim("COM1");
    CliRun run(
        {"download", "--port", scratch.File("COM1"), "--file", scratch.File("firmware.s19")});
    ASSERT_TRUE(run.WaitForOutput("FIRMWARE UPDATE SUCCESSFUL!", 20.0)) << run.output;
    const auto pressed = std::chrono::steady_clock::now();
    run.Interrupt();
    EXPECT_TRUE(run.WaitForError("CTRL-C: THE OPERATION STOPS.", 1.0)) << run.errors;
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(),
              2.0)
        << "waited out the pause";
    EXPECT_NE(run.output.find("\nINTERRUPTED.\n"), std::string::npos) << run.output;
    EXPECT_NE(LastBlock().find("  outcome:  interrupted\n"), std::string::npos) << Log();
}

// In an update the settle pause after the new firmware comes just before the restore: a
// Ctrl-C there is the restore's first. The restore runs and says so at once; the update
// ends with the sensor's EEPROM written back.
TEST_F(CliE2e, CtrlCInThePauseBeforeTheRestoreLetsTheRestoreRunAndSaysSo) {
    auto sim = StartSim("COM1");
    CliRun run({"update", "--port", scratch.File("COM1"), "--project", Project(), "--backup",
                scratch.File("backup.dat")});
    ASSERT_TRUE(
        run.WaitForOutputAfter("DOWNLOAD OF NEW FIRMWARE.", "FIRMWARE UPDATE SUCCESSFUL!", 30.0))
        << run.output;
    run.Interrupt();
    EXPECT_TRUE(run.WaitForError("RESTORE RUNS TO ITS END", 1.0)) << run.errors;
    EXPECT_EQ(run.Finish(), 0) << run.output;
    EXPECT_NE(run.output.find("BACKUP FILE HAS BEEN SAVED TO EEPROM!"), std::string::npos)
        << run.output;
    EXPECT_NE(LastBlock().find("  outcome:  succeeded\n"), std::string::npos) << Log();
}

TEST_F(CliE2e, CtrlCDuringABackupEndsItWithoutAFile) {
    auto sim = StartSim("COM1", {"--pace", "--fault", "delay=300@2+"});
    const std::string backup = scratch.File("backup.dat");
    CliRun run(
        {"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output", backup});
    ASSERT_TRUE(run.WaitForOutput("EEPROM DATA WILL BE READ FROM SENSOR.\n", 20.0)) << run.output;
    run.Interrupt();
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_NE(run.output.find("\nINTERRUPTED.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SUCCESS"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(backup));
    const std::string block = LastBlock();
    EXPECT_EQ(block.find("  backup\n"), 25U) << block;
    EXPECT_NE(block.find("  outcome:  interrupted\n"), std::string::npos) << block;
}

// A restore stopped halfway leaves pages of two EEPROM images: one Ctrl-C lets it finish,
// and so does a closed terminal (SIGHUP) or a polite kill (SIGTERM).
TEST_F(CliE2e, CtrlCDuringARestoreLetsItFinishAndASecondAbandonsIt) {
    auto sim = StartSim("COM1", {"--pace", "--fault", "delay=150@2+"});
    const std::string backup = scratch.File("backup.dat");
    {
        CliRun make(
            {"backup", "--port", scratch.File("COM1"), "--project", Project(), "--output", backup});
        ASSERT_EQ(make.Finish(), 0) << make.output;
    }
    for (const int number : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(number);
        CliRun once(
            {"restore", "--port", scratch.File("COM1"), "--project", Project(), "--input", backup});
        ASSERT_TRUE(once.WaitForOutput("EEPROM DATA WILL BE SEND TO SENSOR.\n", 20.0))
            << once.output;
        once.Signal(number);
        ASSERT_TRUE(once.WaitForError("RESTORE RUNS TO ITS END", 5.0)) << once.errors;
        EXPECT_EQ(once.Finish(), 0) << once.output;
        EXPECT_NE(once.output.find("BACKUP FILE HAS BEEN SAVED TO EEPROM!"), std::string::npos);
        EXPECT_NE(LastBlock().find("  outcome:  succeeded\n"), std::string::npos) << Log();
    }
    CliRun twice(
        {"restore", "--port", scratch.File("COM1"), "--project", Project(), "--input", backup});
    ASSERT_TRUE(twice.WaitForOutput("EEPROM DATA WILL BE SEND TO SENSOR.\n", 20.0));
    twice.Interrupt();
    ASSERT_TRUE(twice.WaitForError("RESTORE RUNS TO ITS END", 5.0)) << twice.errors;
    twice.Interrupt();
    EXPECT_EQ(twice.Finish(), 1);
    EXPECT_NE(twice.errors.find("EEPROM RESTORE ABANDONED!"), std::string::npos) << twice.errors;
    EXPECT_NE(twice.output.find("\nINTERRUPTED.\n"), std::string::npos);
    EXPECT_EQ(twice.output.find("SAVED TO EEPROM"), std::string::npos);
    const std::string block = LastBlock();
    EXPECT_EQ(block.find("  restore\n"), 25U) << block;
    EXPECT_NE(block.find("  outcome:  interrupted\n"), std::string::npos) << block;
}

// Output that nobody reads any more (`vantrel update | head`) is dropped; the update goes on.
TEST_F(CliE2e, OutputThatGoesAwayDoesNotEndTheUpdate) {
    auto sim = StartSim("COM1");
    CliRun run({"update", "--port", scratch.File("COM1"), "--project", Project(), "--backup",
                scratch.File("backup.dat")});
    ASSERT_TRUE(run.WaitForOutput("DOWNLOAD OF NEW FIRMWARE.", 30.0)) << run.output;
    run.CloseOutput();
    EXPECT_EQ(run.Finish(), 0) << run.errors;
    EXPECT_NE(LastBlock().find("  outcome:  succeeded\n"), std::string::npos) << Log();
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
    EXPECT_EQ(report["identificationBefore"], kShownIdentification);
    EXPECT_EQ(report["outcome"], "succeeded");
    EXPECT_EQ(report["failedStep"], nullptr);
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
    EXPECT_EQ(status.find("PRESS ARM"), std::string::npos) << "a prompt for the window only";
    // Whole lines, however the boot loader's answers came in: one per data record.
    int dataRecords = 0;
    for (const auto* file : {"program.s19", "firmware.s19"}) {
        std::ifstream in(scratch.File(file));
        for (std::string line; std::getline(in, line);) dataRecords += line.rfind("S1", 0) == 0;
    }
    int answers = 0;
    for (const auto& line : report["texts"]) {
        const std::string text = line;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        answers += text == "S1 OK";
    }
    EXPECT_EQ(answers, dataRecords);
    EXPECT_EQ(report["records"]["answered"], report["records"]["total"]);
    EXPECT_GT(report["durationSeconds"].get<double>(), 0.0);
    EXPECT_NE(Log().find("  update\n"), std::string::npos) << Log();
}

// The port is gone by the end of the restore (an adapter pulled): the update has not
// succeeded, whatever came before, though no exchange with the sensor failed.
TEST_F(CliE2e, AnUpdateWhoseReconnectFindsNoPortExitsWith1) {
    const std::string simLog = scratch.File("sim.log");
    auto sim = StartSim("COM1", {"--log", simLog});
    CliRun run({"update", "--port", scratch.File("COM1"), "--project", Project(), "--backup",
                scratch.File("backup.dat"), "--json"});
    // The restore writes through the port it has open; its reopen and the reconnect find none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFile(simLog).find("cmd=0xB4") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::remove(scratch.File("COM1"));

    EXPECT_EQ(run.Finish(), 1) << run.output;
    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["failedStep"], "reconnect");
    EXPECT_EQ(report["identification"], "");
    EXPECT_EQ(report["identificationBefore"], kShownIdentification);
    EXPECT_NE(report["status"].get<std::string>().find("BACKUP FILE HAS BEEN SAVED TO EEPROM!\n"
                                                       "No serial port found: " +
                                                       scratch.File("COM1")),
              std::string::npos)
        << report["status"];
    EXPECT_NE(LastBlock().find("  outcome:  failed\n"), std::string::npos) << Log();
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
        EXPECT_EQ(run->Finish(), 0) << run->output;
        EXPECT_EQ(nlohmann::json::parse(run->output)["outcome"], "succeeded");
    }
    // Eight blocks from four processes, none lost or torn.
    const std::string log = Log();
    std::size_t blocks = 0;
    for (auto at = log.find("\n\n"); at != std::string::npos; at = log.find("\n\n", at + 2)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 8U) << log;
}

// The sensor hangs up at the restore's first request, after the new firmware went in: the
// update leaves its journal, a new update is refused, and the resume with the sensor back
// (its EEPROM erased by the new firmware) restores the archived backup.
TEST_F(CliE2e, AnUpdateCutBeforeTheRestoreIsResumed) {
    const std::string port = scratch.File("COM1");
    const std::string eeprom = scratch.File("sensor.eeprom");
    const std::string backup = scratch.File("backup.dat");
    {
        // Frames: identify, the program-memory restart, 16 page reads, the firmware's restart.
        auto sim = StartSim("COM1", {"--eeprom", eeprom, "--fault", "hangup@20"});
        CliRun run(
            {"update", "--port", port, "--project", Project(), "--backup", backup, "--json"});
        EXPECT_EQ(run.Finish(), 1);
        const auto report = nlohmann::json::parse(run.output);
        EXPECT_EQ(report["failedStep"], "restore") << run.output;
    }
    const std::string backedUp = ReadFile(backup);
    ASSERT_EQ(std::count(backedUp.begin(), backedUp.end(), '\n'), 256);

    CliRun listing({"journal", "--json"});
    EXPECT_EQ(listing.Finish(), 0);
    const auto journals = nlohmann::json::parse(listing.output)["journals"];
    ASSERT_EQ(journals.size(), 1U) << listing.output;
    EXPECT_EQ(journals[0]["port"], port);
    EXPECT_EQ(journals[0]["lastStep"], "new firmware");
    EXPECT_EQ(journals[0]["next"], "restore");
    EXPECT_EQ(journals[0]["backupFile"], backup);
    const std::string archived = journals[0]["archiveFile"];
    EXPECT_EQ(archived.rfind(scratch.File("state/vantrel/backups/"), 0), 0U) << archived;
    EXPECT_EQ(ReadFile(archived), backedUp) << "the archive holds the backup's bytes";

    // The new firmware came up with an erased EEPROM.
    std::ofstream(eeprom, std::ios::binary | std::ios::trunc) << std::string(16 * 512, '\xFF');
    auto sim = StartSim("COM1", {"--eeprom", eeprom});
    CliRun identify({"identify", "--port", port});
    EXPECT_EQ(identify.Finish(), 0);
    EXPECT_NE(identify.output.find("AFTER THE NEW FIRMWARE WAS LOADED.\nTHE SENSOR'S EEPROM BACKUP "
                                   "IS " +
                                   archived + ".\nRUN 'vantrel resume --port " + port +
                                   "' TO GO ON.\n"),
              std::string::npos)
        << identify.output;
    CliRun refused(
        {"update", "--port", port, "--project", Project(), "--backup", scratch.File("other.dat")});
    EXPECT_EQ(refused.Finish(), 1);
    EXPECT_NE(refused.output.find("STOPPED AFTER THE NEW FIRMWARE WAS LOADED.\n"
                                  "THE SENSOR'S EEPROM BACKUP IS " +
                                  archived + ".\n"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("RUN 'vantrel resume --port " + port + "' FIRST.\n"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("other.dat")));

    CliRun resume({"resume", "--port", port});
    EXPECT_EQ(resume.Finish(), 0) << resume.output;
    EXPECT_NE(resume.output.find(" \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n"),
              std::string::npos)
        << resume.output;
    CliRun readBack(
        {"backup", "--port", port, "--project", Project(), "--output", scratch.File("after.dat")});
    EXPECT_EQ(readBack.Finish(), 0) << readBack.output;
    EXPECT_EQ(ReadFile(scratch.File("after.dat")), backedUp);
    // The command line's backup is archived too, beside the update's.
    std::vector<std::string> archive;
    for (const auto& entry :
         std::filesystem::directory_iterator(scratch.File("state/vantrel/backups"))) {
        archive.push_back(entry.path().string());
    }
    ASSERT_EQ(archive.size(), 2U);
    for (const auto& file : archive) EXPECT_EQ(ReadFile(file), backedUp) << file;

    CliRun empty({"journal"});
    EXPECT_EQ(empty.Finish(), 0);
    EXPECT_EQ(empty.output, "No unfinished firmware update.\n");
    CliRun nothing({"resume", "--port", port});
    EXPECT_EQ(nothing.Finish(), 0);
    EXPECT_EQ(nothing.output,
              kShownIdentification + "\n\nNO FIRMWARE UPDATE ON THIS PORT IS UNFINISHED.\n");
}

// The journal of a port named by a device path, written as the tool writes it.
void WriteJournal(const std::string& stateDir, const std::string& port, const std::string& step) {
    std::string name;
    for (const char c : port) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            name += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            name += hex;
        }
    }
    std::filesystem::create_directories(stateDir);
    std::ofstream(stateDir + "/update-" + name + ".journal")
        << "vantrel update journal 1\nport=" << port
        << "\nstarted=1797500000\nidentification=SENSOR 1\nproject=/p.ini\nbackup=/b.dat\n"
           "archive=\nstep="
        << step << "\n";
}

// Only a run that holds the port touches its journal: one that cannot open the port (it may
// be held by the update the journal belongs to) leaves the journal as it is. A journal
// that stopped after the backup needs the restore: the EEPROM may be the new firmware's.
TEST_F(CliE2e, AJournalIsTouchedOnlyByARunThatHoldsThePort) {
    const std::string port = scratch.File("nothing-here");
    const std::string stateDir = scratch.File("state/vantrel");
    WriteJournal(stateDir, port, "backup");

    CliRun listing({"journal"});
    EXPECT_EQ(listing.Finish(), 0);
    EXPECT_NE(listing.output.find(port + "\n"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("  last step:  backup\n  next:       restore\n"),
              std::string::npos)
        << listing.output;

    CliRun resume({"resume", "--port", port});
    EXPECT_EQ(resume.Finish(), 3) << resume.output;
    CliRun discarded({"update", "--port", port, "--project", Project(), "--backup",
                      scratch.File("b.dat"), "--discard-journal", "--json"});
    EXPECT_EQ(discarded.Finish(), 3) << discarded.output;
    EXPECT_EQ(nlohmann::json::parse(discarded.output)["failedStep"], "connect");

    CliRun after({"journal"});
    EXPECT_EQ(after.Finish(), 0);
    EXPECT_EQ(after.output, listing.output) << "the journal is as it was";
}

// Before the backup there is nothing to restore: a journal that protects no backup does not
// stop the update, and the resume says there is nothing to resume.
TEST_F(CliE2e, AJournalFromBeforeTheBackupDoesNotStopTheUpdate) {
    auto sim = StartSim("COM1");
    const std::string port = scratch.File("COM1");
    WriteJournal(scratch.File("state/vantrel"), port, "program memory");

    CliRun resume({"resume", "--port", port});
    EXPECT_EQ(resume.Finish(), 0);
    EXPECT_NE(resume.output.find("NOTHING NEEDS RESUMING: THE NEW FIRMWARE WAS NOT LOADED.\n"
                                 "THE FIRMWARE UPDATE CAN BE RUN AGAIN.\n"),
              std::string::npos)
        << resume.output;

    WriteJournal(scratch.File("state/vantrel"), port, "program memory");
    CliRun update({"update", "--port", port, "--project", Project(), "--backup",
                   scratch.File("b.dat"), "--json"});
    EXPECT_EQ(update.Finish(), 0) << update.output;
    EXPECT_TRUE(std::filesystem::exists(scratch.File("b.dat")));
    CliRun none({"journal", "--json"});
    EXPECT_EQ(none.Finish(), 0);
    EXPECT_EQ(nlohmann::json::parse(none.output)["journals"], nlohmann::json::array());
}

// A resume on a port where another sensor now sits writes nothing into it, and keeps the
// journal; --other-sensor writes the backup anyway.
TEST_F(CliE2e, AResumeIntoAnotherSensorIsRefused) {
    const std::string port = scratch.File("COM1");
    const std::string eeprom = scratch.File("other.eeprom");
    const std::string untouched(16 * 512, '\x42');
    std::ofstream(eeprom, std::ios::binary) << untouched;
    {
        // The update's sensor is cut at its restore; the program memory is off.
        auto sim = StartSim("COM1", {"--fault", "hangup@20"});
        CliRun run({"update", "--port", port, "--project", Project(), "--backup",
                    scratch.File("backup.dat")});
        EXPECT_EQ(run.Finish(), 1) << run.output;
    }
    std::vector<std::string> other{"--link",  port,          "--pages",  "16",
                                   "--ident", "SENSOR 0815", "--eeprom", eeprom};
    SimProcess sim(other);
    ASSERT_TRUE(sim.Ready());
    CliRun resume({"resume", "--port", port, "--json"});
    EXPECT_EQ(resume.Finish(), 1) << resume.output;
    const auto report = nlohmann::json::parse(resume.output);
    EXPECT_EQ(report["failedStep"], "journal");
    const std::string status = report["status"];
    EXPECT_NE(status.find("THE UPDATE'S SENSOR: SENSOR CLI "), std::string::npos) << status;
    EXPECT_NE(status.find("THIS SENSOR:         SENSOR 0815"), std::string::npos) << status;
    EXPECT_EQ(ReadFile(eeprom), untouched);
    CliRun listing({"journal", "--json"});
    EXPECT_EQ(listing.Finish(), 0);
    EXPECT_EQ(nlohmann::json::parse(listing.output)["journals"].size(), 1U);

    CliRun anyway({"resume", "--port", port, "--other-sensor"});
    EXPECT_EQ(anyway.Finish(), 0) << anyway.output;
    EXPECT_NE(ReadFile(eeprom), untouched) << "told to, it wrote the backup";
}

// A sensor that does not answer the connect (it waits in its boot loader) is out of a
// resume's reach: the update goes on over the journal and writes the journal's backup back
// after the new firmware, instead of reading the EEPROM the cut update may have erased.
TEST_F(CliE2e, AnUpdateOnASilentSensorWritesTheUnfinishedUpdatesBackupBack) {
    const std::string port = scratch.File("COM1");
    {
        auto sim = StartSim("COM1", {"--fault", "hangup@20"});
        CliRun run({"update", "--port", port, "--project", Project(), "--backup",
                    scratch.File("backup.dat")});
        EXPECT_EQ(run.Finish(), 1) << run.output;
    }
    const std::string eeprom = scratch.File("erased.eeprom");
    const std::string erased(16 * 512, '\xFF');
    std::ofstream(eeprom, std::ios::binary) << erased;
    auto sim = StartSim("COM1", {"--fault", "silence@1", "--eeprom", eeprom});

    CliRun again({"update", "--port", port, "--project", Project(), "--backup",
                  scratch.File("again.dat")});
    EXPECT_EQ(again.Finish(), 0) << again.output;
    EXPECT_NE(again.output.find("THE EEPROM BACKUP OF THE UNFINISHED UPDATE IS WRITTEN BACK"),
              std::string::npos)
        << again.output;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("again.dat"))) << "nothing read again";
    EXPECT_NE(ReadFile(eeprom), erased) << "the backup went back";
    CliRun listing({"journal", "--json"});
    EXPECT_EQ(listing.Finish(), 0);
    EXPECT_TRUE(nlohmann::json::parse(listing.output)["journals"].empty());
}

// Two updates given one backup name: each sensor keeps its own EEPROM. Without --overwrite
// the second backup finds the name taken and is refused; with it, each update restores
// the words it read itself, whatever the file holds by then.
// A sensor's own EEPROM: words that differ, as a calibration's do (one value throughout
// reads as erased).
std::string Calibration(int sensor) {
    std::string bytes(16 * 512, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('A' + sensor + static_cast<int>(i % 7));
    }
    return bytes;
}

TEST_F(CliE2e, TwoUpdatesSharingABackupNameKeepEachSensorsEeprom) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "--overwrite" : "new file");
        // The refused update leaves its journal; the pseudo-terminals of the next round may
        // take the same device names.
        std::filesystem::remove_all(scratch.File("state/vantrel"));
        const std::string backup = scratch.File(overwrite ? "shared-o.dat" : "shared.dat");
        const auto PortName = [overwrite](int i) {
            return "COM" + std::to_string(overwrite ? i + 2 : i);
        };
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::vector<std::string> eeproms;
        for (int i = 1; i <= 2; ++i) {
            eeproms.push_back(scratch.File("sensor" + std::to_string(i) + ".eeprom"));
            std::ofstream(eeproms.back(), std::ios::binary | std::ios::trunc) << Calibration(i);
            // Ports of their own: the refused update's journal stays on its port.
            sims.push_back(StartSim(PortName(i), {"--eeprom", eeproms.back()}));
        }
        std::vector<std::unique_ptr<CliRun>> runs;
        for (int i = 1; i <= 2; ++i) {
            std::vector<std::string> args{"update",    "--port",  scratch.File(PortName(i)),
                                          "--project", Project(), "--backup",
                                          backup};
            if (overwrite) args.push_back("--overwrite");
            runs.push_back(std::make_unique<CliRun>(args));
        }
        int succeeded = 0;
        std::string outputs;
        for (auto& run : runs) {
            succeeded += run->Finish() == 0 ? 1 : 0;
            outputs += run->output;
        }
        EXPECT_EQ(succeeded, overwrite ? 2 : 1) << outputs;
        sims.clear();
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(ReadFile(eeproms[static_cast<std::size_t>(i - 1)]), Calibration(i))
                << "sensor " << i;
        }
    }
}

// The sensor scripts/sensor starts, with the demonstration project: as a real sensor, it keeps
// its EEPROM over the program memory's download and loses it over the new firmware's, so
// that only the restore brings the calibration back.
TEST_F(CliE2e, TheScriptsSensorErasesItsEepromOnTheDemonstrationFirmwareOnly) {
    const std::string bin = scratch.File("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(BinDirectory() + "/sensor-sim", bin + "/sensor-sim");
    const std::string eeprom = bin + "/sensor-eeprom-COM3.bin";
    const std::string calibration(16 * 512, 'C');
    std::ofstream(eeprom, std::ios::binary) << calibration;
    const std::string start =
        "VANTREL_BIN=" + bin + " " + VANTREL_SOURCE_DIR + "/scripts/sensor COM3";
    FILE* started = popen(start.c_str(), "r");
    ASSERT_NE(started, nullptr);
    char said[256] = {};
    const bool read = std::fgets(said, sizeof said, started) != nullptr;
    pclose(started);
    ASSERT_TRUE(read);
    const std::string words(said);
    const auto at = words.find("(process ");
    ASSERT_NE(at, std::string::npos) << words;
    const pid_t sim = static_cast<pid_t>(std::stol(words.substr(at + 9)));

    const auto download = [&](const std::string& file) {
        CliRun run({"download", "--port", bin + "/COM3", "--file", scratch.File(file)});
        return run.Finish();
    };
    EXPECT_EQ(download("program.s19"), 0);
    EXPECT_EQ(ReadFile(eeprom), calibration) << "the program memory keeps the EEPROM";
    EXPECT_EQ(download("firmware.s19"), 0);
    EXPECT_EQ(ReadFile(eeprom), std::string(16 * 512, '\xFF')) << "new firmware erases it";
    kill(sim, SIGTERM);
}

}  // namespace
}  // namespace vantrel::testing
