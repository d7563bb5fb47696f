#pragma once
// The control unit's EEPROM: 16 pages at 0x1000 or 64 pages at 0x4000, 256 words each.
// Kept on disk as raw page bytes (page 0 first, each word low byte first).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::sim {

inline constexpr std::size_t kPageBytes = 512;
inline constexpr std::uint16_t kPageStride = 0x100;

class Eeprom {
public:
    // pageCount is 16 or 64; an empty file name keeps the content in memory only.
    Eeprom(unsigned pageCount, std::string file);

    // Loads the file when it exists; a file of the wrong size is an error.
    bool Load(std::string& error);
    std::optional<unsigned> PageAt(std::uint16_t address) const;
    std::span<const std::uint8_t> Page(unsigned page) const;
    bool Store(unsigned page, std::span<const std::uint8_t> bytes, std::string& error);
    // Every byte 0xFF, as new firmware finds it.
    void Erase();
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // Takes content of the right size, as a snapshot of another instance holds it.
    void Assign(std::span<const std::uint8_t> bytes);

    unsigned PageCount() const { return pageCount_; }
    std::uint16_t Base() const { return pageCount_ == 64 ? 0x4000 : 0x1000; }

private:
    bool Save(std::string& error) const;

    unsigned pageCount_;
    std::string file_;
    std::vector<std::uint8_t> bytes_;
};

// Fresh content: word k of page p holds p * 256 + k, so every word of a backup is telling.
std::uint16_t FreshWord(unsigned page, unsigned word);

}  // namespace vantrel::sim
