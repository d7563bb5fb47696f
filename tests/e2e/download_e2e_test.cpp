// Firmware downloads with the tool's own serial layer over a real pseudo-terminal, against
// the simulated boot loader, on the real clock. The S-record files are made by objcopy
// from bytes the test writes; the simulator keeps what it received and the image it built.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

struct Controls : LinkControls {
    std::uint16_t ComPort() const override { return 1; }
    std::uint16_t BaudIndex() const override { return 0; }  // 9600 bit/s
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
        link.ConnectSensor(controls);
        ASSERT_EQ(status.text, kIdentification + "\n");
        status.text.clear();
    }
    // The sensor answers an identification request in the normal configuration again.
    void ExpectIdentifies() {
        status.text.clear();
        link.IdentifySensor();
        EXPECT_EQ(status.text, kIdentification + "\n");
    }
    std::string Received() const { return ReadFileBytes(scratch.File("boot-input")); }

    ScratchDirectory scratch;
    PosixRs232 port{scratch.Path()};
    SteadyClock clock;
    RecordingStatusWindow status;
    CountingEventPump events;
    Link link{port, clock, status, events};
    Controls controls;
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

        download.DownloadFirmware(project, kNewFirmwareFile);

        EXPECT_TRUE(EndsWith(status.text, texts::kSuccessful)) << status.text;
        EXPECT_EQ(status.text.find(texts::kPrompt), 0U);
        EXPECT_EQ(link.SequenceOk, 1);
        EXPECT_EQ(Received(), Concatenated(lines, lines.size())) << "not byte for byte";
        EXPECT_EQ(ReadFileBytes(scratch.File("image.bin")), image);
        EXPECT_EQ(progress.total, static_cast<int>(lines.size()));
        EXPECT_EQ(progress.advanced, progress.total);
        // Identification at 9600 bit/s works only when the port is back in that rate.
        ExpectIdentifies();
        link.ClosePort();
    }
}

TEST_F(DownloadE2e, BadChecksumIsRefusedWhileTheSensorStillRunsItsFirmware) {
    SimProcess sim(SimArgs({}));
    ASSERT_TRUE(sim.Ready());
    auto lines = PrepareFirmware(ImageBytes(1000), {32, true, 0});
    ASSERT_GT(lines.size(), 6U);
    char& checksum = lines[5].back();
    checksum = checksum == '0' ? '1' : '0';
    WriteFirmware(lines, "\n");
    Connect();

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_NE(status.text.find("LINE 6: WRONG CHECKSUM"), std::string::npos) << status.text;
    EXPECT_EQ(link.SequenceOk, 0);
    EXPECT_EQ(Received(), "") << "the boot loader was reached";
    // Never restarted: the sensor answers at its own rate on the port as it was.
    ExpectIdentifies();
}

TEST_F(DownloadE2e, RecordTheBootLoaderRejectsEndsInItsError) {
    SimProcess sim(SimArgs({"--fault", "record-error@6"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(1000), {32, true, 0});
    ASSERT_GT(lines.size(), 6U);
    Connect();

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_NE(status.text.find("Record Error"), std::string::npos);
    EXPECT_TRUE(EndsWith(status.text, texts::kFailed)) << status.text;
    EXPECT_EQ(link.SequenceOk, 0);
    EXPECT_EQ(Received().rfind(Concatenated(lines, 6), 0), 0U);
    EXPECT_LE(Received().size(), Concatenated(lines, 7).size());
    EXPECT_FALSE(std::filesystem::exists(scratch.File("image.bin"))) << "an image, yet it failed";
    ExpectIdentifies();
}

TEST_F(DownloadE2e, DisarmWhileStreamingStopsAfterOneMoreLine) {
    SimProcess sim(SimArgs({}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(2000), {32, true, 0});
    Connect();
    events.onEvents = [this] {
        if (progress.advanced == 10) download.DownloadArmed = 0;
    };

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_TRUE(EndsWith(status.text, texts::kAbortedStreaming)) << status.text;
    EXPECT_EQ(link.SequenceOk, 0);
    EXPECT_EQ(Received(), Concatenated(lines, 11));
    ExpectIdentifies();
}

TEST_F(DownloadE2e, EmptyLineEndsWithoutAnswer) {
    SimProcess sim(SimArgs({}));
    ASSERT_TRUE(sim.Ready());
    auto lines = PrepareFirmware(ImageBytes(500), {32, true, 0});
    // Two: the first may still meet the previous record's answer when that came late.
    lines.insert(lines.begin() + 4, 2, "");
    WriteFirmware(lines, "\n");
    Connect();

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_TRUE(EndsWith(status.text, texts::kNoAnswer)) << status.text;
    EXPECT_EQ(Received(), Concatenated(lines, 4));
    // Left in the download configuration: the next connect brings the sensor back.
    link.ClosePort();
    Connect();
}

TEST_F(DownloadE2e, ResetByHandAfterAnUnansweredRestart) {
    SimProcess sim(SimArgs({"--fault", "late-prompt=1000"}));
    ASSERT_TRUE(sim.Ready());
    const auto lines = PrepareFirmware(ImageBytes(500), {32, true, 0});
    Connect();

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_NE(status.text.find(texts::kRestartNotAcknowledged), std::string::npos);
    EXPECT_TRUE(EndsWith(status.text, texts::kSuccessful)) << status.text;
    EXPECT_EQ(link.SequenceOk, 1);
    EXPECT_EQ(Received(), Concatenated(lines, lines.size()));
}

TEST_F(DownloadE2e, StalledLineCannotTakeTheFile) {
    SimProcess sim(SimArgs({"--fault", "xoff@3"}));
    ASSERT_TRUE(sim.Ready());
    PrepareFirmware(ImageBytes(1000), {32, true, 0});
    Connect();

    download.DownloadFirmware(project, kNewFirmwareFile);

    EXPECT_TRUE(EndsWith(status.text, texts::kCouldNotWrite)) << status.text;
    EXPECT_EQ(link.SequenceOk, 0);
}

TEST_F(DownloadE2e, VanishedPortEndsAfterTheInactivityLimit) {
    // COM1 leads to the simulator's own link, which goes with it: the port stays gone.
    SimProcess sim(SimArgs({"--link", scratch.File("sim-pty"), "--fault", "record-hangup@5"}));
    ASSERT_TRUE(sim.Ready());
    std::filesystem::create_symlink(scratch.File("sim-pty"), scratch.File("COM1"));
    PrepareFirmware(ImageBytes(1000), {32, true, 0});
    Connect();
    const double start = clock.Now();

    download.DownloadFirmware(project, kNewFirmwareFile);

    const double took = clock.Now() - start;
    EXPECT_TRUE(
        EndsWith(status.text, std::string(texts::kAbortedStreaming) + "No serial port found\n"))
        << status.text;
    EXPECT_EQ(link.SequenceOk, 0);
    // 30 s without text, then the settle pause.
    EXPECT_GT(took, 33.0);
    EXPECT_LT(took, 36.0);
}

}  // namespace
}  // namespace vantrel::testing
