// Firmware downloads with the tool's own serial layer over a real pseudo-terminal, against
// the simulated boot loader, on the real clock. The S-record files are made by objcopy
// from bytes the test writes; the simulator keeps what it received and the image it built.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/serial_posix.h"
#include "sim_process.h"
#include "support/fakes.h"
#include "transfers/download.h"
#include "transfers/download_fixtures.h"
#include "transfers/download_texts.h"

namespace vantrel::testing {
namespace {

namespace texts = download_texts;

const std::string kIdentification = "SENSOR E2E V1.00";

// COM1 of the program directory, at 9600 bit/s.
struct Controls : LinkControls {
    explicit Controls(std::string programDirectory) : directory(std::move(programDirectory)) {}
    PortAddress Port() const override { return ComPortAddress(directory, 1); }
    std::uint16_t BaudIndex() const override { return 0; }
    std::string directory;
};

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
}

std::string Concatenated(const std::vector<std::string>& lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i];
    return text;
}

// How many of the lines the boot loader has wholly received, in order, by its capture.
std::size_t RecordsIn(const std::string& received, const std::vector<std::string>& lines) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < lines.size() && at + lines[count].size() <= received.size() &&
           received.compare(at, lines[count].size(), lines[count]) == 0) {
        at += lines[count++].size();
    }
    return count;
}

std::size_t AnsweredRecords(const std::string& simLog) {
    std::size_t count = 0;
    for (const auto& line : ReadLines(simLog)) {
        if (line.rfind("record ", 0) == 0) ++count;
    }
    return count;
}

class DownloadE2e : public ::testing::Test {
protected:
    ~DownloadE2e() override { link.ClosePort(); }

