#pragma once
// Texts the operations report or hand to dialogs, each kept once.
// Each text is kept word for word, typos included: technicians and their notes know them so.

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

// Status window messages of the project-file choice.
inline constexpr std::string_view kNoProjectFileChosen =
    "\nATTENTION! \nNO INI-FILE WAS CHOOSEN!\n";
inline constexpr std::string_view kCouldNotLoadFile = "\nATTENTION! \nCOULD NOT LOAD FILE:\n";
inline constexpr std::string_view kProjectFileIncomplete =
    "\nFILE IS NOT COMPLETE OR IS DAMAGED!\nFIRMWARE UPDATE CAN NOT BE DONE!\n";
inline constexpr std::string_view kFileLoaded = "\nFILE LOADED: \n";
inline constexpr std::string_view kLineBreak = "\n";
inline constexpr std::string_view kNoProjectFolder =
    "COULD NOT LOAD FIRMWARE FILE (S-RECORD FILE).\n"
    "MAKE SURE THAT THE S-RECORD FILE IS IN THE SAME DIRECTORY LIKE THE INI-FILE.\n";
inline constexpr std::string_view kSrecordFileMissing =
    "\nFILE DOES NOT EXIST OR IS DAMAGED!\nFIRMWARE UPDATE CAN NOT BE DONE!\n"
    "MAKE SURE THAT THE S-RECORD FILE IS IN THE SAME DIRECTORY LIKE THE INI-FILE!\n";

// The project-file dialog.
inline constexpr std::string_view kProjectFileDefaultName = "IniFile.ini";
inline constexpr std::string_view kProjectFileFilter = "*.ini";
inline constexpr std::string_view kProjectFileDialogTitle = "IniFile";

// Message boxes of the project editor and its password gate.
inline constexpr std::string_view kAttentionTitle = "ATTENTION!";
inline constexpr std::string_view kInfoTitle = "Info!";
inline constexpr std::string_view kWrongPassword = "Wrong password. \nPlease try again.";
inline constexpr std::string_view kFileSaved = "File has been saved!";
inline constexpr std::string_view kNoIniFileChosen = "No IniFile was choosen!";
inline constexpr std::string_view kFileAlreadyExists =
    "File already exist! \nDo you want to select existing file?";
// A failed save: followed by the path, a line break and the system's reason.
inline constexpr std::string_view kFileNotSaved = "File could not be saved! \n";
// A field too long for the file, after kFileNotSaved: the field's name, kFieldHas, its
// length, kFieldAtMost, the limit and kFieldBytes.
inline constexpr std::string_view kFieldHas = " has ";
inline constexpr std::string_view kFieldAtMost = " bytes, at most ";
inline constexpr std::string_view kFieldBytes = " bytes fit.";
inline constexpr std::string_view kCommentField = "The comment";
inline constexpr std::string_view kProgramMemoryFileField = "The program memory S-record file name";
inline constexpr std::string_view kFirmwareFileField = "The firmware S-record file name";
// After kFileSaved: kNumberNotAccepted, the number, kProjectNotUsable.
inline constexpr std::string_view kNumberNotAccepted = "\nMicrocontroller number ";
inline constexpr std::string_view kProjectNotUsable =
    " is not accepted! \nThe project can not be used for a firmware update.";
// Page targets the restore would skip: kTargetsOutOfRange, the last page of the sensor,
// kTargetsColon, one line per page (kTargetPage, page, kTargetInto, target), then
// kSaveAnyway. The first line alone, with kTargetPage, page, kTargetInto and target, is
// the marked cell's tip.
inline constexpr std::string_view kTargetsOutOfRange = "Restore targets outside 0 to ";
inline constexpr std::string_view kTargetsColon = ":";
inline constexpr std::string_view kTargetPage = "\npage ";
inline constexpr std::string_view kTargetInto = " into ";
inline constexpr std::string_view kSaveAnyway =
    "\nThese pages will not be restored! \nDo you want to save the file anyway?";

