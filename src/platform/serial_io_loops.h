#pragma once
// The reads and the write of a serial port, the same on every system: each back end gives
// how to take what has arrived or push what is queued, and how to wait until the call's
// deadline.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

// Reads up to wanted bytes: takeAvailable(into, most) gives how many it took,
// awaitInput() false once the deadline passed without input. The count read.
template <class TakeAvailable, class AwaitInput>
int ReadUpTo(std::uint8_t* buffer, std::size_t wanted, TakeAvailable takeAvailable,
             AwaitInput awaitInput) {
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t n = takeAvailable(buffer + got, wanted - got);
        got += n;
        if (n == 0 && !awaitInput()) break;
    }
    return static_cast<int>(got);
}

// Reads up to wanted bytes or to the termination byte, which is consumed but not stored.
// One byte at a time: what follows the termination byte stays queued.
template <class TakeAvailable, class AwaitInput>
int ReadToTerminator(std::uint8_t* buffer, std::size_t wanted, int terminationByte,
                     TakeAvailable takeAvailable, AwaitInput awaitInput) {
    std::size_t consumed = 0;
    std::size_t stored = 0;
    while (consumed < wanted) {
        std::uint8_t byte = 0;
        if (takeAvailable(&byte, 1) == 0) {
            if (!awaitInput()) break;
            continue;
        }
        ++consumed;
        if (static_cast<int>(byte) == terminationByte) break;
        buffer[stored++] = byte;
    }
    return static_cast<int>(stored);
}

// Queues up to wanted bytes in output: room() pushes what it can to the system and gives how
// many bytes the queue takes now, awaitSpace() false once the deadline passed without room.
// The count queued.
template <class Room, class AwaitSpace>
std::size_t QueueUpTo(const std::uint8_t* bytes, std::size_t wanted,
                      std::vector<std::uint8_t>& output, Room room, AwaitSpace awaitSpace) {
    std::size_t taken = 0;
    for (;;) {
        const std::size_t now = std::min(wanted - taken, room());
        output.insert(output.end(), bytes + taken, bytes + taken + now);
        taken += now;
        if (taken == wanted || !awaitSpace()) return taken;
    }
}

}  // namespace vantrel
