#pragma once
// How the COM selector names a port. Plain text, no Qt: the label's rule is tested on every
// system the window is built for.

#include <string>

#include "operations/com_port_plan.h"

namespace vantrel {

// The entry as the selector lists it: the COM number, then the adapter's name (or, for a
// built-in port or one without a name, the device), then each reason it cannot be opened in
// brackets: "COM5  FTDI FT232R USB UART (A10K1ABC)  (no permission: join the dialout group)".
// An adapter that got no number shows without one.
std::string ComLabel(const ComEntry& entry);

}  // namespace vantrel
