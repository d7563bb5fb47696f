// The simulator as a process on a real pseudo-terminal, driven by a bare termios client.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "control_unit.h"
#include "crc8.h"
#include "raw_line.h"
#include "sim_process.h"
#include "wire.h"

namespace vantrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::EncodeRequest;

// Seconds. An upper bound for reads that expect an answer; tests that expect silence use shorter
// waits, since those always run to their end.
constexpr double kReplyWait = 2.0;
// Read low byte first this is 0x0100, so 256 words; the page reads below get 512 bytes back, two
// for each word.
const Bytes kWordCount{0x00, 0x01};

struct Reply {
    Bytes header;
    Bytes data;
};

// Reads one reply: the header, then as much data as it announces.
Reply ReadReply(RawLine& line) {
    Reply reply;
    reply.header = line.Read(sim::kHeaderBytes, kReplyWait);
    // A header cut short by the timeout announces no usable length, so the data stays empty and
    // the caller sees the short header.
    if (reply.header.size() == sim::kHeaderBytes) {
        reply.data = line.Read(sim::ReadLe16(reply.header, 4), kReplyWait);
    }
    return reply;
}

Reply Exchange(RawLine& line, std::uint8_t command, std::uint16_t parameter,
               const Bytes& data = {}) {
    line.Write(EncodeRequest(command, parameter, data));
    return ReadReply(line);
}

class SimLine : public ::testing::Test {
protected:
    // The link and the log come first and are the same for each test, so a test names only the
    // options it is about.
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args{"--link", Com(1), "--log", Log()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string Com(int n) const { return scratch.File("COM" + std::to_string(n)); }
    std::string Log() const { return scratch.File("sim.log"); }

    // As a fixture member it outlives the simulators and lines that the test bodies declare: the
    // directory goes only after they are destroyed.
    ScratchDirectory scratch;
};

TEST_F(SimLine, AnswersIdentifyWithTheWholeTextThroughItsLink) {
    // With \0 taken as one zero byte the text is 5 bytes long, and 100 repeats make the 500
    // expected below. The zero at index 2 shows that the text isn't cut there.
    SimProcess sim(Args({"--ident", "AB\\0CD", "--ident-repeat", "100"}));
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(std::filesystem::read_symlink(Com(1)), sim.SlavePath());
    RawLine line(Com(1));
    ASSERT_TRUE(line.IsOpen());

    const Reply reply = Exchange(line, sim::kIdentify, 0);
    ASSERT_EQ(reply.header.size(), 8U);
    // The CRC taken over the whole header, check byte included, comes to 0. Byte 6 carries the CRC
    // of the data, which is compared separately.
    EXPECT_EQ(sim::Crc8(reply.header), 0);
    EXPECT_EQ(reply.header[1], 1);
    ASSERT_EQ(reply.data.size(), 500U);
    EXPECT_EQ(reply.data[2], 0);
    EXPECT_EQ(sim::Crc8(reply.data), reply.header[6]);

    // Stopping comes before the last two checks, as the link must be gone and the log complete by
    // then. Status 0 means a normal exit on SIGTERM; death by the signal would give -1.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(Com(1))) << "the link outlives the simulator";
    EXPECT_EQ(ReadLines(Log()),
              (std::vector<std::string>{"frame 1 cmd=0x07 param=0x0000 len=0 baud=9600"}));
}

TEST_F(SimLine, ReplacesAStaleLinkAndRefusesToReplaceAFile) {
    // The link points nowhere, so only the link itself can be inspected; read_symlink does that
    // without following it.
    std::filesystem::create_symlink("/nonexistent", Com(1));
    SimProcess sim(Args({}));
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(std::filesystem::read_symlink(Com(1)), sim.SlavePath());

    { std::ofstream(Com(2)) << "not a device"; }
    // This one runs without Args, which would put the first link and the log in front. It prints
    // no ready line, so Ready stays false.
    SimProcess refused({"--link", Com(2)});
    EXPECT_FALSE(refused.Ready());
}

TEST_F(SimLine, SurvivesTheToolReopeningThePort) {
    SimProcess sim(Args({}));
    ASSERT_TRUE(sim.Ready());
    // Each pass has its own RawLine on the same link, while one simulator runs through all three.
    for (int open = 0; open < 3; ++open) {
        RawLine line(Com(1));
        EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header.size(), 8U) << "open " << open;
    }
}

