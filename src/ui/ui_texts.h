#pragma once

namespace vantrel::ui_text {

inline constexpr const char* kRecommendation =
    "IT IS STRONGLY RECOMMENDED TO UPDATE THE FIRMWARE ACCORDING TO THE MANUAL!\n\n";

inline constexpr const char* kHelpTitle = "INFO!";

struct HelpText {
    const char* control;
    const char* text;
};

// What a right click on a control of the update panel explains.
inline constexpr HelpText kUpdatePanelHelp[] = {
    {"ButtonTryToConnect", "Try to connect sensor."},
    {"EditSelectComPort", "Select a serial COM-PORT."},
    {"EditSelectBaudrate",
     "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust work "
     "with the same Baudrate. "},
    {"ButtonReadEEPROM", "Read EEPROM data and store backup on hard disk!"},
    {"ButtonSaveEEPROM", "Save a selectable backup of EEPROM data to sensor."},
    {"DispEEPROMTransferFile", "Dislays EEPROM backup File."},
    {"ButtonReadFW", "Load firmware from hard disk."},
    {"ButtonClearWindow", "Clear status window."},
    {"ButtonArmPL", "Update sensor with new firmware."},
    {"ButtonDisarmPL", "Cancle backup.\nWait at least 30 seconds before you use this button!"},
    {"StatusWindow", "Displays status of firmware update."},
};

}  // namespace vantrel::ui_text
