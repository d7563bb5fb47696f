/*
 * Sets up a pseudo-terminal pair, publishes its slave under a symbolic link and reports the line
 * settings the tool applies to the slave. Open comes first, since Link points at the path it finds
 * and Line reads the settings through the slave descriptor it holds. Close undoes both and may be
 * repeated.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vantrel::sim {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

constexpr std::array<std::pair<speed_t, long>, 8> kSpeeds{{
    {B1200, 1200},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
}};

long BaudOf(speed_t speed) {
    for (const auto& [code, baud] : kSpeeds) {
        if (code == speed) return baud;
    }
    // A rate missing from the table reads as 0, which callers must not divide by.
    return 0;
}

bool MakeRaw(int fd, std::string& error) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        error = SystemError("tcgetattr");
        return false;
    }
    // Raw mode keeps the terminal from echoing or translating binary frames; 9600 is what Line
    // reports until the tool sets its own rate.
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = SystemError("tcsetattr");
        return false;
    }
    return true;
}

}  // namespace

bool PtyPort::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = SystemError("grantpt/unlockpt");
        return false;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
        error = SystemError("ptsname");
        return false;
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = SystemError("open " + slavePath_);
        return false;
    }
    return MakeRaw(slave_, error);
}

bool PtyPort::Link(const std::string& path, std::string& error) {
    struct stat existing {};
    // lstat looks at the link itself, so a dangling link left by an earlier run is found and
    // replaced too.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error = path + " exists and is not a symbolic link";
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(slavePath_.c_str(), path.c_str()) != 0) {
        error = SystemError("symlink " + path);
        return false;
    }
    link_ = path;
    return true;
}

void PtyPort::Close() {
    if (!link_.empty()) {
        // Only our own link goes: another simulator may have taken the name since.
        std::array<char, 4096> target{};
        // readlink adds no terminator, so the comparison relies on the length it returns.
        const ssize_t length = readlink(link_.c_str(), target.data(), target.size() - 1);
        if (length > 0 &&
            slavePath_ == std::string(target.data(), static_cast<std::size_t>(length))) {
            unlink(link_.c_str());
        }
        link_.clear();
    }
    if (slave_ >= 0) close(std::exchange(slave_, -1));
    if (master_ >= 0) close(std::exchange(master_, -1));
}

LineState PtyPort::Line() const {
    termios settings{};
    // Without an open slave the result is baud 0 and no flow control.
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) return {};
    return {BaudOf(cfgetospeed(&settings)), (settings.c_iflag & IXON) != 0};
}

}  // namespace vantrel::sim