TEST_F(SimLine, StoresWrittenPagesInItsEepromFile) {
    const std::string eeprom = scratch.File("eeprom.bin");
    const Bytes page(512, 0xC3);
    {
        // The first simulator lives only in this block. Its destructor stops and reaps it, so the
        // second one starts after it has ended and can know the page only from the file.
        SimProcess sim(Args({"--pages", "64", "--eeprom", eeprom}));
        ASSERT_TRUE(sim.Ready());
        RawLine line(Com(1));
        // The page is prepared first and written second, at the same address.
        EXPECT_EQ(Exchange(line, sim::kPagePrepare, 0x4500).header[1], 1);
        EXPECT_EQ(Exchange(line, sim::kPageWrite, 0x4500, page).header[1], 1);
    }
    SimProcess sim(Args({"--pages", "64", "--eeprom", eeprom}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EXPECT_EQ(Exchange(line, sim::kPageRead, 0x4500, kWordCount).data, page);
    // 64 pages of 512 bytes make 0x8000 bytes, and a read at 0x8000 is expected to be refused
    // instead of answered with data.
    const Reply outside = Exchange(line, sim::kPageRead, 0x8000, kWordCount);
    EXPECT_EQ(outside.header[1], 0);
    EXPECT_EQ(outside.header[2], sim::kErrorInvalidOrder);
}

TEST_F(SimLine, AnswersADamagedRequestWithACommunicationError) {
    SimProcess sim(Args({}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    Bytes request = EncodeRequest(sim::kPageRead, 0x1000, kWordCount);
    // Byte 9 is the second data byte after the 8-byte header: 0x01 becomes 0x41. The header with
    // its length stays intact, so the request still arrives whole and only its data fails the
    // check.
    request[9] ^= 0x40;
    line.Write(Bytes{0x00, 0x13, 0x55});  // leading noise is skipped
    line.Write(request);
    const Reply reply = ReadReply(line);
    ASSERT_EQ(reply.header.size(), 8U);
    EXPECT_EQ(reply.header[1], 0);
    EXPECT_EQ(reply.header[2], sim::kErrorCommunication);
}

TEST_F(SimLine, InjectsFaultsIntoTheNumberedRequestOnly) {
    SimProcess sim(Args({"--fault", "silence@2", "--fault", "refuse-order@3"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header[1], 1);
    line.Write(EncodeRequest(sim::kIdentify, 0, {}));
    EXPECT_TRUE(line.Read(1, 0.3).empty());
    // This is request 3: the silenced one before it was counted too. The fourth is answered
    // normally, so neither fault lasts beyond its number.
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header[2], sim::kErrorInvalidOrder);
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header[1], 1);
}

TEST_F(SimLine, HangupRemovesTheDevice) {
    SimProcess sim(Args({"--fault", "hangup@2"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header.size(), 8U);
    line.Write(EncodeRequest(sim::kIdentify, 0, {}));
    EXPECT_TRUE(line.HangsUpWithin(kReplyWait));
    // Waiting for the exit comes before the look at the link, which the simulator may remove only
    // while it is ending.
    EXPECT_TRUE(sim.ExitsWithin(kReplyWait));
    EXPECT_FALSE(std::filesystem::is_symlink(Com(1)));
}

TEST_F(SimLine, PacesItsBytesAtTheToolsBitRate) {
    SimProcess sim(Args({"--pace"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    // The rate is set before the request goes out, since the pacing follows the rate the client
    // has set. A pseudo-terminal itself moves bytes without regard to it.
    line.Configure(B9600, false);
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = Exchange(line, sim::kPageRead, 0x1000, kWordCount);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // 520 * 10 / 9600 is 0.542 s; the bound of 0.45 s leaves some slack but still rules out an
    // unpaced reply.
    EXPECT_EQ(reply.data.size(), 512U);
    // 520 bytes of 10 bits at 9600 bit/s take 0.54 s on a real line.
    EXPECT_GT(took.count(), 0.45);
}

TEST_F(SimLine, IgnoresAToolAtAnotherBitRate) {
    SimProcess sim(Args({"--pace", "--baud", "19200"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    line.Configure(B9600, false);
    line.Write(EncodeRequest(sim::kIdentify, 0, {}));
    EXPECT_TRUE(line.Read(1, 0.3).empty());
    line.Configure(B19200, false);
    // The full header shows that the bytes sent at the wrong rate don't spoil the next request.
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header.size(), 8U);
}

std::string Text(std::string_view text) { return std::string(text); }
Bytes Of(std::string_view text) { return {text.begin(), text.end()}; }

// Restarts the control unit and switches the line to the download configuration, after
// which the boot loader prompts.
void EnterBootLoader(RawLine& line) {
    // The reply is read in full before the line changes over, because the restart is still
    // answered at the old settings.
    EXPECT_EQ(Exchange(line, sim::kRestart, 0x00BB).header[1], 1);
    line.Configure(B115200, true);
    EXPECT_NE(line.ReadUntil(Text(sim::kBootPrompt), kReplyWait).find(Text(sim::kBootPrompt)),
              std::string::npos);
}

TEST_F(SimLine, RunsTheBootLoaderDialogueAfterARestart) {
    SimProcess sim(Args({}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EnterBootLoader(line);

    // The first two records arrive back to back, as the tool does not wait after the first.
    line.Write(Of("S00600004844521B"));
    line.Write(Of("S1060000010203F3"));
    // ReadUntil hands back what came before the match as well, so finding S0 OK in it shows that
    // both records were answered.
    EXPECT_NE(line.ReadUntil("S1 OK", kReplyWait).find("S0 OK"), std::string::npos);
    // The sum 06+00+00+01+02+03 is 0x0C, whose complement is F3. Ending in F2, the record is
    // complete but wrong.
    line.Write(Of("S1060000010203F2"));
    EXPECT_NE(line.ReadUntil("Checksum Error", kReplyWait).find("Checksum Error"),
              std::string::npos);
    line.Write(Of("S9031000EC"));
    // The address comes from the S9 record, whose digits after the count 03 are 1000.
    EXPECT_NE(line.ReadUntil("0x1000", kReplyWait).find("Application started from address 0x1000"),
              std::string::npos);

    // Once the application runs, the line must go back to 9600 before the control unit is
    // addressed again.
    line.Configure(B9600, false);
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header[1], 1);
}

TEST_F(SimLine, BootLoaderFaultsRefuseARecordAndStallTheLine) {
    // The numbers count records, the S0 header being the first. The second is still answered, and
    // the line stops after it.
    SimProcess sim(Args({"--fault", "record-error@1", "--fault", "xoff@2"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EnterBootLoader(line);

    line.Write(Of("S00600004844521B"));
    EXPECT_NE(line.ReadUntil("Error", kReplyWait).find("Record Error"), std::string::npos);
    line.Write(Of("S1060000010203F3"));
    EXPECT_NE(line.ReadUntil("S1 OK", kReplyWait).find("S1 OK"), std::string::npos);
    line.Read(1, 0.1);  // the XOFF itself is taken by the line discipline
    const Bytes next = Of("S9031000EC");
    // With output stopped the write takes nothing and gives -1.
    EXPECT_EQ(line.TryWrite(next), -1) << "the line was not stopped";
}

TEST_F(SimLine, StartsTheApplicationAgainWithoutADownload) {
    SimProcess sim(Args({"--boot-wait", "300"}));
    ASSERT_TRUE(sim.Ready());
    RawLine line(Com(1));
    EXPECT_EQ(Exchange(line, sim::kRestart, 0x00BB).header[1], 1);
    line.Write(EncodeRequest(sim::kIdentify, 0, {}));
    EXPECT_TRUE(line.Read(1, 0.1).empty()) << "answered while restarting";
    // Together with the read before, this waits 0.6 s, well past the 300 ms of the boot wait.
    // Silence here means that the request sent during the restart was dropped, not answered late;
    // only a new one gets a reply.
    EXPECT_TRUE(line.Read(1, 0.5).empty());
    EXPECT_EQ(Exchange(line, sim::kIdentify, 0).header[1], 1);
}

}  // namespace
}  // namespace vantrel::testing
