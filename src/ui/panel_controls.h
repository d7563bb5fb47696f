#pragma once

#include <functional>
#include <string>

#include "operations/sensor_operations.h"
#include "platform/port_address.h"
#include "ui/views.h"

class QAbstractButton;

namespace vantrel {

// The update panel as the operations see it: the selectors and the backup-file display of
// the panel view, the busy set of the application, and the arm button's face. The COM
// selector's number leads through the COM links of the program in programDirectory.
class PanelControls final : public OperationControls {
public:
    PanelControls(UpdatePanelView& view, std::string programDirectory, QAbstractButton* armButton,
                  std::function<void(bool)> setBusy)
        : view_(view),
          programDirectory_(std::move(programDirectory)),
          armButton_(armButton),
          setBusy_(std::move(setBusy)) {}

    PortAddress Port() const override {
        return ComPortAddress(programDirectory_, view_.ComPort());
    }
    std::uint16_t BaudIndex() const override { return view_.BaudIndex(); }
    void ShowEepromTransferFile(const std::string& path) override {
        view_.ShowEepromTransferFile(path);
    }
    void SetBusy(bool on) override { setBusy_(on); }
    void SetArmColour(std::uint32_t rgb) override;

private:
    UpdatePanelView& view_;
    std::string programDirectory_;
    QAbstractButton* armButton_;
    std::function<void(bool)> setBusy_;
};

}  // namespace vantrel
