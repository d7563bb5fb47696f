// Feeds arbitrary bytes as the sensor's reply to an identify request and to a page read,
// through the whole receive path: waits, header check, data frame, identification text.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/link.h"
#include "support/fakes.h"
#include "support/scripted_port.h"

namespace {

using vantrel::Link;
using vantrel::testing::Bytes;

constexpr int kPort = 1;

// The first byte splits the reply in two pieces, the second delays the second piece, so that
// pieces, late data and time-outs are all reached.
void ScheduleReply(vantrel::testing::ScriptedPort& port, const std::uint8_t* data,
                   std::size_t size) {
    if (size < 2) {
        port.QueueReply(Bytes(data, data + size));
        return;
    }
    const std::size_t split = std::min<std::size_t>(data[0], size - 2);
    const double delay = data[1] / 50.0;
    const Bytes first(data + 2, data + 2 + split);
    const Bytes second(data + 2 + split, data + size);
    port.QueueReply({{0.0, first}, {delay, second}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::testing::ManualClock clock;
    vantrel::testing::ScriptedPort port(clock);
    vantrel::testing::RecordingStatusWindow status;
    vantrel::testing::CountingEventPump events;
    Link link(port, clock, status, events);
    link.Select(vantrel::testing::TestComPort(kPort), 4);
    link.OpenPort();

    ScheduleReply(port, data, size);
    link.Identify();

    ScheduleReply(port, data, size);
    std::array<std::uint16_t, 256> words{};
    link.ReadPage(0x1000, words);
    return 0;
}
