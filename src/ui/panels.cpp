#include "ui/panels.h"

#include <QDialog>
#include <QFile>
#include <QResource>
#include <QUiLoader>
#include <QWidget>

namespace vantrel {
namespace {

QWidget* LoadPanel(QUiLoader& loader, const QString& name, QWidget* parent) {
    QFile form(QStringLiteral(":/panels/%1.ui").arg(name));
    if (!form.open(QIODevice::ReadOnly)) return nullptr;
    QWidget* panel = loader.load(&form, parent);
    if (panel == nullptr || panel->objectName() != name) {
        delete panel;
        return nullptr;
    }
    panel->hide();
    return panel;
}

}  // namespace

std::optional<Panels> LoadPanels(const QString& resourceFilePath) {
    if (!QResource::registerResource(resourceFilePath)) return std::nullopt;
    QUiLoader loader;
    Panels panels;
    panels.MAINP = LoadPanel(loader, QStringLiteral("MAINP"), nullptr);
    if (panels.MAINP == nullptr) return std::nullopt;
    panels.FWUDP = LoadPanel(loader, QStringLiteral("FWUDP"), panels.MAINP);
    if (panels.FWUDP == nullptr) return std::nullopt;
    panels.INIFILEP = LoadPanel(loader, QStringLiteral("INIFILEP"), panels.MAINP);
    if (panels.INIFILEP == nullptr) return std::nullopt;
    panels.PASSWORDP =
        qobject_cast<QDialog*>(LoadPanel(loader, QStringLiteral("PASSWORDP"), nullptr));
    if (panels.PASSWORDP == nullptr) return std::nullopt;
    return panels;
}

}  // namespace vantrel
