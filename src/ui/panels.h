#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QDialog;

namespace vantrel {

// The four panels of the resource file. MAINP owns FWUDP and INIFILEP.
struct Panels {
    QWidget* MAINP = nullptr;
    QWidget* FWUDP = nullptr;
    QWidget* INIFILEP = nullptr;
    QDialog* PASSWORDP = nullptr;
};

inline constexpr const char* kResourceFileName = "VantrelV11.uir";

// A control of a loaded panel, found by its name. LoadPanels has made sure that every
// control the program names is there with its kind; should a name be missing from its
// list all the same, the program stops here rather than run on with a null control.
template <typename W>
W* FindControl(QWidget* panel, const char* name) {
    W* control = panel->findChild<W*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("control %s missing from its panel", name);
    return control;
}

// Registers the resource file and loads the panels hidden, in the order MAINP, FWUDP,
// INIFILEP, PASSWORDP; gives nothing as soon as one of them cannot be had or lacks a
// control that the program names.
std::optional<Panels> LoadPanels(const QString& resourceFilePath);

}  // namespace vantrel
