#pragma once
// The words with which a backup file that cannot be written or read is reported.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::backup_file_texts {

// What can be wrong with a backup file.
inline constexpr std::string_view kPathTooLong = "THE PATH IS LONGER THAN 259 CHARACTERS";
inline constexpr std::string_view kFileMissing = "THE FILE DOES NOT EXIST";
inline constexpr std::string_view kNotAFile = "IT IS NOT A FILE";
inline constexpr std::string_view kCannotOpen = "IT CANNOT BE READ";  // + " (<reason>)"
inline constexpr std::string_view kFileTooLong = "IT IS LONGER THAN ANY BACKUP FILE";
inline constexpr std::string_view kFileEmpty = "THE FILE IS EMPTY";
// "IT ENDS AFTER LINE 200, A BACKUP FILE HAS 256 LINES"
inline constexpr std::string_view kEndsAfterLine = "IT ENDS AFTER LINE ";
inline constexpr std::string_view kBackupHasLines = ", A BACKUP FILE HAS 256 LINES";
// "LINE 17 HOLDS 64 VALUES, THE PROJECT HAS 16 PAGES"
inline constexpr std::string_view kLine = "LINE ";
inline constexpr std::string_view kHolds = " HOLDS ";
inline constexpr std::string_view kValuesProjectHas = " VALUES, THE PROJECT HAS ";
inline constexpr std::string_view kValueProjectHas = " VALUE, THE PROJECT HAS ";
inline constexpr std::string_view kPages = " PAGES";
// "LINE 3, VALUE 5 IS NOT A NUMBER FROM 0 TO 65535"
inline constexpr std::string_view kCommaValue = ", VALUE ";
inline constexpr std::string_view kNotANumber = " IS NOT A NUMBER FROM 0 TO 65535";
// "LINE 257 IS NOT EMPTY, A BACKUP FILE HAS 256 LINES"
inline constexpr std::string_view kNotEmpty = " IS NOT EMPTY";

// The reason for a path that is never written.
inline constexpr std::string_view kPathTooLongReason = "path longer than 259 characters";
// The system gave no reason.
inline constexpr std::string_view kNoReason = "unknown reason";

}  // namespace vantrel::backup_file_texts
