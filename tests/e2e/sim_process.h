#pragma once
// Starts build/bin/sensor-sim as a child process and waits for its "ready" line; stops it
// again on destruction. Plus a scratch directory that plays the program's directory.

#include <string>
#include <vector>

namespace vantrel::testing {

// A fresh directory under /tmp, removed with its content on destruction.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class SimProcess {
public:
    // Starts the simulator with the arguments and waits for its "ready" line.
    explicit SimProcess(const std::vector<std::string>& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ready() const { return !slavePath_.empty(); }
    int Pid() const { return pid_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Sends SIGTERM and reaps the process; gives its exit status (-1 when not normal).
    int Stop();
    // Waits up to the given time for the process to end by itself.
    bool ExitsWithin(double seconds);

private:
    int pid_ = -1;
    std::string slavePath_;
};

// The directory of the built executables: VANTREL_BIN_DIR when set, else the build's own.
std::string BinDirectory();

// The lines of a simulator log.
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace vantrel::testing
