#pragma once

#include <functional>

#include "operations/update_panel.h"
#include "ui/views.h"

class QAbstractButton;

namespace vantrel {

// The update panel as the operations see it: the selectors and the backup-file display of
// the panel view, the busy set of the application, and the arm button's face.
class PanelControls final : public UpdatePanelControls {
public:
    PanelControls(UpdatePanelView& view, QAbstractButton* armButton,
                  std::function<void(bool)> setBusy)
        : view_(view), armButton_(armButton), setBusy_(std::move(setBusy)) {}

    std::uint16_t ComPort() const override { return view_.ComPort(); }
    std::uint16_t BaudIndex() const override { return view_.BaudIndex(); }
    void ShowEepromTransferFile(const std::string& path) override {
        view_.ShowEepromTransferFile(path);
    }
    void SetBusy(bool on) override { setBusy_(on); }
    void SetArmColour(std::uint32_t rgb) override;

private:
    UpdatePanelView& view_;
    QAbstractButton* armButton_;
    std::function<void(bool)> setBusy_;
};

}  // namespace vantrel
