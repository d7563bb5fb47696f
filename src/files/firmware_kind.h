#pragma once
// What a firmware file looks like from its first bytes, so that a file of another kind is
// refused by name before anything is sent, instead of as a damaged S-record file.

#include <string>
#include <string_view>

namespace vantrel {

enum class FirmwareKind {
    kSrecord,
    kIntelHex,
    kBinary,
    kText,
    kEmpty,
    kUnread,  // the file could not be read: the S-record check says why
};

// The kind of a file that begins with these bytes.
FirmwareKind FirmwareKindOf(std::string_view start);
// The kind of the file at path, from its first bytes.
FirmwareKind FirmwareKindOfFile(const std::string& path);

// "an Intel HEX file", "a binary file", ...; empty for an S-record file and an unread one.
std::string_view FirmwareKindWords(FirmwareKind kind);

}  // namespace vantrel
