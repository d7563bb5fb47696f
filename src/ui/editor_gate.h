#pragma once
// The password gate in front of the project editor, and what the editor's buttons do.

#include <QObject>
#include <optional>
#include <string>

#include "operations/front_end_files.h"
#include "operations/project_editor.h"
#include "operations/project_files.h"
#include "platform/dialogs.h"
#include "ui/panels.h"
#include "ui/views.h"

class QLineEdit;

namespace vantrel {

// What the change-password dialog gives when the operator confirms it.
struct PasswordChangeEntries {
    std::string oldPassword;
    std::string newPassword;
    std::string repeatedPassword;
};

// Asks for the old password and the new one twice, all three masked; nothing on cancel.
// With a fixedNote the dialog says why the password cannot be changed here and takes no
// entries.
std::optional<PasswordChangeEntries> AskForPasswordChange(QWidget* parent,
                                                          const std::string& fixedNote = {});

class EditorGate final : public QObject {
public:
    EditorGate(const Panels& panels, Dialogs& dialogs, ProjectFiles& project, CurrentPaths& paths,
               EditorPanelView& editorView, const Places& places);

    // A right double-click on the main window or the update panel: an empty entry in the
    // password pop-up, which takes all input until it is removed. Returns at once.
    void OpenGate();

    void RemovePopup();
    void EnterPassword();
    void SaveProjectFile();
    void LoadProjectFile();
    void SelectAllPages();
    void SelectNoPages();
    void ReturnToUpdatePanel();
    void ChangePassword();

private:
    Panels panels_;
    Dialogs& dialogs_;
    EditorPanelView& editorView_;
    QLineEdit* passwordEntry_;
    GatePassword gate_;
    ProjectEditor editor_;
};

}  // namespace vantrel
