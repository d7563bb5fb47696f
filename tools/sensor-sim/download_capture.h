#pragma once
// What the boot loader received, kept for tests: every byte as it came (--boot-input) and
// the image that the good data records build (--image, written at the termination record).

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>

#include "boot_loader.h"

namespace vantrel::sim {

class DownloadCapture {
public:
    DownloadCapture(std::string inputPath, std::string imagePath)
        : inputPath_(std::move(inputPath)), imagePath_(std::move(imagePath)) {}
    ~DownloadCapture() { CloseInput(); }
    DownloadCapture(const DownloadCapture&) = delete;
    DownloadCapture& operator=(const DownloadCapture&) = delete;

    // A new download: both files start empty.
    void Begin();
    void Received(std::span<const std::uint8_t> bytes);
    void Accepted(const ParsedRecord& record);
    // Writes the image: from its lowest to its highest address, gaps as 0xFF.
    void WriteImage();

private:
    void CloseInput();

    std::string inputPath_;
    std::string imagePath_;
    std::FILE* input_ = nullptr;
    std::map<std::uint32_t, std::uint8_t> image_;
};

}  // namespace vantrel::sim
