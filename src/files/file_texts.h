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
inline constexpr std::string_view kNoDirectoryHistory =
    "COULD NOT LOAD FIRMWARE FILE (S-RECORD FILE).\n"
    "MAKE SURE THAT THE S-RECORD FILE IS IN THE SAME DIRECTORY LIKE THE INI-FILE.\n";
inline constexpr std::string_view kSrecordFileMissing =
    "\nFILE DOES NOT EXIST OR IS DAMAGED!\nFIRMWARE UPDATE CAN NOT BE DONE!\n"
    "MAKE SURE THAT THE S-RECORD FILE IS IN THE SAME DIRECTORY LIKE THE INI-FILE!\n";

// The project-file dialog.
inline constexpr std::string_view kProjectFileDefaultName = "IniFile.ini";
inline constexpr std::string_view kProjectFileFilter = "*.ini";
inline constexpr std::string_view kProjectFileDialogTitle = "IniFile";

// Written into the panel settings file; the same text is the main window's title.
inline constexpr std::string_view kScopeVersion = "Vantrel V1.1";

}  // namespace vantrel::file_texts
