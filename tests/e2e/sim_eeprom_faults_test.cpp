// The simulator's faults for the EEPROM transfers, and its pacing of what the tool sends.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "control_unit.h"
#include "crc8.h"
#include "faults.h"
#include "raw_line.h"
#include "sim_process.h"
#include "wire.h"

namespace vantrel::sim {
namespace {

using std::chrono::milliseconds;

TEST(SimEepromFaults, HalfDataIsAnnouncedAndCheckedAsSuch) {
    std::string error;
    const std::vector<Fault> active{*ParseFault("half-data", error)};
    const auto segments =
        ShapeReply(Reply{1, 0, std::vector<std::uint8_t>(512, 0x5A)}, active, milliseconds(0));
    ASSERT_EQ(segments.size(), 1U);
    const auto& bytes = segments[0].bytes;
    ASSERT_EQ(bytes.size(), 8U + 256U);
    EXPECT_EQ(ReadLe16(bytes, 4), 256);
    EXPECT_EQ(Crc8(std::span(bytes).first(8)), 0);
    EXPECT_EQ(Crc8(std::span(bytes).subspan(8)), bytes[6]);
}

TEST(SimEepromFaults, APlusAppliesFromTheNumberedRequestOn) {
    std::string error;
    const FaultPlan plan({*ParseFault("silence@3+", error)});
    EXPECT_TRUE(plan.ForFrame(2).empty());
    EXPECT_EQ(plan.ForFrame(3).size(), 1U);
    EXPECT_EQ(plan.ForFrame(40).size(), 1U);
    for (const char* bad : {"silence@+", "silence@0+", "silence@3++"}) {
        EXPECT_FALSE(ParseFault(bad, error)) << bad;
    }
}

}  // namespace
}  // namespace vantrel::sim

namespace vantrel::testing {
namespace {

// A page write of 520 bytes takes 0.54 s to cross a 9600 bit/s line: the sensor answers
// only after that, although the pseudo-terminal hands the bytes over at once.
TEST(SimEepromPacing, TakesARequestOnlyOnceItCouldHaveArrived) {
    ScratchDirectory scratch;
    SimProcess sim({"--link", scratch.File("COM1"), "--pace"});
    ASSERT_TRUE(sim.Ready());
    RawLine line(scratch.File("COM1"));
    line.Configure(B9600, false);
    line.Write(sim::EncodeRequest(sim::kPagePrepare, 0x1000, {}));
    ASSERT_EQ(line.Read(8, 2.0).size(), 8U);

    const std::vector<std::uint8_t> page(512, 0x11);
    const auto start = std::chrono::steady_clock::now();
    line.Write(sim::EncodeRequest(sim::kPageWrite, 0x1000, page));
    const auto header = line.Read(8, 2.0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(header.size(), 8U);
    EXPECT_EQ(header[1], 1);
    // 520 bytes in and 8 bytes out, 10 bits each at 9600 bit/s.
    EXPECT_GT(took.count(), 528 * 10 / 9600.0 - 0.005);
}

}  // namespace
}  // namespace vantrel::testing
