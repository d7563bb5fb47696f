#pragma once
// The serial devices of the Win32 communications API, under SystemSerialPort. A device is
// opened by its path (\\.\COM<n>), which Windows grants to one program at a time: a port in
// use gives kCannotOpenPort. Line settings go into a DCB: binary, no parity check of our
// own, XON/XOFF and CTS off until asked for. COMMTIMEOUTS make every read return at once
// with what is there; the port's own time-outs bound the waits.
//
// The port's queue goes to the driver by one overlapped write at a time; its bytes count
// as sent once the write has ended. ClearCommError gives the queue lengths and the line
// errors, which are kept until the port asks for them. Waits for input look at the input
// length every millisecond (see Win32Device::Await).

#include <memory>
#include <string>

#include "platform/system_serial_port.h"

namespace vantrel {

class Win32SerialPorts final : public SystemSerialPorts {
protected:
    OpenedDevice OpenDevice(const std::string& devicePath, const LineSettings& line) override;
};

// The LineStatus bits for ClearCommError's CE_ flags: the UART's and the input buffer's
// overruns both count as an overrun.
int ComStatusFromCommErrors(unsigned long errors);

// The RS-232 error code for a GetLastError() value; unknown values give
// kUnknownSystemError.
int Rs232ErrorFromSystemError(unsigned long error);

}  // namespace vantrel
