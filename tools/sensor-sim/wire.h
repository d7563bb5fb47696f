#pragma once
// Frames as the control unit sees them: requests coming in, replies going out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::sim {

inline constexpr std::uint8_t kStartByte = 0x55;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kMaxFrameData = 1016;

enum class RequestStatus { kOk, kBadDataCrc, kTooLong };

struct Request {
    std::uint8_t command = 0;
    std::uint16_t parameter = 0;
    std::uint16_t declaredLength = 0;
    std::vector<std::uint8_t> data;
    RequestStatus status = RequestStatus::kOk;
};

// Collects bytes from the line and cuts them into requests. Anything that is not the
// start of a header with a valid header CRC is skipped, one byte at a time.
class RequestReader {
public:
    void Feed(std::span<const std::uint8_t> bytes);
    std::optional<Request> Next();
    bool HasPartial() const { return !buffer_.empty(); }
    void DropPartial() { buffer_.clear(); }
    std::size_t SkippedBytes() const { return skipped_; }

private:
    bool HeaderAtFront() const;

    std::vector<std::uint8_t> buffer_;
    std::size_t skipped_ = 0;
};

struct Reply {
    std::uint8_t replyCode = 1;
    std::uint16_t errorCode = 0;
    std::vector<std::uint8_t> data;
};

using Header = std::array<std::uint8_t, kHeaderBytes>;

// Start byte, two bytes, a little-endian length and the data CRC, closed by the header CRC.
Header EncodeHeader(std::uint8_t first, std::uint16_t second, std::uint16_t length,
                    std::uint8_t dataCrc, std::uint8_t startByte = kStartByte);
void SealHeader(Header& header);

// Builds a complete request as the tool ought to send it (used by the self-tests).
std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint16_t parameter,
                                        std::span<const std::uint8_t> data);

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace vantrel::sim
