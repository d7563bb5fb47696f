/*
 * Reads the steady clock, which changes to the system time do not move, as fractional seconds.
 */
#include "platform/clock.h"

#include <chrono>

namespace vantrel {

double SteadyClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace vantrel
