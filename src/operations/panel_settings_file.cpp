#include "operations/panel_settings_file.h"

#include <utility>

namespace vantrel {

PanelSettingsFile::PanelSettingsFile(PanelSettingsView& view, CurrentPaths& paths,
                                     std::string programDirectory)
    : view_(view),
      paths_(paths),
      programDirectory_(std::move(programDirectory)),
      settingsFilePath_(programDirectory_ + "/" + kPanelSettingsFileName) {}

// No backup file is named until one is chosen: the program's directory in the backup-file
// box would read as a file. Its dialog then opens in the working directory, which is the
// program's directory.
void PanelSettingsFile::LoadPanelSettings() {
    paths_.SetProjectFile(programDirectory_);
    paths_.SetEepromBackupFile("");
    if (const auto settings = ReadPanelSettings(settingsFilePath_, programDirectory_)) {
        view_.SetMainPanelPos(settings->top, settings->left);
        paths_.SetProjectFile(settings->projectFile);
        paths_.SetEepromBackupFile(settings->eepromBackupFile);
        view_.SetComPort(settings->comPort);
        view_.SetBaudIndex(settings->baudIndex);
    }
    view_.ShowEepromTransferFile(paths_.EepromBackupFile());
}

int PanelSettingsFile::SavePanelSettings() {
    PanelSettingsRecord settings;
    settings.left = view_.MainPanelLeft();
    settings.top = view_.MainPanelTop();
    settings.projectFile = paths_.ProjectFile();
    settings.eepromBackupFile = paths_.EepromBackupFile();
    settings.comPort = view_.ComPort();
    settings.baudIndex = view_.BaudIndex();
    return WritePanelSettings(settingsFilePath_, settings);
}

}  // namespace vantrel
