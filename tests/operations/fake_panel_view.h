/*
 * Plays the window for the settings tests: what the settings code sets is kept in public fields,
 * which tests also write to act as the user and read to see the outcome.
 */
#pragma once
// The window's controls as the panel settings see them.

#include <cstdint>
#include <string>

#include "operations/panel_settings_file.h"

namespace vantrel::testing {

class FakePanelView : public PanelSettingsView {
public:
    int MainPanelLeft() const override { return left; }
    int MainPanelTop() const override { return top; }
    // Takes top before left, and counts calls that change nothing too, so a needless set is
    // noticed.
    void SetMainPanelPos(int newTop, int newLeft) override {
        top = newTop;
        left = newLeft;
        ++positionSets;
    }
    std::uint16_t ComPort() const override { return comPort; }
    void SetComPort(std::uint16_t port) override { comPort = port; }
    std::uint16_t BaudIndex() const override { return baudIndex; }
    void SetBaudIndex(std::uint16_t index) override { baudIndex = index; }
    void ShowEepromTransferFile(const std::string& path) override { shownEepromFile = path; }
    bool VerifyRestoredPages() const override { return verifyRestoredPages; }
    void SetVerifyRestoredPages(bool on) override { verifyRestoredPages = on; }

    // Values the "resource" gives before any settings are loaded.
    int left = 333;
    int top = 222;
    int positionSets = 0;
    std::uint16_t comPort = 7;
    std::uint16_t baudIndex = 1;
    // Differs from an empty path, so a test can tell "shown as none" from "not shown at all".
    std::string shownEepromFile = "<never shown>";
    bool verifyRestoredPages = false;
};

}  // namespace vantrel::testing
