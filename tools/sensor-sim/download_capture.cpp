/*
 * Keeps one download in two forms: raw bytes go straight to a file, and data records fill a map
 * from address to byte. Begin resets both and opens the raw file, so it has to come first.
 * WriteImage turns the map into one flat file.
 */
#include "download_capture.h"

#include <vector>

namespace vantrel::sim {

void DownloadCapture::CloseInput() {
    if (input_ != nullptr) std::fclose(input_);
    input_ = nullptr;
}

void DownloadCapture::Begin() {
    image_.clear();
    CloseInput();
    if (!inputPath_.empty()) input_ = std::fopen(inputPath_.c_str(), "wb");
    // Removed here so that a download that never gets to WriteImage leaves no older image behind.
    if (!imagePath_.empty()) std::remove(imagePath_.c_str());
}

void DownloadCapture::Received(std::span<const std::uint8_t> bytes) {
    if (input_ == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), input_);
    std::fflush(input_);
}

void DownloadCapture::Accepted(const ParsedRecord& record) {
    if (!IsDataRecord(record)) return;
    std::uint32_t address = record.address;
    // Where two records overlap, the later one wins.
    for (std::uint8_t byte : record.data) image_[address++] = byte;
}

void DownloadCapture::WriteImage() {
    if (imagePath_.empty() || image_.empty()) return;
    const std::uint32_t first = image_.begin()->first;
    // Bytes at 0x100 and 0x103 give four bytes, the middle two 0xFF.
    std::vector<std::uint8_t> bytes(image_.rbegin()->first - first + 1, 0xFF);
    for (const auto& [address, byte] : image_) bytes[address - first] = byte;
    // Written under another name and renamed, so a reader never sees half an image.
    const std::string partial = imagePath_ + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return;
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) == 0 && complete) std::rename(partial.c_str(), imagePath_.c_str());
}

}  // namespace vantrel::sim
