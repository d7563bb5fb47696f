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

// A control of a loaded panel, found by its name; the resource is ours, so a miss is a bug.
template <typename W>
W* FindControl(QWidget* panel, const char* name) {
    W* control = panel->findChild<W*>(QString::fromLatin1(name));
    Q_ASSERT_X(control != nullptr, "FindControl", name);
    return control;
}

// Registers the resource file and loads the panels hidden, in the order MAINP, FWUDP,
// INIFILEP, PASSWORDP; gives nothing as soon as one of them cannot be had.
std::optional<Panels> LoadPanels(const QString& resourceFilePath);

}  // namespace vantrel