// A project read for an update whose page map names pages the sensor does not have:
// kTargetsRefused, the last page of the sensor, kTargetsRefusedColon, one line per page
// (kRefusedTargetPage, page, kRefusedTargetInto, target), then kTargetsRefusedAfter.
inline constexpr std::string_view kTargetsRefused =
    "\nATTENTION! \nTHE PAGE MAP RESTORES INTO PAGES OUTSIDE 0 TO ";
inline constexpr std::string_view kTargetsRefusedColon = ":";
inline constexpr std::string_view kRefusedTargetPage = "\nPAGE ";
inline constexpr std::string_view kRefusedTargetInto = " INTO ";
inline constexpr std::string_view kTargetsRefusedAfter =
    "\nFIRMWARE UPDATE CAN NOT BE DONE! \nCORRECT THE PAGE MAP IN THE PROJECT EDITOR.\n";

// A backup that could not be copied into the archive: then the archive folder and the
// system's reason in brackets, and kBackupItselfWritten.
inline constexpr std::string_view kArchiveNotWritten =
    "\nATTENTION! \nEEPROM BACKUP CAN NOT BE ARCHIVED IN: ";
inline constexpr std::string_view kBackupItselfWritten =
    "\nTHE BACKUP FILE ITSELF HAS BEEN WRITTEN.\n";
// The update's journal could not be written: then its path and the reason in brackets.
inline constexpr std::string_view kJournalNotWritten =
    "\nATTENTION! \nTHE UPDATE JOURNAL CAN NOT BE WRITTEN: ";

// A connect on a port whose last update did not complete: kLastUpdateStopped, the step it
// stopped after, kBackupIs with the backup file and ".\n" when a backup was made, then what
// to do next.
inline constexpr std::string_view kLastUpdateStopped =
    "\nATTENTION! \nTHE LAST FIRMWARE UPDATE ON THIS PORT STOPPED ";
inline constexpr std::string_view kStoppedBeforeFirstStep = "BEFORE ITS FIRST STEP WAS DONE.\n";
inline constexpr std::string_view kStoppedAfterProgramMemory =
    "AFTER THE PROGRAM MEMORY WAS LOADED.\n";
inline constexpr std::string_view kStoppedAfterBackup = "AFTER THE EEPROM BACKUP WAS CREATED.\n";
inline constexpr std::string_view kStoppedAfterNewFirmware = "AFTER THE NEW FIRMWARE WAS LOADED.\n";
inline constexpr std::string_view kStoppedAfterRestore = "AFTER THE EEPROM WAS RESTORED.\n";
inline constexpr std::string_view kBackupIs = "THE SENSOR'S EEPROM BACKUP IS ";
// The same for a pending restore found by the sensor's identification, left by an update on
// another port: the port follows, then kStoppedOnPortEnd and the step.
inline constexpr std::string_view kLastUpdateOfSensorStopped =
    "\nATTENTION! \nTHE LAST FIRMWARE UPDATE OF THIS SENSOR (ON ";
inline constexpr std::string_view kStoppedOnPortEnd = ") STOPPED ";
// Only the reconnect was missing, and this connect identified the sensor.
inline constexpr std::string_view kCompletedByConnect =
    "THE SENSOR IS CONNECTED AGAIN: THE FIRMWARE UPDATE IS COMPLETE.\n";
// What the window advises.
inline constexpr std::string_view kPressRestore = "PRESS WRITE FILE TO EEPROM TO RESTORE IT.\n";
inline constexpr std::string_view kPressArmAgain =
    "PRESS ARM VANTREL TO RUN THE FIRMWARE UPDATE AGAIN.\n";
inline constexpr std::string_view kSensorSilent =
    "THE SENSOR DOES NOT ANSWER: IT MAY BE WAITING IN ITS BOOT LOADER.\n";
inline constexpr std::string_view kPressArmToRestore =
    "PRESS ARM VANTREL TO RUN THE FIRMWARE UPDATE AGAIN: IT WRITES THIS BACKUP BACK.\n";
// An update started over one that stopped after its backup: the path follows.
inline constexpr std::string_view kUnfinishedBackupKept =
    "\nTHE EEPROM BACKUP OF THE UNFINISHED UPDATE IS WRITTEN BACK, NOT READ AGAIN: ";
