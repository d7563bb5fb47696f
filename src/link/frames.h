#pragma once
// The control unit's frames as bytes, and back. A request is an 8-byte header (start byte,
// command, parameter, data length, data CRC, header CRC) and the data words, little-endian;
// a reply is such a header and, when its length is not 0, a data frame of that length.
// Pure functions: the link does the port I/O, the waits and the status texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel {

struct ReplyHeaderRecord {
    std::uint8_t replyCode = 0;
    std::uint16_t errorCode = 0;
    std::uint16_t dataLength = 0;
    std::uint8_t dataCrc = 0;
};

enum Command : std::uint8_t {
    CMD_IDENTIFY = 0x07,
    CMD_EEPROM_PAGE_PREPARE = 0xB4,
    CMD_EEPROM_PAGE_WRITE = 0xB6,
    CMD_EEPROM_PAGE_READ = 0xB8,
    CMD_RESTART = 0xBB,
};

// The parameter a restart request carries.
inline constexpr std::uint16_t kRestartParameter = 0x00BB;

inline constexpr std::size_t kFrameBufferSize = 1024;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxDataLength = kFrameBufferSize - kHeaderSize;

// The request's bytes. Its length field counts every word given, but no more words go out
// than a frame holds, so the bytes never pass kFrameBufferSize.
std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint16_t parameter,
                                        std::span<const std::uint16_t> data = {});

// The reply header in the kHeaderSize bytes given; none for one whose CRC or start byte is
// wrong, or whose data length is beyond the frame (a corrupted or foreign frame).
std::optional<ReplyHeaderRecord> DecodeReplyHeader(std::span<const std::uint8_t> bytes);

// A header that refuses the request: reply code 0. Which error codes end the exchange is
// the link's to say.
constexpr bool IsRefusal(const ReplyHeaderRecord& header) { return header.replyCode == 0; }

// Whether the data frame has the length and the CRC its header announced.
bool DataFrameIntact(const ReplyHeaderRecord& header, std::span<const std::uint8_t> data);

// The little-endian words of a data frame; an odd last byte is no word.
std::vector<std::uint16_t> DecodeWords(std::span<const std::uint8_t> data);

// The identification in a data frame: its text up to the first zero byte, or all of it when
// a reply fills the data area and leaves no zero.
std::string_view DecodeIdentification(std::span<const std::uint8_t> data);

}  // namespace vantrel
