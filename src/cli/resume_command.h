#pragma once
// What vantrel resume does after its connect before it resumes anything.

#include <optional>

#include "operations/sensor_operations.h"
#include "platform/status_window.h"

namespace vantrel::cli {

// Where the resume ends before it resumes, its result: a sensor that did not answer, with no
// journal to go by; nothing unfinished; or an unfinished update that needs no resume (its
// journal is set aside, and the update may start anew). The texts go to shown. None when
// the resume goes on with connected.unfinished.
std::optional<OperationResult> SettleResume(SensorOperations& operations, StatusWindow& shown,
                                            const OperationResult& connected);

}  // namespace vantrel::cli
