// Whether a port can be had, asked of real pseudo-terminals: a port this tool holds shows as
// in use to another process, and is free again once let go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/serial_posix.h"
#include "platform/system_ports.h"
#include "support/temporary_directory.h"

namespace vantrel {
namespace {

// The probe's answer as another process gets it.
PortUse ProbeFromAnotherProcess(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) _exit(static_cast<int>(ProbePort(path).use));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<PortUse>(WEXITSTATUS(status)) : PortUse::kOtherError;
}

TEST(PortProbeTest, APortTheToolHoldsIsInUseToAnotherProcessUntilLetGo) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    EXPECT_EQ(ProbeFromAnotherProcess(slave), PortUse::kFree);
    PosixSerialPorts ports;
    auto opened = ports.Open(slave, LineSettings{115200});
    ASSERT_TRUE(opened) << opened.Code();
    auto held = std::move(*opened);
    EXPECT_EQ(ProbeFromAnotherProcess(slave), PortUse::kInUse);
    EXPECT_EQ(ProbePort(slave).use, PortUse::kInUse);
    held.reset();
    EXPECT_EQ(ProbeFromAnotherProcess(slave), PortUse::kFree);
    close(master);
}

TEST(PortProbeTest, WhatIsNoPortIsNamed) {
    const std::string directory = testing::MakeTemporaryDirectory("vantrel-probe-");
    const std::string file = directory + "/notes.txt";
    std::ofstream(file) << "not a port";
    EXPECT_EQ(ProbePort(directory + "/ttyUSB9").use, PortUse::kNoSuchDevice);
    EXPECT_EQ(ProbePort(file).use, PortUse::kNotASerialPort);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vantrel