inline constexpr std::string_view kUnfinishedBackupNotUsed =
    "THE UNFINISHED UPDATE'S BACKUP IS NOT WRITTEN INTO THIS SENSOR; IT STAYS IN THE ARCHIVE.\n";
inline constexpr std::string_view kUnfinishedBackupGone =
    "\nATTENTION! \nTHE EEPROM BACKUP OF THE UNFINISHED UPDATE IS GONE: ";
// Another sensor is on the port than the one whose backup waits: it goes back to its own.
inline constexpr std::string_view kPutOwnSensorBack =
    "PUT THE SENSOR THE UPDATE RAN ON BACK ON THIS PORT AND PRESS CONNECT TO RESTORE ITS EEPROM.\n";
// An update over another sensor's pending restore: that restore is kept for its sensor.
inline constexpr std::string_view kOtherSensorsBackupKept =
    "THAT SENSOR'S EEPROM BACKUP STAYS KEPT FOR IT; THIS SENSOR IS UPDATED AS ITSELF.\n";
// The sensor names itself as the update's did, but for the version or a cut-short text.
inline constexpr std::string_view kPressRestoreIfSameSensor =
    "IF IT IS THE SAME SENSOR, PRESS WRITE FILE TO EEPROM: YOU WILL BE ASKED.\n";
inline constexpr std::string_view kPressConnect =
    "PRESS CONNECT WHEN THE SENSOR IS BACK TO COMPLETE IT.\n";

// The sensor on the port is not the one whose update the journal recorded: the journal's
// identification after kOtherSensorLead, the connected sensor's after kOtherSensorNow.
inline constexpr std::string_view kOtherSensorLead =
    "\nATTENTION! \nTHE SENSOR ON THIS PORT IS NOT THE ONE THE UNFINISHED UPDATE RAN ON.\n"
    "THE UPDATE'S SENSOR: ";
inline constexpr std::string_view kOtherSensorNow = "\nTHIS SENSOR:         ";
// The window's question after that text, and what a No leaves.
inline constexpr std::string_view kRestoreIntoOtherSensor =
    "\nWrite the unfinished update's backup into this sensor?";
inline constexpr std::string_view kNothingRestored =
    "\nNOTHING HAS BEEN WRITTEN TO THE SENSOR! THE UNFINISHED UPDATE IS STILL RECORDED.\n";
// A journal whose project file is no longer there: its path follows.
inline constexpr std::string_view kJournalProjectGone = "THE UPDATE'S PROJECT FILE IS GONE: ";
// Arm over an unfinished update on the port: the question after the unfinished text, and
// what a No leaves.
inline constexpr std::string_view kStartOverUnfinished =
    "\nStart a new firmware update on this port anyway?";
inline constexpr std::string_view kUpdateNotStarted =
    "\nTHE FIRMWARE UPDATE HAS NOT BEEN STARTED.\n";
// A resume that restored the EEPROM of an update whose new firmware may not have gone in.
inline constexpr std::string_view kRestoredRunUpdateAgain =
    "\nTHE SENSOR'S OWN EEPROM IS BACK. THE NEW FIRMWARE MAY NOT HAVE BEEN LOADED:\n"
    "RUN THE FIRMWARE UPDATE AGAIN.\n";
// An update that nothing could remember if it were cut: the folder and the reason in
// brackets follow kNothingRemembered.
inline constexpr std::string_view kNothingRemembered =
    "\nATTENTION! \nNO UPDATE JOURNAL OR BACKUP ARCHIVE CAN BE WRITTEN IN: ";
inline constexpr std::string_view kUpdateNotStartedUnremembered =
    "\nA CUT UPDATE COULD NOT BE FINISHED WITHOUT THEM. FIRMWARE UPDATE ABORTED!\n"
    "NOTHING HAS BEEN SENT TO THE SENSOR! \n";
// A backup the archive could not take stops the update before the new firmware erases the
// EEPROM.
inline constexpr std::string_view kUpdateStopsUnarchived =
    "FIRMWARE UPDATE ABORTED BEFORE THE NEW FIRMWARE: NOTHING WOULD KEEP THE BACKUP.\n";
