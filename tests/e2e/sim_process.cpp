/*
 * Runs the simulator as a child process and ties its life to an object. The constructor forks,
 * points the child's standard output at a pipe and reads the first line from it; the device path
 * after "ready " is what makes the object ready. Stop and ExitsWithin both reap the child and then
 * reset the process id, so either may follow the other and the destructor can call Stop again.
 */
#include "sim_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vantrel::testing {
namespace {

constexpr int kReadyTimeoutMs = 5000;
const std::string kReadyPrefix = "ready ";

// Reads the first line the child prints, waiting at most kReadyTimeoutMs.
std::string ReadFirstLine(int fd) {
    std::string line;
    // One deadline for the whole line: output that trickles in doesn't extend the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd in{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // A count of 0 means the child closed its output, so a failed start ends the wait early.
        if (count <= 0) break;
        line.append(buffer, static_cast<std::size_t>(count));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

std::string BinDirectory() {
    const char* directory = std::getenv("VANTREL_BIN_DIR");
    return directory != nullptr ? directory : VANTREL_BUILT_BIN_DIR;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-e2e-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the pattern must be writable.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SimProcess::SimProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const std::string program = BinDirectory() + "/sensor-sim";
    std::vector<char*> argv;
    // The pointers borrow from program and arguments, which both outlive the execv call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies must not leave a simulator behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and buffered output inherited from the test process.
        _exit(127);
    }
    // While the parent held this end open, the read would never see the end of the output.
    close(pipeFds[1]);
    const std::string line = pid_ > 0 ? ReadFirstLine(pipeFds[0]) : std::string();
    close(pipeFds[0]);
    if (line.rfind(kReadyPrefix, 0) == 0) slavePath_ = line.substr(kReadyPrefix.size());
}

SimProcess::~SimProcess() { Stop(); }

int SimProcess::Stop() {
    // Also guards the signal: kill with -1 would reach every process the user may signal.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SimProcess::ExitsWithin(double seconds) {
    if (pid_ <= 0) return true;
    // A process descriptor becomes readable when the process ends, which allows a wait with a
    // timeout; waitpid has none.
    const int processFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (processFd < 0) return false;
    pollfd ended{processFd, POLLIN, 0};
    const bool exited = poll(&ended, 1, static_cast<int>(seconds * 1000)) == 1;
    close(processFd);
    // The id is kept here, so Stop can still end the process.
    if (!exited) return false;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return true;
}

}  // namespace vantrel::testing
