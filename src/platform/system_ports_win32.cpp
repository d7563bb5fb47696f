/*
 * Lists the serial ports Windows has announced and tests whether one can be opened. The list comes
 * from the registry alone, so no port is opened to build it; the probe opens the device for a
 * moment and turns the outcome, or the system error, into a PortUse. Neither keeps a handle once
 * it returns.
 */
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/system_ports.h"
#include "platform/wide_text.h"

namespace vantrel {
namespace {

// The COM ports the drivers have announced: each value of this key names one ("COM3").
constexpr wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr DWORD kLongestName = 256;

PortUse UseOfSystemError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
            return PortUse::kNoSuchDevice;
        case ERROR_ACCESS_DENIED:  // the drivers give a port to one program at a time
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return PortUse::kInUse;
        case ERROR_NOT_SUPPORTED:
            return PortUse::kNotASerialPort;
        default:
            return PortUse::kOtherError;
    }
}

}  // namespace

std::vector<FoundPort> FindSystemSerialPorts() {
    std::vector<FoundPort> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[kLongestName];
        wchar_t data[kLongestName];
        // RegEnumValueW overwrites both sizes with what it stored, so they are set again on each
        // pass. The name is counted in characters, the data in bytes.
        DWORD nameLength = kLongestName;
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(data), &dataBytes) != ERROR_SUCCESS) {
            break;
        }
        if (type != REG_SZ) continue;
        FoundPort port;
        // Registry text may or may not carry its terminator. "COM3" stored with one is 10 bytes, 5
        // units, and is cut at index 4; without one, find gives npos and the whole view stays.
        std::wstring_view text(data, dataBytes / sizeof(wchar_t));
        text = text.substr(0, text.find(L'\0'));
        port.systemPath = Utf8FromWide(text);
        ports.push_back(std::move(port));
    }
    ::RegCloseKey(key);
    // Compared as text, so COM10 comes before COM3.
    std::sort(ports.begin(), ports.end(),
              [](const FoundPort& a, const FoundPort& b) { return a.systemPath < b.systemPath; });
    return ports;
}

PortProbe ProbePort(const std::string& devicePath) {
    const std::wstring path = WideFromUtf8(devicePath);
    if (path.empty()) return {PortUse::kNoSuchDevice, {}};
    // Share mode 0 asks for the device exclusively, and OPEN_EXISTING keeps a mistyped path from
    // creating a file.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read at once, before another system call can replace it.
        const DWORD error = ::GetLastError();
        return {UseOfSystemError(error), SystemErrorText(error)};
    }
    const bool serial = ::GetFileType(handle) == FILE_TYPE_CHAR;
    ::CloseHandle(handle);
    return {serial ? PortUse::kFree : PortUse::kNotASerialPort, {}};
}

}  // namespace vantrel
