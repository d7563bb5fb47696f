#pragma once
// Texts of the update panel's operations, each kept once.

#include <cstdint>
#include <string_view>

namespace vantrel::operation_texts {

inline constexpr std::string_view kNoFirmwareFileSpecified =
    " \nATTENTION! \nNO FIRMWARE FILE WAS SPECIFIED. \n";
inline constexpr std::string_view kProgramMemoryDownload = "\nDOWNLOAD OF PROGRAM MEMORY.";
inline constexpr std::string_view kNewFirmwareDownload = "\nDOWNLOAD OF NEW FIRMWARE.";
inline constexpr std::string_view kBeforeReconnect = "\n";
inline constexpr std::string_view kFileReadOk =
    "\nFILE READ OK! \nPRESS ARM VANTREL TO START FIRMWARE UPDATE.\n";
inline constexpr std::string_view kNoExistingBackupFile =
    "\nATTENTION! \nNO EXISTING EEPROM BACKUP FILE WAS CHOSSEN! \n"
    "EEPROM SAVING WILL NOT BE DONE! \n";

// A project whose microcontroller number is not accepted has no EEPROM geometry; the
// number stands between the two parts.
inline constexpr std::string_view kMicrocontrollerNotAccepted =
    "\nATTENTION! \nTHE MICROCONTROLLER NUMBER OF THE PROJECT IS NOT ACCEPTED: ";
inline constexpr std::string_view kNothingSent = "\nNOTHING HAS BEEN SENT TO THE SENSOR! \n";

// A backup file whose folder takes no file: then the folder, the system's reason in
// brackets, and the caller's end.
inline constexpr std::string_view kBackupFolderNotWritable =
    "\nATTENTION! \nNO BACKUP FILE CAN BE WRITTEN IN THE FOLDER: \n";

// What each caller appends when no backup file is chosen, or an existing one declined, and
// how it ends the text of a folder that takes no backup file.
struct BackupFileRefusals {
    std::string_view notChosen;
    std::string_view declined;
    std::string_view unwritableEnd;
};
inline constexpr BackupFileRefusals kBackupRefusals{
    "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nEEPROM BACKUP WILL NOT BE DONE! \n",
    " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \nEEPROM BACKUP WILL NOT BE DONE! \n",
    "\nEEPROM BACKUP WILL NOT BE DONE! \n"};
inline constexpr BackupFileRefusals kUpdateSequenceRefusals{
    "\nATTENTION! \nNO EEPROM BACKUP FILE WAS CHOOSEN! \nFIRMWARE UPDATE ABORTED!",
    " \nFAILURE! \nNO BACKUP FILE HAS BEEN CREATED! \nFIRMWARE UPDATE ABORTED!",
    "\nFIRMWARE UPDATE ABORTED!"};

// The backup-file dialog.
inline constexpr std::string_view kBackupFileDefaultName = "EEPROM_Backup.dat";
inline constexpr std::string_view kBackupFileFilter = "*.dat";
inline constexpr std::string_view kBackupFileDialogTitle = "Select EEPROM Backup File ";

// Face colours of the arm button while the update sequence runs and after it.
inline constexpr std::uint32_t kArmedColour = 0xFF0000;
inline constexpr std::uint32_t kIdleColour = 0xE0E0E0;

}  // namespace vantrel::operation_texts
