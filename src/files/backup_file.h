#pragma once
// The EEPROM backup file: 256 lines, line k holding word k of every page in page order,
// as tab-separated unsigned decimals. Written unpadded, without a tab after the last value,
// with CR LF after every line; read back strictly, accepting also blanks around values, a
// tab after the last value, LF line ends and a last line without an end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::size_t kBackupFileLines = 256;
// An EEPROM page's words, one on each line of the file.
inline constexpr std::size_t kWordsPerPage = kBackupFileLines;
// Ample for 64 columns padded to ten characters; anything longer is no backup file.
inline constexpr std::size_t kMaxBackupFileBytes = 1024 * 1024;

// The text of a backup file of the first pageCount pages of image (page p at 256 * p).
std::string FormatBackupFile(std::span<const std::uint16_t> image, std::size_t pageCount);

// kReplace: an earlier file of that name, confirmed by the operator, is replaced.
// kCreateNew: the name was free when chosen, and a file that another program (a second
// update given the same name) has put there since is never replaced.
enum class BackupWrite { kReplace, kCreateNew };

// Writes the backup file atomically: on failure an earlier file of that name keeps its
// content. Fails with the system's reason when the file cannot be written; a path longer
// than 259 characters is never written.
Result WriteBackupFile(const std::string& path, std::span<const std::uint16_t> image,
                       std::size_t pageCount, BackupWrite mode = BackupWrite::kReplace);

// Whether a backup file can be written at path, asked before anything is sent to the
// sensor: whether its folder (the folder of the file a link there leads to), named in
// folder, exists and may be written.
Result BackupFolderWritable(const std::string& path, std::string& folder);

// Reads a backup file text of pageCount columns into the first pageCount pages of image.
// Lines after the 256th may only be blank. Fails with what is wrong, in the upper-case
// words of a status text; image is then left as it was.
Result ParseBackupFile(std::string_view text, std::size_t pageCount,
                       std::span<std::uint16_t> image);

// Whether an image, or a backup text, holds one word value throughout (every word 0xFFFF, as
// an erased EEPROM reads): no sensor's calibration looks so.
bool ImageLooksErased(std::span<const std::uint16_t> image);
bool BackupTextLooksErased(std::string_view text);

// Reads the file at path with ParseBackupFile. A path longer than 259 characters is never
// read; a file that is not a regular file, or is longer than kMaxBackupFileBytes, is refused.
Result ReadBackupFile(const std::string& path, std::size_t pageCount,
                      std::span<std::uint16_t> image);

}  // namespace vantrel
