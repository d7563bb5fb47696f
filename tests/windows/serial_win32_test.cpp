// What the Win32 back end makes of the system's answers: line errors as LineStatus bits,
// and the system's error codes as the error-text table's codes.

#include "platform/serial_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace vantrel {
namespace {

TEST(Win32SerialTest, LineErrorsAreCountedAsLineStatusBits) {
    const struct {
        const char* name;
        unsigned long errors;
        int bits;
    } cases[] = {
        {"none", 0, 0},
        {"framing", CE_FRAME, kComStatusFramingError},
        {"parity", CE_RXPARITY, kComStatusParityError},
        {"UART overrun", CE_OVERRUN, kComStatusOverrun},
        {"input buffer overrun", CE_RXOVER, kComStatusOverrun},
        {"break", CE_BREAK, kComStatusBreak},
        {"several at once", CE_FRAME | CE_BREAK | CE_OVERRUN,
         kComStatusFramingError | kComStatusBreak | kComStatusOverrun},
        {"output buffer full is no line error", CE_TXFULL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComStatusFromCommErrors(c.errors), c.bits);
    }
}

TEST(Win32SerialTest, SystemErrorsReadAsTheTablesCodes) {
    EXPECT_EQ(Rs232ErrorFromSystemError(ERROR_FILE_NOT_FOUND), kNoSerialPortFound);
    EXPECT_EQ(Rs232ErrorFromSystemError(ERROR_ACCESS_DENIED), kCannotOpenPort);
    EXPECT_EQ(Rs232ErrorFromSystemError(ERROR_SHARING_VIOLATION), kCannotOpenPort);
    EXPECT_EQ(Rs232ErrorFromSystemError(ERROR_INVALID_PARAMETER), kRs232Error);
    EXPECT_EQ(Rs232ErrorFromSystemError(ERROR_DISK_FULL), kUnknownSystemError);
}

// A COM number that no device answers to: the open says so, and the port is not held.
TEST(Win32SerialTest, AMissingPortIsNotFound) {
    Win32SerialPorts ports;
    EXPECT_EQ(ports.Open("\\\\.\\COM251", LineSettings{}).Code(), kNoSerialPortFound);
    EXPECT_EQ(ports.Open("", LineSettings{}).Code(), kInvalidPortNumber);
}

}  // namespace
}  // namespace vantrel
