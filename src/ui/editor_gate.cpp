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

#include "ui/events.h"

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

std::optional<PasswordChangeEntries> AskForPasswordChange(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ChangePasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Change password"));
    const std::array<QLineEdit*, 3> entries = {
        MaskedEntry("EditOldPassword", QStringLiteral("Old password")),
        MaskedEntry("EditNewPassword", QStringLiteral("New password")),
        MaskedEntry("EditRepeatPassword", QStringLiteral("New password again")),
    };
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("&Old password:"), entries[0]);
    form->addRow(QStringLiteral("&New password (4 to 20 characters):"), entries[1]);
    form->addRow(QStringLiteral("New password &again:"), entries[2]);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return PasswordChangeEntries{PasswordText(entries[0]), PasswordText(entries[1]),
                                 PasswordText(entries[2])};
}

EditorGate::EditorGate(const Panels& panels, Dialogs& dialogs, ProjectFiles& project,
                       CurrentPaths& paths, EditorPanelView& editorView,
                       const std::string& programDirectory)
    : panels_(panels),
      dialogs_(dialogs),
      editorView_(editorView),
      passwordEntry_(FindControl<QLineEdit>(panels.PASSWORDP, "StringEnterPW")),
      gate_(programDirectory),
      editor_(project, paths, dialogs, editorView) {
    ConnectCallbacks();
}

void EditorGate::ConnectCallbacks() {
    const std::array<std::pair<const char*, int (EditorGate::*)(int)>, 6> buttons = {{
        {"ButtonSaveInifile", &EditorGate::CBF_ButtonSaveInifile},
        {"ButtonLoadInifile", &EditorGate::CBF_ButtonLoadInifile},
        {"ButtonSelectAll", &EditorGate::CBF_ButtonSelectAll},
        {"ButtonSelectNone", &EditorGate::CBF_ButtonSelectNone},
        {"ButtonReturnToFWUDP", &EditorGate::CBF_ButtonReturnToFWUDP},
        {"ButtonChangePassword", &EditorGate::CBF_ButtonChangePassword},
    }};
    for (const auto& [name, callback] : buttons) {
        connect(FindControl<QAbstractButton>(panels_.INIFILEP, name), &QAbstractButton::clicked,
                this, [this, callback = callback] { (this->*callback)(EVENT_COMMIT); });
    }
    // Enter confirms the entry; leaving the field does not.
    connect(passwordEntry_, &QLineEdit::returnPressed, this,
            [this] { CBF_StringEnterPW(EVENT_COMMIT); });
    // Closing the pop-up's window (or Escape) rejects it.
    connect(panels_.PASSWORDP, &QDialog::rejected, this, [this] { CBF_PASSWORDP(EVENT_CLOSE); });
    // The editor panel ignores its own events: a double-click on it must not reach the
    // main window behind it and open the gate there.
    panels_.INIFILEP->setAttribute(Qt::WA_NoMousePropagation);
}

void EditorGate::OpenGate() {
    passwordEntry_->clear();
    panels_.PASSWORDP->setWindowModality(Qt::ApplicationModal);
    panels_.PASSWORDP->show();
    panels_.PASSWORDP->raise();
    panels_.PASSWORDP->activateWindow();
    passwordEntry_->setFocus();
}

void EditorGate::RemovePopup() { panels_.PASSWORDP->hide(); }

int EditorGate::CBF_PASSWORDP(int event) {
    if (event == EVENT_CLOSE) RemovePopup();
    return 0;
}

int EditorGate::CBF_StringEnterPW(int event) {
    if (event != EVENT_COMMIT) return 0;
    if (!PasswordOpensGate(gate_, dialogs_, PasswordText(passwordEntry_))) return 0;
    panels_.INIFILEP->show();
    panels_.FWUDP->hide();
    RemovePopup();
    passwordEntry_->clear();  // the next opening clears it anyway; no need to keep it
    return 0;
}

int EditorGate::CBF_ButtonSaveInifile(int event) {
    if (event != EVENT_COMMIT) return 0;
    editorView_.TakeTypedCell();
    editor_.SaveInifile();
    return 0;
}

int EditorGate::CBF_ButtonLoadInifile(int event) {
    if (event != EVENT_COMMIT) return 0;
    editorView_.TakeTypedCell();
    editor_.LoadInifile();
    return 0;
}

int EditorGate::CBF_ButtonSelectAll(int event) {
    if (event != EVENT_COMMIT) return 0;
    editorView_.TakeTypedCell();
    editor_.SelectAllPages();
    return 0;
}

int EditorGate::CBF_ButtonSelectNone(int event) {
    if (event != EVENT_COMMIT) return 0;
    editorView_.TakeTypedCell();
    editor_.SelectNoPages();
    return 0;
}

int EditorGate::CBF_ButtonReturnToFWUDP(int event) {
    if (event != EVENT_COMMIT) return 0;
    panels_.FWUDP->show();
    panels_.INIFILEP->hide();
    return 0;
}

int EditorGate::CBF_ButtonChangePassword(int event) {
    if (event != EVENT_COMMIT) return 0;
    const auto entries = AskForPasswordChange(panels_.INIFILEP->window());
    if (entries) {
        ChangeGatePassword(gate_, dialogs_, entries->oldPassword, entries->newPassword,
                           entries->repeatedPassword);
    }
    return 0;
}

}  // namespace vantrel
