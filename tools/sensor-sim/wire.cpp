/*
 * Encodes frames and cuts an incoming byte stream back into requests. Feed only appends to the
 * buffer; Next does the parsing and removes what it has consumed, so a caller repeats Next until
 * it returns nothing. Header and data carry separate CRCs, which lets a frame with damaged data
 * still be delimited by its intact header.
 */
#include "wire.h"

#include "crc8.h"

namespace vantrel::sim {

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Low byte first: 0x34, 0x12 reads as 0x1234. The caller must ensure that offset + 1 lies
    // inside the span.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void SealHeader(Header& header) {
    // Covers the seven bytes before it, so it must run again after any of them changes.
    header[7] = Crc8(std::span<const std::uint8_t>(header).first(7));
}

Header EncodeHeader(std::uint8_t first, std::uint16_t second, std::uint16_t length,
                    std::uint8_t dataCrc, std::uint8_t startByte) {
    Header header{startByte,
                  first,
                  static_cast<std::uint8_t>(second & 0xFFU),
                  static_cast<std::uint8_t>(second >> 8),
                  static_cast<std::uint8_t>(length & 0xFFU),
                  static_cast<std::uint8_t>(length >> 8),
                  dataCrc,
                  0};
    SealHeader(header);
    return header;
}

std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint16_t parameter,
                                        std::span<const std::uint8_t> data) {
    Header header =
        EncodeHeader(command, parameter, static_cast<std::uint16_t>(data.size()), Crc8(data));
    std::vector<std::uint8_t> frame(header.begin(), header.end());
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

void RequestReader::Feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool RequestReader::HeaderAtFront() const {
    // Running the CRC over all eight bytes, stored CRC included, is expected to give zero for an
    // intact header. Needs a full header in the buffer, which Next checks first.
    return buffer_[0] == kStartByte &&
           Crc8(std::span<const std::uint8_t>(buffer_).first(kHeaderBytes)) == 0;
}

std::optional<Request> RequestReader::Next() {
    while (buffer_.size() >= kHeaderBytes && !HeaderAtFront()) {
        buffer_.erase(buffer_.begin());
        ++skipped_;
    }
    if (buffer_.size() < kHeaderBytes) return std::nullopt;

    Request request;
    request.command = buffer_[1];
    request.parameter = ReadLe16(buffer_, 2);
    request.declaredLength = ReadLe16(buffer_, 4);
    if (request.declaredLength > kMaxFrameData) {
        // Only the header is taken: whatever follows is resynchronised over.
        request.status = RequestStatus::kTooLong;
        buffer_.erase(buffer_.begin(), buffer_.begin() + kHeaderBytes);
        return request;
    }
    const std::size_t total = kHeaderBytes + request.declaredLength;
    // The header stays buffered, so a later call parses it again once more bytes arrive. A
    // declared length of 4 needs 12 bytes in total.
    if (buffer_.size() < total) return std::nullopt;

    const auto dataBegin = buffer_.begin() + kHeaderBytes;
    const auto dataEnd = buffer_.begin() + static_cast<std::ptrdiff_t>(total);
    request.data.assign(dataBegin, dataEnd);
    // A frame with bad data is still returned and consumed whole, with its status marking the
    // mismatch. The comparison must precede the erase, which removes the stored CRC.
    if (Crc8(request.data) != buffer_[6]) request.status = RequestStatus::kBadDataCrc;
    buffer_.erase(buffer_.begin(), dataEnd);
    return request;
}

}  // namespace vantrel::sim
