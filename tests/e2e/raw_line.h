#pragma once
// A bare termios client for the simulator's pseudo-terminal, independent of the tool's
// serial layer, so that the simulator can be checked on its own.

#include <termios.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel::testing {

class RawLine {
public:
    explicit RawLine(const std::string& path);
    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Configure(speed_t speed, bool xonXoff);
    void Write(std::span<const std::uint8_t> bytes);
    // One non-blocking write: the count taken, or -1 (errno says why).
    long TryWrite(std::span<const std::uint8_t> bytes);
    // Reads until count bytes have come or the time is up.
    std::vector<std::uint8_t> Read(std::size_t count, double seconds);
    // Reads until the text holds marker or the time is up.
    std::string ReadUntil(const std::string& marker, double seconds);
    // True when the far end has vanished (hang-up or I/O error) within the time.
    bool HangsUpWithin(double seconds);

private:
    int fd_ = -1;
};

}  // namespace vantrel::testing
