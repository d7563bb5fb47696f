#pragma once
// The COM-port selector: a combo box that lists the ports that exist, each item's text
// the port's label ("COM5  FTDI FT232R USB UART (A10K1ABC)") and its data the COM number.
// The list is made afresh whenever the selector is opened, never by polling. The core
// sees only numbers.

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "operations/com_port_plan.h"
#include "ui/com_label.h"

class QComboBox;
class QFontMetrics;

namespace vantrel {

// Gives the ports to list, each under its COM number.
using ComPortLister = std::function<std::vector<ComEntry>()>;

// A label as the closed selector shows it in a field of that width: whole when it fits,
// else without its middle.
QString FitComLabel(const QString& label, const QFontMetrics& metrics, int width);

// The serial ports the system lists, each with its by-id path: QSerialPortInfo's on Linux
// (port_finder_posix), the registry's on Windows (port_finder_win32).
std::vector<FoundPort> FindSystemPorts();

// Lists the system's ports under the COM numbers of the program's directory, recording a
// new adapter's number there (ListComPorts).
ComPortLister SystemComPortLister(Places places);

class ComSelector final : public QObject {
public:
    // Without a lister the selector only ever shows the number it is given.
    ComSelector(QComboBox* box, ComPortLister lister);

    // The COM number of the chosen item.
    int Number() const;
    // Chooses the item of that number; a number that is not listed is added as "COM<n>",
    // so that a stored port stays shown and selectable.
    void SetNumber(int number);
    // Lists the ports again, keeping the chosen number.
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* box_;
    ComPortLister lister_;
    int fallbackNumber_ = 1;  // while the box holds no item
};

}  // namespace vantrel
