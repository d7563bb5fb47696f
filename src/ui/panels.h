#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "ui/controls.h"

class QDialog;

namespace vantrel {

// The four panels of the resource file. The main window owns the update and editor panels.
struct Panels {
    QWidget* mainWindow = nullptr;
    QWidget* updatePanel = nullptr;
    QWidget* editorPanel = nullptr;
    QDialog* passwordPanel = nullptr;

    QWidget* Of(PanelId id) const;
};

inline constexpr const char* kResourceFileName = "VantrelV11.uir";

// A control of a loaded panel. LoadPanels has made sure that every control of the table is
// there with its kind; asked for as another kind all the same, the program stops here
// rather than run on with a null control.
template <typename W>
W* FindControl(QWidget* panel, ControlId id) {
    const char* name = RowOf(id).name;
    W* control = panel->findChild<W*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("control %s missing from its panel", name);
    return control;
}

template <typename W>
W* FindControl(const Panels& panels, ControlId id) {
    return FindControl<W>(panels.Of(RowOf(id).panel), id);
}

// Registers the resource file and loads the panels hidden, in the order of the panel
// table; gives nothing as soon as one of them cannot be had or lacks a control of the
// control table.
std::optional<Panels> LoadPanels(const QString& resourceFilePath);

}  // namespace vantrel
