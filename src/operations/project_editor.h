#pragma once
// What the buttons of the project editor and its password gate do, free of any toolkit:
// which dialog is asked, which box is shown, what is loaded or written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/current_paths.h"
#include "files/gate_password.h"
#include "files/project_file.h"
#include "operations/project_files.h"
#include "platform/dialogs.h"

namespace vantrel {

class ProjectEditor {
public:
    ProjectEditor(ProjectFiles& project, CurrentPaths& paths, Dialogs& dialogs,
                  ProjectEditorView& editor)
        : project_(project), paths_(paths), dialogs_(dialogs), editor_(editor) {}

    void SaveInifile();     // the editor's fields into a project file
    void LoadInifile();     // a project file into the editor's fields
    void SelectAllPages();  // every page restored into itself: column c := c - 1
    void SelectNoPages();   // no page restored: column c := -1

private:
    bool FieldsFitTheFile();
    bool PageTargetsConfirmed();
    bool SaveToChosenFile();
    bool SaveAndReport();

    ProjectFiles& project_;
    CurrentPaths& paths_;
    Dialogs& dialogs_;
    ProjectEditorView& editor_;
};

// The entries of the first pageCount pages (the only ones the restore reads) that it
// could not act on.
std::vector<PageTarget> TargetsOutOfRange(const ProjectEditorView& editor, std::uint16_t pageCount);

// Names the targets: "Restore targets outside 0 to 15:", then a line "page 5 into 99" each.
std::string TargetsOutOfRangeText(const std::vector<PageTarget>& targets, std::uint16_t pageCount);

// The first of the editor's texts too long for its field of the file, as the box that
// refuses the save says it; nothing when all fit. Counted in bytes as the file stores them.
std::optional<std::string> OverlongField(const ProjectEditorView& editor);

// Checks a confirmed password entry. True when it opens the gate; otherwise the box that
// says why (wrong password, or a damaged password file) has been shown.
bool PasswordOpensGate(const GatePassword& gate, Dialogs& dialogs, std::string_view entry);

// Changes the gate password and shows the box of the result; true when it was changed.
bool ChangeGatePassword(GatePassword& gate, Dialogs& dialogs, std::string_view oldPassword,
                        std::string_view newPassword, std::string_view repeatedPassword);

}  // namespace vantrel
