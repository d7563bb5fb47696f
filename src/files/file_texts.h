#pragma once
// Texts the files subsystem shows or hands to dialogs, each kept once.

#include <string_view>

namespace vantrel::file_texts {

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

// Written into the panel settings file; the same text is the main window's title.
inline constexpr std::string_view kScopeVersion = "Vantrel V1.1";

}  // namespace vantrel::file_texts
