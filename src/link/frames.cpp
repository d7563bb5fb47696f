/*
 * Turns requests into bytes, and reply bytes into headers, words and text. A reply is taken in two
 * stages: DecodeReplyHeader gives the length and CRC that DataFrameIntact then holds the data
 * against. DecodeWords and DecodeIdentification check no CRC themselves, so that test has to come
 * before them.
 */
#include "link/frames.h"

#include <algorithm>

#include "link/frame_crc.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kStartByte = 0x55;
// FrameCrc starts its register at 0xAA, so this is also its result over no bytes.
constexpr std::uint8_t kNoDataCrc = 0xAA;
constexpr int kHeaderBytes = static_cast<int>(kHeaderSize);
constexpr std::size_t kMaxDataWords = kMaxDataLength / 2;

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

int CrcCount(std::size_t count) { return static_cast<int>(count); }

}  // namespace

std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint16_t parameter,
                                        std::span<const std::uint16_t> data) {
    const auto dataLength = static_cast<std::uint16_t>(2 * data.size());
    const std::size_t words = std::min(data.size(), kMaxDataWords);
    std::vector<std::uint8_t> frame(kHeaderSize + 2 * words);
    frame[0] = kStartByte;
    frame[1] = command;
    PutWord(frame, 2, parameter);
    PutWord(frame, 4, dataLength);
    frame[6] = kNoDataCrc;
    for (std::size_t i = 0; i < words; ++i) PutWord(frame, kHeaderSize + 2 * i, data[i]);
    // Byte 6 must be final before the next line, since the header CRC covers bytes 0 to 6.
    if (words > 0) frame[6] = FrameCrc(frame.data(), kHeaderBytes, CrcCount(2 * words));
    frame[7] = FrameCrc(frame.data(), 0, kHeaderBytes - 1);
    return frame;
}

std::optional<ReplyHeaderRecord> DecodeReplyHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kHeaderSize) return std::nullopt;
    const std::uint16_t dataLength = GetWord(bytes, 4);
    // Run over all eight bytes, the CRC gives 0 when the last one is the right CRC of the seven
    // before.
    const bool correct = FrameCrc(bytes.data(), 0, kHeaderBytes) == 0 && bytes[0] == kStartByte &&
                         dataLength <= kMaxDataLength;
    if (!correct) return std::nullopt;
    return ReplyHeaderRecord{bytes[1], GetWord(bytes, 2), dataLength, bytes[6]};
}

bool DataFrameIntact(const ReplyHeaderRecord& header, std::span<const std::uint8_t> data) {
    return data.size() == header.dataLength &&
           FrameCrc(data.data(), 0, CrcCount(data.size())) == header.dataCrc;
}

std::vector<std::uint16_t> DecodeWords(std::span<const std::uint8_t> data) {
    std::vector<std::uint16_t> words(data.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = GetWord(data, 2 * i);
    return words;
}

// The view points into data, so the bytes must outlive it.
std::string_view DecodeIdentification(std::span<const std::uint8_t> data) {
    const auto* text = reinterpret_cast<const char*>(data.data());
    const auto* end = std::find(text, text + data.size(), '\0');
    return {text, static_cast<std::size_t>(end - text)};
}

}  // namespace vantrel
