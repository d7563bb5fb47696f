#pragma once
// The window's wiring in one table: every control the program names, with its name in the
// resource, the kind it must be there, its help, whether an operation dims it, and what
// it does. The resource's names appear nowhere else in the program.

#include <span>

struct QMetaObject;

namespace vantrel {

class Application;

enum class PanelId { kMainWindow, kUpdatePanel, kEditorPanel, kPasswordPanel };

enum class ControlId {
    kConnectButton,
    kComPortSelector,
    kBaudRateSelector,
    kBackupButton,
    kRestoreButton,
    kBackupFileDisplay,
    kProjectFileButton,
    kClearButton,
    kArmButton,
    kDisarmButton,
    kStatusWindow,
    kTransferProgress,
    kVerifyRestoreSwitch,
    kComment,
    kPageGrid,
    kMicrocontroller,
    kProgramMemoryFirst,
    kCreateBackup,
    kProgramMemoryFileName,
    kFirmwareFileName,
    kSaveProjectButton,
    kLoadProjectButton,
    kSelectAllButton,
    kSelectNoneButton,
    kReturnButton,
    kChangePasswordButton,
    kProjectFileDisplay,
    kPasswordEntry,
};

using Handler = void (*)(Application&);

struct ControlRow {
    ControlId id;
    PanelId panel;
    const char* name;
    const QMetaObject* kind;
    // Right-click help, tooltip and accessible description; none without.
    const char* help = nullptr;
    // Dimmed while an operation runs.
    bool busy = false;
    // A button's click, an entry's Enter.
    Handler onCommit = nullptr;
};

// The panels in the order they are loaded, with the handlers of their window events.
struct PanelRow {
    PanelId id;
    const char* name;
    bool insideMainWindow = false;
    Handler onClose = nullptr;
    Handler onLeftDoubleClick = nullptr;
    Handler onRightDoubleClick = nullptr;
};

std::span<const PanelRow> PanelTable();
std::span<const ControlRow> ControlTable();
const PanelRow& RowOf(PanelId id);
const ControlRow& RowOf(ControlId id);

}  // namespace vantrel