// After the backup's own words on an image that looks erased: no calibration. Then the newest
// archive copy of the sensor (kNewestArchiveCopy, its path, ".\n" and how to write it back) or
// kNoArchiveCopyOfSensor.
inline constexpr std::string_view kNotACalibration =
    "IT IS NOT TAKEN AS THE SENSOR'S CALIBRATION.\n";
inline constexpr std::string_view kUpdateStopsErased =
    "FIRMWARE UPDATE ABORTED BEFORE THE NEW FIRMWARE!\n";
inline constexpr std::string_view kNewestArchiveCopy =
    "THE NEWEST ARCHIVE COPY OF THIS SENSOR'S EEPROM IS ";
inline constexpr std::string_view kNoArchiveCopyOfSensor =
    "THE ARCHIVE HOLDS NO COPY OF THIS SENSOR'S EEPROM.\n";
inline constexpr std::string_view kPressRestoreCopy =
    "CHOOSE IT AT WRITE FILE TO EEPROM TO WRITE IT BACK.\n";
// The window's question before a backup file is replaced by an image that looks erased.
inline constexpr std::string_view kReplaceWithErasedImage =
    "The EEPROM looks erased: every word holds the same value. \n"
    "Replace the existing backup file with it?";
// A pending restore whose files no longer hold what the update read: the backup file after
// kBackupNoLongerHolds, the archive copy (or kNoArchiveCopy) after kArchiveCopyIs.
inline constexpr std::string_view kBackupNoLongerHolds =
    "\nATTENTION! \nNEITHER FILE HOLDS WHAT THE UPDATE READ FROM THE SENSOR ANY MORE.\n"
    "THE BACKUP FILE: ";
inline constexpr std::string_view kArchiveCopyIs = "\nITS ARCHIVE COPY: ";
inline constexpr std::string_view kNoArchiveCopy = "NONE";
inline constexpr std::string_view kNothingWrittenFromIt =
    "\nNOTHING HAS BEEN WRITTEN TO THE SENSOR! \n";
// Forgetting a sensor's pending restore on purpose: the window's question names the sensor
// after kForgetPendingLead and the file after kForgetPendingFile.
inline constexpr std::string_view kForgetPendingLead =
    "Forget that the EEPROM backup of this sensor waits to be written back? \nSensor: ";
inline constexpr std::string_view kForgetPendingFile = "\nBackup: ";
inline constexpr std::string_view kForgetPendingEnd =
    "\nThe file stays in the archive, but no connect will name it again.";
inline constexpr std::string_view kPendingForgotten =
    "\nTHE PENDING EEPROM RESTORE OF THIS SENSOR IS FORGOTTEN. ITS BACKUP STAYS IN: ";
// A backup file that this user may not replace: then the file, the reason in brackets and
// the caller's end.
inline constexpr std::string_view kBackupFileNotReplaceable =
    "\nATTENTION! \nTHE BACKUP FILE CAN NOT BE REPLACED: \n";

// The progress display of an armed update: "Step 3 of 5 · New firmware" while it runs,
// then "Update complete in 14.7 s" or "Update failed at restore after 9.2 s", with a hint
// when its journal waits for something.
inline constexpr std::string_view kStageStep = "Step ";
inline constexpr std::string_view kStageOf = " of ";
inline constexpr std::string_view kDisplaySeparator = " · ";
inline constexpr std::string_view kUpdateComplete = "Update complete in ";
inline constexpr std::string_view kUpdateFailedAt = "Update failed at ";
inline constexpr std::string_view kUpdateFailedAfter = " after ";
inline constexpr std::string_view kSecondsUnit = " s";
inline constexpr std::string_view kRestoreHint = " · Write file to EEPROM restores the backup";
inline constexpr std::string_view kReconnectHint = " · Connect completes it";

// Face colours of the arm button while the update sequence runs and after it.
inline constexpr std::uint32_t kArmedColour = 0xFF0000;
inline constexpr std::uint32_t kIdleColour = 0xE0E0E0;

}  // namespace vantrel::operation_texts
