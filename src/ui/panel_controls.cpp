#include "ui/panel_controls.h"

#include <QAbstractButton>
#include <QColor>

namespace vantrel {

// A style sheet, not the palette: the platform's button style ignores palette colours.
void PanelControls::SetArmColour(std::uint32_t rgb) {
    const QString name = QColor(static_cast<QRgb>(rgb)).name(QColor::HexRgb).toUpper();
    armButton_->setStyleSheet(QStringLiteral("background-color: %1;").arg(name));
}

}  // namespace vantrel
