#include "ui/panels.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResource>
#include <QSpinBox>
#include <QTableWidget>
#include <QUiLoader>
#include <QWidget>
#include <initializer_list>

namespace vantrel {
namespace {

struct ControlEntry {
    const char* name;
    const QMetaObject* kind;
};
using ControlList = std::initializer_list<ControlEntry>;

const QMetaObject* const kButton = &QAbstractButton::staticMetaObject;

// Every control each panel must hold, with the kind the program uses it as.
const ControlList kUpdatePanelControls = {
    {"ButtonTryToConnect", kButton},
    {"EditSelectComPort", &QComboBox::staticMetaObject},
    {"EditSelectBaudrate", &QComboBox::staticMetaObject},
    {"ButtonReadEEPROM", kButton},
    {"ButtonSaveEEPROM", kButton},
    {"DispEEPROMTransferFile", &QLineEdit::staticMetaObject},
    {"ButtonReadFW", kButton},
    {"ButtonClearWindow", kButton},
    {"ButtonArmPL", kButton},
    {"ButtonDisarmPL", kButton},
    {"StatusWindow", &QPlainTextEdit::staticMetaObject},
};
const ControlList kEditorPanelControls = {
    {"TextboxComment", &QPlainTextEdit::staticMetaObject},
    {"GridPage", &QTableWidget::staticMetaObject},
    {"EditSelectMc", &QSpinBox::staticMetaObject},
    {"EditProgMemFirst", kButton},
    {"EditCreateEEBackup", kButton},
    {"EditSrecFileNameP", &QLineEdit::staticMetaObject},
    {"EditSrecFileNameC", &QLineEdit::staticMetaObject},
    {"ButtonSaveInifile", kButton},
    {"ButtonLoadInifile", kButton},
    {"ButtonSelectAll", kButton},
    {"ButtonSelectNone", kButton},
    {"ButtonReturnToFWUDP", kButton},
    {"ButtonChangePassword", kButton},
    {"DispProjectFile", &QLineEdit::staticMetaObject},
};
const ControlList kPasswordPanelControls = {
    {"StringEnterPW", &QLineEdit::staticMetaObject},
};
const ControlList kMainPanelControls = {};

// The main window is a plain widget, which assistive tools would take for a filler
// inside some window; it is announced as the window it is, by its title.
QAccessibleInterface* MainPanelAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1String("QWidget") || !widget->isWindow() ||
        widget->objectName() != QLatin1String("MAINP")) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

bool HasEveryControl(const QWidget* panel, const ControlList& controls) {
    for (const ControlEntry& entry : controls) {
        const auto* control = panel->findChild<QWidget*>(QString::fromLatin1(entry.name));
        if (control == nullptr || !control->metaObject()->inherits(entry.kind)) return false;
    }
    return true;
}

QWidget* LoadPanel(QUiLoader& loader, const QString& name, QWidget* parent,
                   const ControlList& controls) {
    QFile form(QStringLiteral(":/panels/%1.ui").arg(name));
    if (!form.open(QIODevice::ReadOnly)) return nullptr;
    QWidget* panel = loader.load(&form, parent);
    if (panel == nullptr || panel->objectName() != name || !HasEveryControl(panel, controls)) {
        delete panel;
        return nullptr;
    }
    panel->hide();
    return panel;
}

}  // namespace

std::optional<Panels> LoadPanels(const QString& resourceFilePath) {
    if (!QResource::registerResource(resourceFilePath)) return std::nullopt;
    static const bool accessibleMainPanel = [] {
        QAccessible::installFactory(MainPanelAccessible);
        return true;
    }();
    (void)accessibleMainPanel;
    QUiLoader loader;
    Panels panels;
    panels.MAINP = LoadPanel(loader, QStringLiteral("MAINP"), nullptr, kMainPanelControls);
    if (panels.MAINP == nullptr) return std::nullopt;
    panels.FWUDP = LoadPanel(loader, QStringLiteral("FWUDP"), panels.MAINP, kUpdatePanelControls);
    if (panels.FWUDP == nullptr) return std::nullopt;
    panels.INIFILEP =
        LoadPanel(loader, QStringLiteral("INIFILEP"), panels.MAINP, kEditorPanelControls);
    if (panels.INIFILEP == nullptr) return std::nullopt;
    panels.PASSWORDP = qobject_cast<QDialog*>(
        LoadPanel(loader, QStringLiteral("PASSWORDP"), nullptr, kPasswordPanelControls));
    if (panels.PASSWORDP == nullptr) return std::nullopt;
    return panels;
}

}  // namespace vantrel
