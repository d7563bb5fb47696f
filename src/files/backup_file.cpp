/*
 * Turns an EEPROM image into backup text and back, and checks beforehand whether the file can be
 * written. In memory the words of a page lie together, while in the text each page is a column, so
 * formatting and parsing swap rows and columns through the same index, page * kWordsPerPage +
 * word. Reading is bounded in size and then parsed strictly into a separate buffer; the image is
 * filled only after the whole text has passed.
 */
#include "files/backup_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/backup_file_texts.h"
#include "files/current_paths.h"
#include "files/text_line_file.h"
#include "files/text_lines.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"

namespace vantrel {
namespace {

namespace texts = backup_file_texts;

constexpr char kTab = '\t';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::uint32_t kMaxWord = 65535;

// An empty reason is replaced, so the brackets after kCannotOpen have something to hold.
std::string SystemReason(const std::string& reason) {
    return reason.empty() ? std::string(texts::kNoReason) : reason;
}

bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The tab-separated fields of a line; one tab after the last value adds no field, and a
// line of nothing but blanks holds none.
std::vector<std::string_view> SplitValues(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find(kTab);
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    // At most one empty field is dropped, and only at the end: "1, tab, 2, tab" gives two fields,
    // but a second closing tab leaves a third, empty one, which counts as a value. An empty field
    // in the middle stays and is refused by ParseWord.
    if (TrimBlanks(fields.back()).empty()) fields.pop_back();
    return fields;
}

// An unsigned decimal from 0 to 65535, blanks around it allowed, nothing else.
std::optional<std::uint16_t> ParseWord(std::string_view field) {
    field = TrimBlanks(field);
    if (field.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow 32 bits however long the field is. "70000" is refused at its fifth
        // digit, while leading zeros do no harm.
        if (value > kMaxWord) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string LineHoldsWrongCount(std::size_t line, std::size_t values, std::size_t pageCount) {
    return std::string(texts::kLine) + std::to_string(line) + std::string(texts::kHolds) +
           std::to_string(values) +
           std::string(values == 1 ? texts::kValueProjectHas : texts::kValuesProjectHas) +
           std::to_string(pageCount) + std::string(texts::kPages);
}

std::string ValueNotANumber(std::size_t line, std::size_t value) {
    return std::string(texts::kLine) + std::to_string(line) + std::string(texts::kCommaValue) +
           std::to_string(value) + std::string(texts::kNotANumber);
}

// Reads a regular file of at most kMaxBackupFileBytes; a FIFO or device is never waited on.
Result ReadBoundedFile(const std::string& path, std::string& contents) {
    std::string reason;
    // Only kFailed leaves the switch, since its message is the one that carries the system's
    // reason.
    switch (ReadRegularFile(path, contents, kMaxBackupFileBytes, &reason)) {
        case FileRead::kRead:
            return {};
        case FileRead::kMissing:
            return Result::Failed(std::string(texts::kFileMissing));
        case FileRead::kNotARegularFile:
            return Result::Failed(std::string(texts::kNotAFile));
        case FileRead::kTooLarge:
            return Result::Failed(std::string(texts::kFileTooLong));
        case FileRead::kFailed:
            break;
    }
    return Result::Failed(std::string(texts::kCannotOpen) + " (" +
                          StatusReason(SystemReason(reason)) + ")");
}

}  // namespace

std::string FormatBackupFile(std::span<const std::uint16_t> image, std::size_t pageCount) {
    // A count beyond what the image holds is cut down to its whole pages, so the index below stays
    // inside the image.
    pageCount = std::min(pageCount, image.size() / kWordsPerPage);
    std::string text;
    // Room for five digits and a tab per value, plus the line end: 16 pages take at most 256 * (16
    // * 6 + 2) = 25088 bytes, so the text does not have to grow.
    text.reserve(kBackupFileLines * (pageCount * 6 + kLineEnd.size()));
    std::array<char, 8> digits{};
    for (std::size_t word = 0; word < kBackupFileLines; ++word) {
        for (std::size_t page = 0; page < pageCount; ++page) {
            if (page > 0) text += kTab;
            // Word 3 of page 2 is read from index 2 * 256 + 3 = 515. A 16-bit value has at most
            // five digits and the buffer holds eight, so the conversion cannot fail and ec is not
            // looked at.
            const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                                 image[page * kWordsPerPage + word]);
            text.append(digits.data(), end);
        }
        text += kLineEnd;
    }
    return text;
}

Result WriteBackupFile(const std::string& path, std::span<const std::uint16_t> image,
                       std::size_t pageCount, BackupWrite mode) {
    if (path.size() > kMaxPathLength) return Result::Failed(std::string(texts::kPathTooLongReason));
    const std::string text = FormatBackupFile(image, pageCount);
    // CreateNewFile is used when the name must still be free; the other mode accepts an earlier
    // file and replaces it.
    if (mode == BackupWrite::kCreateNew) return CreateNewFile(path, text);
    return ReplaceFileContents(path, text);
}

Result BackupFolderWritable(const std::string& path, std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A link that leads nowhere would make the new file refuse its own name.
    if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(fs::status(path, error))) {
        // Here folder is where the link itself lies, because the place it leads to does not exist.
        folder = fs::path(path).parent_path().string();
        return Result::Failed("the name is a link to " + fs::read_symlink(path, error).string() +
                              ", which does not exist");
    }
    // Follows links, and accepts a last part that does not exist yet, as is usual for a new
    // backup. For a link to a file in another folder, it is that other folder that gets checked.
    fs::path target = fs::weakly_canonical(path, error);
    if (error) target = path;
    // May be empty for a bare file name; the check then uses the current folder, while the caller
    // still receives the empty name.
    folder = target.parent_path().string();
    // The file is replaced through a new file beside it, so the folder itself must take
    // one; the file's own permissions do not matter.
    return FolderTakesNewFiles(folder.empty() ? "." : folder);
}

bool ImageLooksErased(std::span<const std::uint16_t> image) {
    // The test for an empty image is needed because all_of is true for no elements, which would
    // report an image without words as erased.
    return !image.empty() && std::all_of(image.begin(), image.end(),
                                         [&image](std::uint16_t word) { return word == image[0]; });
}

// Compares the words as text without parsing them, so it needs no page count and also works on a
// file that ParseBackupFile would refuse. Equal numbers written differently, such as 0 and 00,
// count as different.
bool BackupTextLooksErased(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::string_view first;
    std::size_t at = text.find_first_not_of(kBlanks);
    while (at != std::string_view::npos) {
        // Without a blank after the last word find_first_of gives npos; the minimum turns that
        // into the end of the text.
        const std::size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (first.empty()) first = word;
        if (word != first) return false;
        at = text.find_first_not_of(kBlanks, end);
    }
    // A text of nothing but blanks has no word to compare and does not count as erased.
    return !first.empty();
}

Result ParseBackupFile(std::string_view text, std::size_t pageCount,
                       std::span<std::uint16_t> image) {
    pageCount = std::min(pageCount, image.size() / kWordsPerPage);
    if (text.empty()) return Result::Failed(std::string(texts::kFileEmpty));
    // The values are collected here first, so a fault on a late line leaves the caller's image
    // untouched.
    std::vector<std::uint16_t> words(pageCount * kWordsPerPage);
    // LF ends a line, a CR right before it is dropped, and a last line without an end counts.
    TextLines lines(text);
    std::string_view line;
    for (std::size_t word = 0; word < kBackupFileLines; ++word) {
        const std::size_t lineNumber = word + 1;
        // At this point word equals the number of lines already read, which is the number the
        // message gives.
        if (!lines.Next(line)) {
            return Result::Failed(std::string(texts::kEndsAfterLine) + std::to_string(word) +
                                  std::string(texts::kBackupHasLines));
        }
        const auto fields = SplitValues(line);
        // Must come before the loop over the pages, which indexes fields by page without a check
        // of its own.
        if (fields.size() != pageCount) {
            return Result::Failed(LineHoldsWrongCount(lineNumber, fields.size(), pageCount));
        }
        for (std::size_t page = 0; page < pageCount; ++page) {
            const auto value = ParseWord(fields[page]);
            if (!value) return Result::Failed(ValueNotANumber(lineNumber, page + 1));
            words[page * kWordsPerPage + word] = *value;
        }
    }
    // Goes on to the end of the text, so stray content is found even after several blank lines.
    // Numbering continues at 257, and the message names the line where the content stands.
    for (std::size_t lineNumber = kBackupFileLines + 1;; ++lineNumber) {
        if (!lines.Next(line)) break;
        if (!IsBlankLine(line)) {
            return Result::Failed(std::string(texts::kLine) + std::to_string(lineNumber) +
                                  std::string(texts::kNotEmpty) +
                                  std::string(texts::kBackupHasLines));
        }
    }
    // Only the first pageCount pages are overwritten; words of the image beyond them keep their
    // values.
    std::copy(words.begin(), words.end(), image.begin());
    return {};
}

Result ReadBackupFile(const std::string& path, std::size_t pageCount,
                      std::span<std::uint16_t> image) {
    // Checked before the file system is asked, so a path that is too long is reported as such and
    // not as a missing file.
    if (path.size() > kMaxPathLength) return Result::Failed(std::string(texts::kPathTooLong));
    std::string text;
    if (auto read = ReadBoundedFile(path, text); !read) return read;
    return ParseBackupFile(text, pageCount, image);
}

}  // namespace vantrel
