#pragma once

namespace vantrel {

// Event codes the callbacks look at; every other event is ignored.
enum EventCode : int {
    EVENT_COMMIT = 1,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_CLOSE = 11,
};

}  // namespace vantrel
