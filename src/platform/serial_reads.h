#pragma once
// The two reads of a serial port, the same on every system: each back end gives how to take
// what has arrived and how to wait for more until the read's deadline.

#include <cstddef>
#include <cstdint>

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

}  // namespace vantrel
