#pragma once
// The status texts of the EEPROM backup and restore, and the lines around a backup file
// that cannot be written or read (what is wrong with it: files/backup_file_texts.h).
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::eeprom_texts {

// Backup.
inline constexpr std::string_view kReadingFromSensor = "\nEEPROM DATA WILL BE READ FROM SENSOR.\n";
inline constexpr std::string_view kPageNotReadBefore = "\nATTENTION! \nPAGE: ";
inline constexpr std::string_view kPageNotReadAfter =
    " COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!\n";
// A backup whose words all hold one value, as an erased EEPROM reads: said, and an existing
// backup file is replaced with it only when the caller allows (mayReplaceWithErasedImage).
inline constexpr std::string_view kEepromLooksErased =
    "\nATTENTION! \nTHE EEPROM LOOKS ERASED: EVERY WORD READ HOLDS THE SAME VALUE.\n";
inline constexpr std::string_view kErasedImageNotWritten =
    "THE EXISTING BACKUP FILE HAS BEEN KEPT: ";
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

}  // namespace vantrel::eeprom_texts
