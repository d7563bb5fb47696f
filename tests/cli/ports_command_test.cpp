// vantrel ports over scratch ports and links with a fake probe, and the words a failed
// open adds.

#include "cli/ports_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// Lists serial ports from made-up adapters and from COM links in a scratch directory, and checks
// the text, the JSON and the links that result. A fake probe stands in for opening a port: it
// notes each path it is asked about and reports COM5 as held. ListPorts gives one result that both
// output forms are made from, so their entries come in the same order. The last test needs no
// directory, as it only turns probe results into words.
class PortsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        fs::create_directories(program);
        fs::create_directories(root + "/dev");
        // Plain empty files are enough as devices, since the probe answers without opening them.
        for (const char* name : {"ttyUSB0", "ttyACM0"}) std::ofstream(Dev(name)) << "";
    }
    void TearDown() override { fs::remove_all(root); }
    std::string Dev(const std::string& name) const { return root + "/dev/" + name; }

    // The port at COM5's link is held by another program; every other port is free.
    PortProbe Probe(const std::string& path) {
        // Noted in the order of the calls, so a test can check which ports were asked and also
        // which were left alone.
        probed.push_back(path);
        return {path == program + "/COM5" ? PortUse::kInUse : PortUse::kFree, {}};
    }

    // Must come before the program directory, whose path is built from it.
    std::string root = testing::MakeTemporaryDirectory("vantrel-ports-");
    std::string program = root + "/program";
    std::vector<std::string> probed;
};

TEST_F(PortsCommandTest, ListsWhatTheSelectorListsWithEachPortsState) {
    // The link's target is never created, so COM2 stays taken and is listed as not connected.
    fs::create_symlink(Dev("gone"), program + "/COM2");  // an adapter unplugged
    const std::vector<FoundPort> found{
        {Dev("ttyUSB0"), "", "FT232R USB UART", "A10K1ABC", 0},
        {Dev("ttyACM0"), "", "", "", 0},
    };
    // Numbers do not follow the order of the adapters found: ttyUSB0 comes first there, yet
    // ttyACM0 gets COM5 and ttyUSB0 gets COM6.
    const auto listed = ListPorts(PortablePlaces(program), found,
                                  [this](const std::string& path) { return Probe(path); });

    // An adapter without a description has no column of its own: COM5 goes straight from device to
    // state.
    EXPECT_EQ(PortsListing(listed), "COM2  " + Dev("gone") + "  not connected\n" + "COM5  " +
                                        Dev("ttyACM0") + "  in use by another program\n" +
                                        "COM6  " + Dev("ttyUSB0") +
                                        "  FT232R USB UART (A10K1ABC)  free\n");
    // Only ports that may be opened are asked, each through the path --port opens.
    EXPECT_EQ(probed, (std::vector<std::string>{program + "/COM5", program + "/COM6"}));
    // The new adapters' numbers are recorded, as the selector records them.
    EXPECT_EQ(fs::read_symlink(program + "/COM6"), Dev("ttyUSB0"));

    const auto json = nlohmann::json::parse(JsonPorts(listed));
    ASSERT_EQ(json["ports"].size(), 3u);
    // Index 1 is COM5, after the unplugged COM2. Its device is the link's target, while the path
    // to open is the link itself, and an empty description becomes null.
    const auto& held = json["ports"][1];
    EXPECT_EQ(held["com"], 5);
    EXPECT_EQ(held["device"], Dev("ttyACM0"));
    EXPECT_EQ(held["opens"], program + "/COM5");
    EXPECT_TRUE(held["adapter"].is_null());
    EXPECT_EQ(held["inUse"], true);
    EXPECT_EQ(json["ports"][2]["serialNumber"], "A10K1ABC");
    EXPECT_EQ(json["ports"][2]["inUse"], false);
    EXPECT_EQ(json["ports"][0]["state"], "not connected");
}

TEST_F(PortsCommandTest, NoPortSaysSo) {
    // The device files still exist here; with no adapter passed in and no link made, they are not
    // listed.
    const auto listed = ListPorts(PortablePlaces(program), {},
                                  [this](const std::string& path) { return Probe(path); });
    EXPECT_EQ(PortsListing(listed), "No serial port found.\n");
    EXPECT_EQ(nlohmann::json::parse(JsonPorts(listed))["ports"].size(), 0u);
}

TEST(OpenFailureWordsTest, SayWhyInWords) {
    const struct {
        PortProbe probe;
        std::string words;
    } cases[] = {
        {{PortUse::kInUse, {}}, "in use by another program"},
        {{PortUse::kNoSuchDevice, {}}, "no such device; `vantrel ports` lists the ports"},
        {{PortUse::kNoPermission, {}}, "no permission: join the dialout group"},
        {{PortUse::kNotASerialPort, {}}, "not a serial port"},
        {{PortUse::kOtherError, "Input/output error"}, "Input/output error"},
        {{PortUse::kFree, {}}, ""},  // let go meanwhile: nothing to add
    };
    for (const auto& c : cases) {
        // The probe ignores the path and returns the case's result, so no real port is touched.
        // Only the other-error case carries a text of its own, which is passed on unchanged.
        EXPECT_EQ(OpenFailureWords("/dev/ttyUSB0", [&c](const std::string&) { return c.probe; }),
                  c.words);
    }
}

}  // namespace
}  // namespace vantrel::cli
