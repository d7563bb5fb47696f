#include "operations/panel_settings_file.h"

#include <utility>

namespace vantrel {

PanelSettingsFile::PanelSettingsFile(PanelSettingsView& view, CurrentPaths& paths, Places places)
    : view_(view), paths_(paths), places_(std::move(places)) {}

std::string PanelSettingsFile::SettingsFilePath() const {
    const auto place = UserFilePlaceOf(places_, kPanelSettingsFileName);
    return place.writeTo.empty() ? std::string(kPanelSettingsFileName) : place.writeTo;
}

// No backup file is named until one is chosen: the program's directory in the backup-file
// box would read as a file. Its dialog then opens in the working directory, which is the
// program's directory.
void PanelSettingsFile::LoadPanelSettings() {
    const auto& programDirectory = places_.programDirectory;
    paths_.SetProjectFile(programDirectory);
    paths_.SetEepromBackupFile("");
    const auto settingsFile = UserFilePlaceOf(places_, kPanelSettingsFileName).readFrom;
    const auto settings =
        settingsFile.empty() ? std::nullopt : ReadPanelSettings(settingsFile, programDirectory);
    if (settings) {
        view_.SetMainPanelPos(settings->top, settings->left);
        paths_.SetProjectFile(settings->projectFile);
        paths_.SetEepromBackupFile(settings->eepromBackupFile);
        view_.SetComPort(settings->comPort);
        view_.SetBaudIndex(settings->baudIndex);
        view_.SetVerifyRestoredPages(settings->verifyRestoredPages);
    }
    view_.ShowEepromTransferFile(paths_.EepromBackupFile());
}

Result PanelSettingsFile::SavePanelSettings() {
    const auto place = UserFilePlaceOf(places_, kPanelSettingsFileName);
    if (place.writeTo.empty()) return Result::Failed(place.problem);
    // The user's directory is made on the first save.
    if (!places_.portable) {
        if (auto made = MakeUserDirectory(places_.userDirectory); !made) return made;
    }
    PanelSettingsRecord settings;
    settings.left = view_.MainPanelLeft();
    settings.top = view_.MainPanelTop();
    settings.projectFile = paths_.ProjectFile();
    settings.eepromBackupFile = paths_.EepromBackupFile();
    settings.comPort = view_.ComPort();
    settings.baudIndex = view_.BaudIndex();
    settings.verifyRestoredPages = view_.VerifyRestoredPages();
    return WritePanelSettings(place.writeTo, settings);
}

}  // namespace vantrel
