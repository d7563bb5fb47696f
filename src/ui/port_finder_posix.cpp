/*
 * Lists the serial ports Qt reports, one FoundPort each, in Qt's order.
 */
#include <QSerialPortInfo>
#include <utility>

#include "platform/com_links.h"
#include "ui/com_selector.h"

namespace vantrel {

std::vector<FoundPort> FindSystemPorts() {
    std::vector<FoundPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        FoundPort port;
        port.systemPath = info.systemLocation().toStdString();
        // The lookup starts from the full system path, such as /dev/ttyUSB0, so systemPath must be
        // filled first.
        port.byIdPath = FindByIdPath(port.systemPath);
        port.description = info.description().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace vantrel
