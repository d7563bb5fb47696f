#pragma once
// The status texts of the EEPROM backup and restore, and the words with which a backup
// file that cannot be written or read is reported.

#include <string_view>

namespace vantrel::eeprom_texts {

// Backup.
inline constexpr std::string_view kReadingFromSensor = "\nEEPROM DATA WILL BE READ FROM SENSOR.\n";
inline constexpr std::string_view kPageNotReadBefore = "\nATTENTION! \nPAGE: ";
inline constexpr std::string_view kPageNotReadAfter =
    " COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!\n";
inline constexpr std::string_view kBackupCreated = " \nSUCCESS! \nBACKUP FILE HAS BEEN CREATED! \n";

// Restore.
inline constexpr std::string_view kSendingToSensor = "\nEEPROM DATA WILL BE SEND TO SENSOR.\n";
inline constexpr std::string_view kPrepareFailedBefore = "ATTENTION! PAGE: ";
inline constexpr std::string_view kWriteFailedBefore = "ATTENTION! nPAGE: ";
inline constexpr std::string_view kPageFailedAfter =
    "  FAILURE! \nERROR OCCURED WHILE CREATING EEPROM BACKUP! \n"
    "PLEASE VERIFY SENSOR POWER SUPPLY, CONNECTION CABLES AND COMPORT SETTINGS! \n"
    "TRY TO ESTABLISH CONNECTION AGAIN! \nSEE MANUAL!!!\n";
inline constexpr std::string_view kRestartFailed =
    " \nFAILURE! \nBACKUP FILE HAS NOT BEEN SAVED TO EEPROM\n";
inline constexpr std::string_view kBackupSaved =
    " \nSUCCESS! \nBACKUP FILE HAS BEEN SAVED TO EEPROM!\n";
// The update's backup file no longer holds what the update wrote into it: the path between.
inline constexpr std::string_view kBackupFileChangedBefore =
    "\nATTENTION! \nTHE BACKUP FILE WAS CHANGED BY ANOTHER PROGRAM DURING THE UPDATE: ";
inline constexpr std::string_view kBackupFileChangedAfter =
    "\nTHE BACKUP THIS UPDATE READ FROM THE SENSOR IS WRITTEN BACK INSTEAD.\n";

// Reading restored pages back, when asked to: a page that differs names the backup's page
// and the sensor's page it went into.
inline constexpr std::string_view kVerifyingRestore = "\nRESTORED PAGES ARE READ BACK.\n";
inline constexpr std::string_view kPageDiffersBefore = "\nATTENTION! \nBACKUP PAGE ";
inline constexpr std::string_view kPageDiffersInto = " WRITTEN INTO SENSOR PAGE ";
inline constexpr std::string_view kPageDiffersAfter =
    " READS BACK DIFFERENT!\nTHE EEPROM DOES NOT HOLD THE BACKUP.\n";
inline constexpr std::string_view kPageNotReadBackAfter =
    " COULD NOT BE READ BACK!\nTHE EEPROM MAY NOT HOLD THE BACKUP.\n";
inline constexpr std::string_view kRestoreVerified =
    "\nEVERY RESTORED PAGE READS BACK AS WRITTEN.\n";

// Both.
inline constexpr std::string_view kPageDone = ".....";

// A backup file that cannot be written: the path, then the system's reason in brackets.
inline constexpr std::string_view kNotWrittenBefore =
    "\nATTENTION! \nBACKUP FILE COULD NOT BE WRITTEN: ";
inline constexpr std::string_view kNotWrittenAfter = "\nNO BACKUP FILE HAS BEEN CREATED!\n";

// A backup file that cannot be read: the path, then what is wrong with it.
inline constexpr std::string_view kNotReadBefore = "\nATTENTION! \nBACKUP FILE COULD NOT BE READ: ";
inline constexpr std::string_view kNotReadAfter = "!\nNOTHING HAS BEEN SENT TO THE SENSOR!\n";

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

}  // namespace vantrel::eeprom_texts
