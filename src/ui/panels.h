#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace vantrel {

// The four panels of the resource file. MAINP owns FWUDP and INIFILEP.
struct Panels {
    QWidget* MAINP = nullptr;
    QWidget* FWUDP = nullptr;
    QWidget* INIFILEP = nullptr;
    QDialog* PASSWORDP = nullptr;
};

inline constexpr const char* kResourceFileName = "VantrelV11.uir";

// Registers the resource file and loads the panels hidden, in the order MAINP, FWUDP,
// INIFILEP, PASSWORDP; gives nothing as soon as one of them cannot be had.
std::optional<Panels> LoadPanels(const QString& resourceFilePath);

}  // namespace vantrel
