/*
 * Leads the operator from the update panel through the password pop-up into the project editor and
 * back. OpenGate shows the pop-up, EnterPassword checks its entry with gate_ and swaps the two
 * panels, and ReturnToUpdatePanel swaps them back. The editor's buttons reach editor_ after the
 * view's typed cell has been taken. ChangePassword runs a modal dialog of its own and passes its
 * entries on with the same gate_.
 */
#include "ui/editor_gate.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>

namespace vantrel {
namespace {

constexpr int kPasswordEntryLength = static_cast<int>(kGatePasswordMaxLength);

// Passwords are hashed as UTF-8, whatever the project files hold.
std::string PasswordText(const QLineEdit* entry) { return entry->text().toUtf8().toStdString(); }

QLineEdit* MaskedEntry(const char* name, const QString& accessibleName) {
    auto* entry = new QLineEdit;
    entry->setObjectName(QString::fromLatin1(name));
    entry->setAccessibleName(accessibleName);
    entry->setEchoMode(QLineEdit::Password);
    entry->setMaxLength(kPasswordEntryLength);
    return entry;
}

}  // namespace

std::optional<PasswordChangeEntries> AskForPasswordChange(QWidget* parent,
                                                          const std::string& fixedNote) {
    // The dialog lives on the stack and owns the form; addRow hands it the entries and buttons
    // too, so all of them go when the function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ChangePasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Change password"));
    const std::array<QLineEdit*, 3> entries = {
        MaskedEntry("EditOldPassword", QStringLiteral("Old password")),
        MaskedEntry("EditNewPassword", QStringLiteral("New password")),
        MaskedEntry("EditRepeatPassword", QStringLiteral("New password again")),
    };
    auto* form = new QFormLayout(&dialog);
    if (!fixedNote.empty()) {
        auto* note = new QLabel(QString::fromStdString(fixedNote));
        note->setObjectName(QStringLiteral("LabelPasswordFixed"));
        note->setWordWrap(true);
        form->addRow(note);
        for (QLineEdit* entry : entries) entry->setEnabled(false);
    }
    form->addRow(QStringLiteral("&Old password:"), entries[0]);
    form->addRow(QStringLiteral("&New password (4 to 20 characters):"), entries[1]);
    form->addRow(QStringLiteral("New password &again:"), entries[2]);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // With a note Ok stays disabled, so the dialog can only be rejected and the caller gets
    // nullopt.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(fixedNote.empty());

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The texts are copied while the entries still exist. The two new passwords are not compared
    // here; all three go back to the caller.
    return PasswordChangeEntries{PasswordText(entries[0]), PasswordText(entries[1]),
                                 PasswordText(entries[2])};
}

// Panels is copied as plain pointers and dialogs_ and editorView_ are references, so the widgets,
// dialogs and view must outlive the gate.
EditorGate::EditorGate(const Panels& panels, Dialogs& dialogs, ProjectFiles& project,
                       CurrentPaths& paths, EditorPanelView& editorView,
                       const Places& places)
    : panels_(panels),
      dialogs_(dialogs),
      editorView_(editorView),
      passwordEntry_(FindControl<QLineEdit>(panels, ControlId::kPasswordEntry)),
      gate_(places),
      editor_(project, paths, dialogs, editorView) {}

void EditorGate::OpenGate() {
    passwordEntry_->clear();
    // Modality takes effect when a window is shown, so it is set before show().
    panels_.passwordPanel->setWindowModality(Qt::ApplicationModal);
    panels_.passwordPanel->show();
    panels_.passwordPanel->raise();
    panels_.passwordPanel->activateWindow();
    passwordEntry_->setFocus();
}

void EditorGate::RemovePopup() { panels_.passwordPanel->hide(); }

void EditorGate::EnterPassword() {
    // On a refusal nothing is switched or cleared here: the entry keeps its text and the pop-up is
    // not hidden.
    if (!PasswordOpensGate(gate_, dialogs_, PasswordText(passwordEntry_))) return;
    panels_.editorPanel->show();
    panels_.updatePanel->hide();
    RemovePopup();
    passwordEntry_->clear();  // the next opening clears it anyway; no need to keep it
}

void EditorGate::SaveProjectFile() {
    // TakeTypedCell comes before the editor's own action, here and in the next three methods; a
    // new editor button should keep that order.
    editorView_.TakeTypedCell();
    editor_.SaveInifile();
}

void EditorGate::LoadProjectFile() {
    editorView_.TakeTypedCell();
    editor_.LoadInifile();
}

void EditorGate::SelectAllPages() {
    editorView_.TakeTypedCell();
    editor_.SelectAllPages();
}

void EditorGate::SelectNoPages() {
    editorView_.TakeTypedCell();
    editor_.SelectNoPages();
}

void EditorGate::ReturnToUpdatePanel() {
    panels_.updatePanel->show();
    panels_.editorPanel->hide();
}

void EditorGate::ChangePassword() {
    // A non-empty note makes the dialog end without entries, so ChangeGatePassword is then not
    // reached.
    const auto entries = AskForPasswordChange(panels_.editorPanel->window(),
                                              PasswordFixedNote(gate_.Place()));
    if (entries) {
        ChangeGatePassword(gate_, dialogs_, entries->oldPassword, entries->newPassword,
                           entries->repeatedPassword);
    }
}

}  // namespace vantrel