    // The simulator at the sensor's own 9600 bit/s with the given extra arguments.
    std::vector<std::string> SimArgs(std::vector<std::string> more) const {
        std::vector<std::string> args{
            "--link",       scratch.File("COM1"),       "--ident", kIdentification,
            "--boot-input", scratch.File("boot-input"), "--image", scratch.File("image.bin"),
            "--log",        scratch.File("sim.log")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Writes the image, makes its S-record file and names it as the firmware file.
    std::vector<std::string> PrepareFirmware(const std::string& image,
                                             const SrecordOptions& options) {
        WriteFileBytes(scratch.File("image.in"), image);
        const std::string text =
            MakeSrecords(scratch.File("image.in"), scratch.File("firmware.srec"), options);
        project.firmwareSrecPath = scratch.File("firmware.srec");
        return LinesOf(text);
    }
    void WriteFirmware(const std::vector<std::string>& lines, std::string_view end) {
        WriteFileBytes(project.firmwareSrecPath, JoinLines(lines, end));
    }
    void Connect() {
        status.text.clear();
        link.Connect(controls);
        ASSERT_EQ(status.text, kIdentification + "\n");
        status.text.clear();
    }
    // The sensor answers an identification request in the normal configuration again.
    void ExpectIdentifies() {
        status.text.clear();
        link.Identify();
        EXPECT_EQ(status.text, kIdentification + "\n");
    }
    std::string Received() const { return ReadFileBytes(scratch.File("boot-input")); }

    ScratchDirectory scratch;
    PosixSerialPorts port;
    SteadyClock clock;
    RecordingStatusWindow status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    bool succeeded = false;  // what the last transfer gave
    Controls controls{scratch.Path()};
    ProjectSettingsRecord project;
    RecordingProgress progress;
    FirmwareDownload download{link, progress};
};

TEST_F(DownloadE2e, DeliversEveryRecordAndTheImageOfEachFormat) {
    struct Case {
        const char* name;
        SrecordOptions options;
        const char* lineEnd;
        char dataType;
    };
    const Case cases[] = {
        {"S19, 16 bytes per record", {16, false, 0}, "\n", '1'},
        {"S28, 32 bytes per record", {32, false, 0x10000}, "\n", '2'},
        {"S37, 64 bytes per record", {64, true, 0}, "\n", '3'},
        {"S37 with CR LF", {32, true, 0x8000}, "\r\n", '3'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.text.clear();
        SimProcess sim(SimArgs({"--pace", "--baud", "9600"}));
        ASSERT_TRUE(sim.Ready());
        const std::string image =
            ImageBytes(3000, static_cast<std::uint32_t>(c.options.recordLength));
        const auto lines = PrepareFirmware(image, c.options);
        ASSERT_GT(lines.size(), 3U);
        EXPECT_EQ(lines[1].substr(0, 2), std::string("S") + c.dataType);
        WriteFirmware(lines, c.lineEnd);
        Connect();

        succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

        EXPECT_TRUE(EndsWith(status.text, texts::kSuccessful)) << status.text;
        EXPECT_EQ(status.text.find(texts::kPrompt), 0U);
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(Received(), Concatenated(lines, lines.size())) << "not byte for byte";
        EXPECT_EQ(ReadFileBytes(scratch.File("image.bin")), image);
        EXPECT_EQ(progress.total, static_cast<int>(lines.size()));
        EXPECT_EQ(progress.advanced, progress.total);
        // Identification at 9600 bit/s works only when the port is back in that rate.
        ExpectIdentifies();
        link.ClosePort();
    }
}

TEST_F(DownloadE2e, DamagedFileIsRefusedWhileTheSensorStillRunsItsFirmware) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> damage;
        const char* refusal;
    };
    const Case cases[] = {
        {"wrong checksum",
         [](auto& lines) { lines[5].back() = lines[5].back() == '0' ? '1' : '0'; },
         "LINE 6: WRONG CHECKSUM"},
        {"empty line", [](auto& lines) { lines.insert(lines.begin() + 4, ""); },
         "LINE 5: EMPTY LINE BEFORE THE TERMINATION RECORD"},
        {"a note", [](auto& lines) { lines.insert(lines.begin() + 4, "; comment"); },
         "LINE 5: NOT AN S-RECORD"},
    };
    SimProcess sim(SimArgs({}));
    ASSERT_TRUE(sim.Ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = PrepareFirmware(ImageBytes(1000), {32, true, 0});
        ASSERT_GT(lines.size(), 6U);
        c.damage(lines);
        WriteFirmware(lines, "\n");
        Connect();

        succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

        EXPECT_NE(status.text.find(c.refusal), std::string::npos) << status.text;
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(Received(), "") << "the boot loader was reached";
        // Never restarted: the sensor answers at its own rate on the port as it was.
        ExpectIdentifies();
        link.ClosePort();
    }
}

TEST_F(DownloadE2e, RecordTheBootLoaderRejectsEndsInItsError) {
    SimProcess sim(SimArgs({"--fault", "record-error@6"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(1000), {32, true, 0});
    ASSERT_GT(lines.size(), 6U);
    Connect();

    succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

    EXPECT_NE(status.text.find("Record Error"), std::string::npos);
    EXPECT_TRUE(EndsWith(status.text, texts::kFailed)) << status.text;
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(Received().rfind(Concatenated(lines, 6), 0), 0U);
    EXPECT_LE(Received().size(), Concatenated(lines, 7).size());
    EXPECT_FALSE(std::filesystem::exists(scratch.File("image.bin"))) << "an image, yet it failed";
    ExpectIdentifies();
}

// The boot loader answers byte by byte at 115,200 bit/s; the download keeps pace with it, so
// a disarm leaves at most the lines already on the wire to reach it.
TEST_F(DownloadE2e, DisarmWhilePacedStreamingStopsTheBootLoaderWithinTwoRecords) {
    SimProcess sim(SimArgs({"--pace"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(16384), {32, false, 0x8000});
    ASSERT_EQ(lines.size(), 514U);
    Connect();
    std::size_t atPress = 0;
    events.onEvents = [&] {
        if (!download.armed || progress.advanced < 100) return;
        atPress = RecordsIn(Received(), lines);
        download.armed = false;
    };

    succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

    EXPECT_TRUE(EndsWith(status.text, texts::kAbortedStreaming)) << status.text;
    EXPECT_FALSE(succeeded);
    // The settle pause has let whatever was on its way arrive.
    const std::size_t received = RecordsIn(Received(), lines);
    EXPECT_GE(atPress, 99U);
    EXPECT_LE(received - atPress, 2U);
    EXPECT_EQ(Received(), Concatenated(lines, received)) << "a record cut short or out of order";
    EXPECT_LE(progress.advanced, static_cast<int>(AnsweredRecords(scratch.File("sim.log"))));
    ExpectIdentifies();
}

// The boot loader says nothing to the 100th record and answers the records after it, so that
// a download that counted passes instead of answers would end in success with one record
// missing from the flash. One record ahead of answers that are all alike, the missing answer
// shows once the file has gone out: the start marker comes one answer short.
TEST_F(DownloadE2e, ARecordWithoutItsAnswerFailsTheDownload) {
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        status.text.clear();
        std::vector<std::string> args{"--fault", "record-silence@100"};
        if (paced) args.emplace_back("--pace");
        SimProcess sim(SimArgs(args));
        ASSERT_TRUE(sim.Ready());
        const auto lines = PrepareFirmware(ImageBytes(16384), {32, false, 0x8000});
        ASSERT_EQ(lines.size(), 514U);
        Connect();

        succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

        EXPECT_TRUE(EndsWith(status.text,
                             std::string(texts::kNoAnswer) + "LAST RECORD ANSWERED: 512 OF 514\n"))
            << status.text.substr(status.text.size() > 300 ? status.text.size() - 300 : 0);
        EXPECT_NE(status.text.find("Application started"), std::string::npos);
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(progress.advanced, 512);
        link.ClosePort();
    }
}

// Boot loaders and adapters as they come: each answers in its own way, and each download
// ends with the exact image; a data record that goes without its answer fails the download,
// also after an S0 header that the boot loader took silently.
TEST_F(DownloadE2e, EveryBootLoaderAndAdapterGetsTheExactImage) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool succeeds;
    };
    const Case cases[] = {
        {"S0 header taken without an answer", {"--quiet-header"}, true},
        {"one character", {"--answer", "."}, true},
        {"a text line, its line end after it", {"--answer", "OK\\r\\n"}, true},
        {"a text line, its line end before it", {"--answer", "\\r\\nOK"}, true},
        {"an echo of the record", {"--answer", "%r\\r\\n"}, true},
        {"answers in two pieces 10 ms apart", {"--answer-pause", "10"}, true},
        {"adapter at 1 ms ticks", {"--adapter-latency", "1"}, true},
        {"adapter at 16 ms ticks", {"--adapter-latency", "16"}, true},
        {"all of them at once",
         {"--quiet-header", "--answer", "OK\\r\\n", "--answer-pause", "5", "--adapter-latency",
          "16"},
         true},
        {"a data record dropped after a silent S0",
         {"--quiet-header", "--fault", "record-silence@30"},
         false},
        {"the first data record dropped after a silent S0",
         {"--quiet-header", "--fault", "record-silence@2"},
         false},
    };
    const std::string image = ImageBytes(2000);
    const auto lines = PrepareFirmware(image, {32, true, 0});
    ASSERT_EQ(lines.front().substr(0, 2), "S0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.text.clear();
        std::filesystem::remove(scratch.File("image.bin"));
        std::vector<std::string> args{"--pace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SimProcess sim(SimArgs(args));
        ASSERT_TRUE(sim.Ready());
        Connect();

        succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

        const std::string tail =
            status.text.substr(status.text.size() > 300 ? status.text.size() - 300 : 0);
        EXPECT_EQ(succeeded, c.succeeds) << tail;
        if (c.succeeds) {
            EXPECT_TRUE(EndsWith(status.text, texts::kSuccessful)) << tail;
            EXPECT_EQ(Received(), Concatenated(lines, lines.size())) << "not byte for byte";
            EXPECT_EQ(ReadFileBytes(scratch.File("image.bin")), image);
            EXPECT_EQ(progress.advanced, static_cast<int>(lines.size()));
            ExpectIdentifies();
        } else {
            EXPECT_NE(status.text.find(texts::kNoAnswer), std::string::npos) << tail;
        }
        link.ClosePort();
    }
}

TEST_F(DownloadE2e, ResetByHandAfterAnUnansweredRestart) {
    SimProcess sim(SimArgs({"--fault", "late-prompt=1000"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(500), {32, true, 0});
    Connect();

    succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

    EXPECT_NE(status.text.find(texts::kRestartNotAcknowledged), std::string::npos);
    EXPECT_TRUE(EndsWith(status.text, texts::kSuccessful)) << status.text;
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(Received(), Concatenated(lines, lines.size()));
}

TEST_F(DownloadE2e, StalledLineCannotTakeTheFile) {
    SimProcess sim(SimArgs({"--fault", "xoff@3"}));
    ASSERT_TRUE(sim.Ready());
    PrepareFirmware(ImageBytes(1000), {32, true, 0});
    Connect();

    succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

    EXPECT_TRUE(EndsWith(status.text, texts::kCouldNotWrite)) << status.text;
    EXPECT_FALSE(succeeded);
}

TEST_F(DownloadE2e, VanishedSensorIsSaidWithinTheAnswerWait) {
    // COM1 leads to the simulator's own link, which goes with it: the port stays gone.
    SimProcess sim(
        SimArgs({"--link", scratch.File("sim-pty"), "--pace", "--fault", "record-hangup@5"}));
    ASSERT_TRUE(sim.Ready());
    std::filesystem::create_symlink(scratch.File("sim-pty"), scratch.File("COM1"));
    const auto lines = PrepareFirmware(ImageBytes(1000), {32, true, 0});
    Connect();
    const double start = clock.Now();

    succeeded = download.DownloadFirmware(project, kNewFirmwareFile).succeeded;

    const double took = clock.Now() - start;
    const std::string noAnswer(texts::kNoAnswer);
    const auto failure = status.text.rfind(noAnswer);
    ASSERT_NE(failure, std::string::npos) << status.text;
    // The boot loader answered four records. On a busy machine the count may be one off:
    // the hang-up can overtake the fourth answer unread, and a simulator held up inside an
    // answer sends it in two bursts. The exact count is the core tests' business.
    const std::string total = " OF " + std::to_string(lines.size()) + "\n";
    const std::string tail = status.text.substr(failure + noAnswer.size());
    EXPECT_GE(progress.advanced, 3);
    EXPECT_LE(progress.advanced, 5);
    EXPECT_EQ(tail, "LAST RECORD ANSWERED: " + std::to_string(progress.advanced) + total);
    EXPECT_FALSE(succeeded);
    // The restart, the prompt and five records; no 30 s of silence.
    EXPECT_LT(took, 3.0);
}

// Ctrl-C on the command line while it streams to a boot loader that answers byte by byte.
TEST_F(DownloadE2e, CtrlCOnTheCommandLineStopsTheBootLoaderWithinTwoRecords) {
    SimProcess sim(SimArgs({"--pace"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(16384), {32, false, 0x8000});
    ASSERT_EQ(lines.size(), 514U);
    ::setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);  // not the user's log

    const std::string program = BinDirectory() + "/vantrel";
    const std::string output = scratch.File("vantrel.out");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        const std::string device = scratch.File("COM1");
        execl(program.c_str(), program.c_str(), "download", "--port", device.c_str(), "--file",
              project.firmwareSrecPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::size_t atPress = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((atPress = RecordsIn(Received(), lines)) < 100 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGINT);
    int exitStatus = 0;
    ASSERT_EQ(waitpid(child, &exitStatus, 0), child);

    ASSERT_GE(atPress, 100U) << ReadFileBytes(output);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 1) << exitStatus;
    EXPECT_NE(ReadFileBytes(output).find(texts::kAbortedStreaming), std::string::npos)
        << ReadFileBytes(output);
    // The command line waits the settle pause before it ends: nothing is still on its way.
    const std::size_t received = RecordsIn(Received(), lines);
    EXPECT_LE(received - atPress, 2U);
    EXPECT_EQ(Received(), Concatenated(lines, received));
}

}  // namespace
}  // namespace vantrel::testing
