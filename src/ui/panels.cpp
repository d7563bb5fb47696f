/*
 * Turns the forms in the resource file into the program's panels and checks them against the
 * control table. LoadPanels walks the panel table, LoadPanel builds and verifies one form, and the
 * finished pointers are collected in Panels. A form that fails its checks ends the whole load, so
 * a returned Panels has a control of the right kind for each table row of the panels loaded.
 */
#include "ui/panels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QFile>
#include <QResource>
#include <QUiLoader>
#include <QWidget>

namespace vantrel {
namespace {

// The main window is a plain widget, which assistive tools would take for a filler
// inside some window; it is announced as the window it is, by its title.
QAccessibleInterface* MainPanelAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1String("QWidget") || !widget->isWindow() ||
        widget->objectName() != QLatin1String(RowOf(PanelId::kMainWindow).name)) {
        // Null declines the object, and Qt goes on looking for another accessible interface.
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

bool HasEveryControl(const QWidget* panel, PanelId id) {
    for (const ControlRow& row : ControlTable()) {
        if (row.panel != id) continue;
        const auto* control = panel->findChild<QWidget*>(QString::fromLatin1(row.name));
        // The kind is tested by inheritance, so a control of a derived class passes as well.
        if (control == nullptr || !control->metaObject()->inherits(row.kind)) return false;
    }
    return true;
}

QWidget* LoadPanel(QUiLoader& loader, const PanelRow& row, QWidget* parent) {
    const QString name = QString::fromLatin1(row.name);
    QFile form(QStringLiteral(":/panels/%1.ui").arg(name));
    if (!form.open(QIODevice::ReadOnly)) return nullptr;
    QWidget* panel = loader.load(&form, parent);
    if (panel == nullptr || panel->objectName() != name || !HasEveryControl(panel, row.id)) {
        // Deleting null does nothing, so this branch also serves a form the loader could not
        // build.
        delete panel;
        return nullptr;
    }
    // An explicitly hidden child stays hidden when its parent is shown, so the inner panels wait
    // for their own show().
    panel->hide();
    return panel;
}

}  // namespace

QWidget* Panels::Of(PanelId id) const {
    switch (id) {
        case PanelId::kMainWindow:
            return mainWindow;
        case PanelId::kUpdatePanel:
            return updatePanel;
        case PanelId::kEditorPanel:
            return editorPanel;
        case PanelId::kPasswordPanel:
            break;
    }
    return passwordPanel;
}

std::optional<Panels> LoadPanels(const QString& resourceFilePath) {
    if (!QResource::registerResource(resourceFilePath)) return std::nullopt;
    // The static's initializer runs once, so a second call does not install the factory again.
    static const bool accessibleMainPanel = [] {
        QAccessible::installFactory(MainPanelAccessible);
        return true;
    }();
    (void)accessibleMainPanel;
    QUiLoader loader;
    Panels panels;
    for (const PanelRow& row : PanelTable()) {
        // The main window's row must come before the rows inside it; otherwise their parent would
        // still be null and they would load as separate windows.
        QWidget* panel = LoadPanel(loader, row, row.insideMainWindow ? panels.mainWindow : nullptr);
        if (panel == nullptr) return std::nullopt;
        switch (row.id) {
            case PanelId::kMainWindow:
                panels.mainWindow = panel;
                break;
            case PanelId::kUpdatePanel:
                panels.updatePanel = panel;
                break;
            case PanelId::kEditorPanel:
                panels.editorPanel = panel;
                break;
            case PanelId::kPasswordPanel:
                // The cast gives null when the form's root is not a QDialog, and that fails the
                // load.
                panels.passwordPanel = qobject_cast<QDialog*>(panel);
                if (panels.passwordPanel == nullptr) return std::nullopt;
                break;
        }
    }
    return panels;
}

}  // namespace vantrel
