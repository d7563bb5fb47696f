#pragma once
// Backup images and texts built independently of the writer, and a recording Progress.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "transfers/eeprom.h"

namespace vantrel::testing {

// Word k of page p in a telling pattern: every word of every page differs, and high and
// low bytes differ, so a swap or a shift shows.
inline std::uint16_t PatternWord(std::size_t page, std::size_t word, std::uint16_t seed = 0) {
    return static_cast<std::uint16_t>((page * 256 + word) * 3 + 0x8001 + seed);
}

inline EepromImageWords PatternImage(std::uint16_t seed = 0) {
    EepromImageWords image{};
    for (std::size_t page = 0; page < kMaxEepromPages; ++page) {
        for (std::size_t word = 0; word < kWordsPerPage; ++word) {
            image[page * kWordsPerPage + word] = PatternWord(page, word, seed);
        }
    }
    return image;
}

// A backup text with the separators, blanks and line ends given.
struct TextForm {
    std::string before = "";   // blanks before every value
    std::string after = "";    // blanks after every value
    std::string lastTab = "";  // after the last value of a line
    std::string lineEnd = "\r\n";
    bool endAfterLast = true;  // whether the last line has its line end
};

inline std::string BackupText(const EepromImageWords& image, std::size_t pages,
                              const TextForm& form = {}) {
    std::string text;
    for (std::size_t word = 0; word < 256; ++word) {
        for (std::size_t page = 0; page < pages; ++page) {
            if (page > 0) text += '\t';
            text += form.before + std::to_string(image[page * kWordsPerPage + word]) + form.after;
        }
        text += form.lastTab;
        if (word < 255 || form.endAfterLast) text += form.lineEnd;
    }
    return text;
}

class RecordingProgress : public Progress {
public:
    void Start(std::string_view step, std::string_view unit, int total) override {
        events.push_back("start " + std::string(step) + " " + std::string(unit) + " " +
                         std::to_string(total));
    }
    void Advance() override { ++advanced; }
    void Finish() override { events.push_back("finish after " + std::to_string(advanced)); }

    std::vector<std::string> events;
    int advanced = 0;
};

class RecordingFileDisplay : public TransferFileDisplay {
public:
    void ShowEepromTransferFile(const std::string& path) override { shown.push_back(path); }
    std::vector<std::string> shown;
};

}  // namespace vantrel::testing
