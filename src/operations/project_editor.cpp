#include "operations/project_editor.h"

#include <algorithm>
#include <array>
#include <string>

#include "operations/operation_texts.h"

namespace vantrel {
namespace {

constexpr int kPageColumns = static_cast<int>(kPageMapSize);

void ShowBox(Dialogs& dialogs, std::string_view title, std::string_view text) {
    dialogs.MessagePopup(std::string(title), std::string(text));
}

}  // namespace

std::vector<PageTarget> TargetsOutOfRange(const ProjectEditorView& editor,
                                          std::uint16_t pageCount) {
    std::array<std::int32_t, kPageMapSize> pageMap{};
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        pageMap[page] = editor.PageSelection(static_cast<int>(page) + 1);
    }
    return TargetsOutOfRange(pageMap, pageCount);
}

std::string TargetsOutOfRangeText(const std::vector<PageTarget>& targets, std::uint16_t pageCount) {
    using namespace operation_texts;
    std::string text = std::string(kTargetsOutOfRange) + std::to_string(pageCount - 1);
    text += kTargetsColon;
    for (const PageTarget& entry : targets) {
        text += kTargetPage;
        text += std::to_string(entry.page);
        text += kTargetInto;
        text += std::to_string(entry.target);
    }
    return text;
}

std::optional<std::string> OverlongField(const ProjectEditorView& editor) {
    using namespace operation_texts;
    const struct {
        std::string_view name;
        std::string text;
        std::size_t limit;
    } fields[] = {
        {kCommentField, editor.Comment(), kMaxCommentLength},
        {kProgramMemoryFileField, editor.ProgramMemoryFileName(), kMaxSrecordFileNameLength},
        {kFirmwareFileField, editor.FirmwareFileName(), kMaxSrecordFileNameLength},
    };
    for (const auto& field : fields) {
        if (field.text.size() <= field.limit) continue;
        return std::string(kFileNotSaved) + std::string(field.name) + std::string(kFieldHas) +
               std::to_string(field.text.size()) + std::string(kFieldAtMost) +
               std::to_string(field.limit) + std::string(kFieldBytes);
    }
    return std::nullopt;
}

// The file keeps only what fits its fields; a cut name would name another S-record file,
// so a text too long is refused before anything is asked or written.
bool ProjectEditor::FieldsFitTheFile() {
    const auto overlong = OverlongField(editor_);
    if (overlong) ShowBox(dialogs_, operation_texts::kAttentionTitle, *overlong);
    return !overlong;
}

// The restore skips a page whose target the sensor does not have and still reports
// success, so such a map is saved only when the engineer means it. Without an accepted
// number there is no page count to judge by; the save says so afterwards.
bool ProjectEditor::PageTargetsConfirmed() {
    const auto geometry = FindMicrocontroller(editor_.MicrocontrollerNumber());
    if (!geometry) return true;
    const auto targets = TargetsOutOfRange(editor_, geometry->pageCount);
    if (targets.empty()) return true;
    const std::string question = TargetsOutOfRangeText(targets, geometry->pageCount) +
                                 std::string(operation_texts::kSaveAnyway);
    return dialogs_.ConfirmPopup(std::string(operation_texts::kAttentionTitle), question);
}

// The dialog makes its choice the current project file; when nothing is saved or loaded
// there, the file that was current is put back.
void ProjectEditor::SaveInifile() {
    if (!FieldsFitTheFile() || !PageTargetsConfirmed()) return;
    const std::string inForce = paths_.ProjectFile();
    if (!SaveToChosenFile()) paths_.SetProjectFile(inForce);
}

bool ProjectEditor::SaveToChosenFile() {
    using namespace operation_texts;
    switch (ChooseProjectFile(dialogs_, paths_)) {
        case FileSelectResult::kNewFileNameTyped:
            return SaveAndReport();
        case FileSelectResult::kExistingFileChosen:
            return dialogs_.ConfirmPopup(std::string(kAttentionTitle),
                                         std::string(kFileAlreadyExists)) &&
                   SaveAndReport();
        default:
            ShowBox(dialogs_, kAttentionTitle, kNoIniFileChosen);
            return false;
    }
}

// "File has been saved!" only for a file that was written; a failed write names the file
// and the system's reason, so that nobody takes an old file for the saved project.
bool ProjectEditor::SaveAndReport() {
    using namespace operation_texts;
    if (const auto saved = project_.SaveProjectFile(); !saved) {
        ShowBox(dialogs_, kAttentionTitle,
                std::string(kFileNotSaved) + paths_.ProjectFile() + "\n" + saved.Reason());
        return false;
    }
    // Not the project in force: Read project file makes it so, with its S-record files.
    project_.ready = false;
    // A project without an accepted number has no EEPROM geometry: every operation
    // refuses it, which the engineer must hear now rather than at the sensor.
    const std::int32_t number = project_.settings.microcontrollerNumber;
    if (FindMicrocontroller(number)) {
        ShowBox(dialogs_, kInfoTitle, kFileSaved);
    } else {
        ShowBox(dialogs_, kAttentionTitle,
                std::string(kFileSaved) + std::string(kNumberNotAccepted) + std::to_string(number) +
                    std::string(kProjectNotUsable));
    }
    return true;
}

// The editor's fields take the file, and so does the project's record behind them; it is
// no longer the project that was read, so nothing runs on it until one is read again.
void ProjectEditor::LoadInifile() {
    const std::string inForce = paths_.ProjectFile();
    if (ChooseProjectFile(dialogs_, paths_) == FileSelectResult::kExistingFileChosen) {
        project_.LoadProjectFile();
        project_.ready = false;
        return;
    }
    paths_.SetProjectFile(inForce);
    ShowBox(dialogs_, operation_texts::kAttentionTitle, operation_texts::kNoIniFileChosen);
}

void ProjectEditor::SelectAllPages() {
    for (int column = 1; column <= kPageColumns; ++column) {
        editor_.SetPageSelection(column, column - 1);
    }
}

void ProjectEditor::SelectNoPages() {
    for (int column = 1; column <= kPageColumns; ++column) {
        editor_.SetPageSelection(column, kPageNotRestored);
    }
}

bool PasswordOpensGate(const GatePassword& gate, Dialogs& dialogs, std::string_view entry) {
    switch (gate.CheckPassword(entry)) {
        case GateCheck::kOpen:
            return true;
        case GateCheck::kWrong:
            ShowBox(dialogs, operation_texts::kAttentionTitle, operation_texts::kWrongPassword);
            return false;
        case GateCheck::kDamaged:
            break;
    }
    const GateMessage damaged = GateDamagedMessage();
    ShowBox(dialogs, damaged.title, damaged.text);
    return false;
}

bool ChangeGatePassword(GatePassword& gate, Dialogs& dialogs, std::string_view oldPassword,
                        std::string_view newPassword, std::string_view repeatedPassword) {
    const auto outcome = gate.ChangePassword(oldPassword, newPassword, repeatedPassword);
    const GateMessage box = PasswordChangeMessage(outcome);
    ShowBox(dialogs, box.title, box.text);
    return outcome.result == PasswordChange::kChanged;
}

}  // namespace vantrel
