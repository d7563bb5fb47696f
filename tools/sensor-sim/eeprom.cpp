/*
 * Holds the EEPROM content in one flat byte vector and, when a file name is set, mirrors it to
 * disk. The constructor fills in a pattern, which Load replaces if the file exists. Store and
 * Erase change memory first and then write the whole vector out through Save, while Assign changes
 * memory alone. PageAt turns an address into the page number that Page and Store take.
 */
#include "eeprom.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantrel::sim {

std::uint16_t FreshWord(unsigned page, unsigned word) {
    return static_cast<std::uint16_t>(page * 256U + word);
}

Eeprom::Eeprom(unsigned pageCount, std::string file)
    : pageCount_(pageCount), file_(std::move(file)), bytes_(pageCount * kPageBytes) {
    for (unsigned page = 0; page < pageCount_; ++page) {
        for (unsigned word = 0; word < kPageBytes / 2; ++word) {
            // Page 3, word 5 is 0x0305 and is stored as 05 03.
            const std::uint16_t value = FreshWord(page, word);
            const std::size_t at = page * kPageBytes + 2U * word;
            bytes_[at] = static_cast<std::uint8_t>(value & 0xFFU);
            bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
}

bool Eeprom::Load(std::string& error) {
    if (file_.empty() || !std::filesystem::exists(file_)) return true;
    std::ifstream in(file_, std::ios::binary);
    std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        error = "cannot read " + file_;
        return false;
    }
    // Checked before the move, so a refused file leaves the fresh content in place.
    if (content.size() != bytes_.size()) {
        error = file_ + " holds " + std::to_string(content.size()) + " bytes, expected " +
                std::to_string(bytes_.size());
        return false;
    }
    bytes_ = std::move(content);
    return true;
}

std::optional<unsigned> Eeprom::PageAt(std::uint16_t address) const {
    // With 64 pages, 0x4300 is page 3, while 0x4310 lies inside a page and gives nothing.
    if (address < Base() || (address - Base()) % kPageStride != 0) return std::nullopt;
    const unsigned page = static_cast<unsigned>(address - Base()) / kPageStride;
    if (page >= pageCount_) return std::nullopt;
    return page;
}

std::span<const std::uint8_t> Eeprom::Page(unsigned page) const {
    return std::span<const std::uint8_t>(bytes_).subspan(page * kPageBytes, kPageBytes);
}

bool Eeprom::Store(unsigned page, std::span<const std::uint8_t> bytes, std::string& error) {
    // Needs a page below PageCount and at most kPageBytes bytes. The new content stays in memory
    // even if Save fails.
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + page * kPageBytes);
    return Save(error);
}

void Eeprom::Erase() {
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xFF});
    std::string ignored;
    Save(ignored);
}

void Eeprom::Assign(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != bytes_.size()) return;
    bytes_.assign(bytes.begin(), bytes.end());
}

bool Eeprom::Save(std::string& error) const {
    if (file_.empty()) return true;
    // Written beside and renamed over, so a reader never sees half a file.
    const std::string temporary = file_ + ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file_.c_str()) != 0) {
        error = "cannot replace " + file_;
        return false;
    }
    return true;
}

}  // namespace vantrel::sim
