/*
 * Carries out the project editor's commands and the password dialogs' decisions, and tells the
 * user the outcome in message boxes. Saving and loading first let the user choose a file and go on
 * only if the choice suits the command. The two password functions leave the checking to
 * GatePassword and return whether the gate opened or the password changed.
 */
#include "files/project_editor.h"

#include <string>

#include "files/file_texts.h"

namespace vantrel {
namespace {

constexpr int kPageColumns = static_cast<int>(kPageMapSize);
// Lies outside the page numbers, which start at 0.
constexpr std::int32_t kPageNotSelected = -1;

void ShowBox(Dialogs& dialogs, std::string_view title, std::string_view text) {
    dialogs.MessagePopup(std::string(title), std::string(text));
}

}  // namespace

void ProjectEditor::SaveInifile() {
    using namespace file_texts;
    switch (ChooseProjectFile(dialogs_, paths_)) {
        case kNewFileNameTyped:
            SaveAndReport();
            break;
        case kExistingFileChosen:
            // An existing file is overwritten only after the user confirms; any other answer
            // leaves it alone and shows no further box.
            if (dialogs_.ConfirmPopup(std::string(kAttentionTitle),
                                      std::string(kFileAlreadyExists)) == 1) {
                SaveAndReport();
            }
            break;
        default:
            ShowBox(dialogs_, kAttentionTitle, kNoIniFileChosen);
            break;
    }
}

// "File has been saved!" only for a file that was written; a failed write names the file
// and the system's reason, so that nobody takes an old file for the saved project.
void ProjectEditor::SaveAndReport() {
    using namespace file_texts;
    std::string reason;
    // SaveProjectFile returns 0 for success and otherwise fills in the reason shown below.
    if (project_.SaveProjectFile(&reason) == 0) {
        ShowBox(dialogs_, kInfoTitle, kFileSaved);
        return;
    }
    ShowBox(dialogs_, kAttentionTitle,
            std::string(kFileNotSaved) + paths_.ProjectFile() + "\n" + reason);
}

void ProjectEditor::LoadInifile() {
    // A newly typed name has nothing to load, so it gets the same message as a cancelled choice.
    if (ChooseProjectFile(dialogs_, paths_) == kExistingFileChosen) {
        project_.LoadProjectFile();
        return;
    }
    ShowBox(dialogs_, file_texts::kAttentionTitle, file_texts::kNoIniFileChosen);
}

void ProjectEditor::SelectAllPages() {
    for (int column = 1; column <= kPageColumns; ++column) {
        // Columns count from 1 and pages from 0, so column 1 selects page 0 and each page is
        // mapped to itself.
        editor_.SetPageSelection(column, column - 1);
    }
}

void ProjectEditor::SelectNoPages() {
    for (int column = 1; column <= kPageColumns; ++column) {
        editor_.SetPageSelection(column, kPageNotSelected);
    }
}

bool PasswordOpensGate(const GatePassword& gate, Dialogs& dialogs, std::string_view entry) {
    switch (gate.CheckPassword(entry)) {
        case GateCheck::kOpen:
            return true;
        case GateCheck::kWrong:
            ShowBox(dialogs, file_texts::kAttentionTitle, file_texts::kWrongPassword);
            return false;
        // Leaves the switch for the damage message below, which ends in false: a gate that cannot
        // be checked stays closed.
        case GateCheck::kDamaged:
            break;
    }
    const GateMessage damaged = GateDamagedMessage();
    ShowBox(dialogs, damaged.title, damaged.text);
    return false;
}

bool ChangeGatePassword(GatePassword& gate, Dialogs& dialogs, std::string_view oldPassword,
                        std::string_view newPassword, std::string_view repeatedPassword) {
    const PasswordChange result = gate.ChangePassword(oldPassword, newPassword, repeatedPassword);
    // Success and refusal both have a message, so the box appears in either case.
    const GateMessage box = PasswordChangeMessage(result);
    ShowBox(dialogs, box.title, box.text);
    return result == PasswordChange::kChanged;
}

}  // namespace vantrel
