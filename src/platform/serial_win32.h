#pragma once
// The RS-232 operations on the Win32 communications API. The port is opened by its device
// path (\\.\COM<n>), which Windows grants to one program at a time: a port in use gives
// kCannotOpenPort. Line settings go into a DCB: binary, no parity check of our own, XON/XOFF
// and CTS off until asked for. COMMTIMEOUTS make every read return at once with what is
// there; the layer's own time-outs bound the waits.
//
// Output goes through a queue of our own, bounded by the output queue size given at open,
// and pushed to the driver by one overlapped write at a time whenever the layer is called.
// GetOutQLen is that queue plus what the driver still holds, so an XOFF that stalls the
// line shows as an output queue that does not drain, as on POSIX.
//
// ClearCommError gives the input length and the line errors; GetComStat reports the errors
// seen since the last GetComStat. Waits for input look at the input length every
// millisecond (see AwaitInput). A device that vanishes (an adapter pulled) stays "gone"
// until the port is opened again, with the same results as on POSIX.

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace vantrel {

class Win32SerialPorts final : public SerialPorts {
public:
    std::unique_ptr<SerialPort> OpenComConfig(const std::string& devicePath,
                                              const LineSettings& line, int& error) override;
    void WaitWithoutPort(double maxSeconds) override;
};

// The GetComStat bits for ClearCommError's CE_ flags: the UART's and the input buffer's
// overruns both count as an overrun.
int ComStatusFromCommErrors(unsigned long errors);

// The RS-232 error code for a GetLastError() value; unknown values give
// kUnknownSystemError.
int Rs232ErrorFromSystemError(unsigned long error);

}  // namespace vantrel
