#pragma once
// Each text is kept word for word, typos included: technicians and their notes know them so.

namespace vantrel::ui_text {

inline constexpr const char* kRecommendation =
    "IT IS STRONGLY RECOMMENDED TO UPDATE THE FIRMWARE ACCORDING TO THE MANUAL!\n\n";

inline constexpr const char* kHelpTitle = "INFO!";
// The progress bar at rest after a connect: "COM1 · 115200 · connected".
inline constexpr const char* kLinkSeparator = " · ";
inline constexpr const char* kConnected = "connected";
inline constexpr const char* kNotConnected = "not connected";
inline constexpr const char* kAttentionTitle = "ATTENTION!";
// The main window's tooltip: the title, this, and the version number.
inline constexpr const char* kVersionLead = ", version ";

// Closing the main window could not keep the settings: followed by the file, a line break
// and the system's reason.
inline constexpr const char* kSettingsNotSaved = "The panel settings could not be saved! \n";

// What a right click on a control of the update panel explains.
inline constexpr const char* kConnectHelp = "Try to connect sensor.";
inline constexpr const char* kComPortHelp = "Select a serial COM-PORT.";
inline constexpr const char* kBaudRateHelp =
    "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust work "
    "with the same Baudrate. ";
inline constexpr const char* kBackupHelp = "Read EEPROM data and store backup on hard disk!";
inline constexpr const char* kRestoreHelp = "Save a selectable backup of EEPROM data to sensor.";
inline constexpr const char* kBackupFileHelp = "Dislays EEPROM backup File.";
inline constexpr const char* kProjectFileHelp = "Load firmware from hard disk.";
inline constexpr const char* kClearHelp = "Clear status window.";
inline constexpr const char* kVerifyRestoreHelp =
    "Read every restored page back and compare it with the backup.";
inline constexpr const char* kArmHelp = "Update sensor with new firmware.";
inline constexpr const char* kDisarmHelp =
    "Cancle backup.\nWait at least 30 seconds before you use this button!";
inline constexpr const char* kStatusWindowHelp = "Displays status of firmware update.";

}  // namespace vantrel::ui_text
