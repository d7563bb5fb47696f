#pragma once
// The panel settings between two runs: shown in the window's controls and the remembered
// paths at start-up, taken from them when the main window closes.

#include <cstdint>
#include <string>

#include "files/current_paths.h"
#include "files/panel_settings.h"
#include "platform/places.h"

namespace vantrel {

// The controls the panel settings are taken from and shown in.
class PanelSettingsView {
public:
    virtual ~PanelSettingsView() = default;
    // Position of the main window in pixels.
    virtual int MainPanelLeft() const = 0;
    virtual int MainPanelTop() const = 0;
    virtual void SetMainPanelPos(int top, int left) = 0;
    // The COM-port selector, 1 = COM1
    virtual std::uint16_t ComPort() const = 0;
    virtual void SetComPort(std::uint16_t port) = 0;
    // The bit-rate selector's index
    virtual std::uint16_t BaudIndex() const = 0;
    virtual void SetBaudIndex(std::uint16_t index) = 0;
    // The backup file shown on the update panel
    virtual void ShowEepromTransferFile(const std::string& path) = 0;
    // The switch that has restored pages read back
    virtual bool VerifyRestoredPages() const { return false; }
    virtual void SetVerifyRestoredPages(bool) {}
};

class PanelSettingsFile {
public:
    PanelSettingsFile(PanelSettingsView& view, CurrentPaths& paths, Places places);

    // At start-up: restores what the file holds, defaults for what it lacks, and leaves
    // everything as it is when there is no file of the right type.
    void LoadPanelSettings();
    // When the main window closes: everything, the selectors' values included, into the
    // file. The link in use keeps its settings: an operation may still be running on it.
    // A failed write keeps the old file and says why in the system's words.
    Result SavePanelSettings();

    // Where the settings are written: the file's name alone when there is nowhere to.
    std::string SettingsFilePath() const;
    const std::string& ProgramDir() const { return places_.programDirectory; }

private:
    PanelSettingsView& view_;
    CurrentPaths& paths_;
    Places places_;
};

}  // namespace vantrel
