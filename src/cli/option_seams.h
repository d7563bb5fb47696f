#pragma once
// The seams the options answer on the command line: the backup-file dialog, the question of
// replacing a backup file, the project file, and the port and rate selectors.

#include <cstdint>
#include <string>
#include <utility>

#include "operations/sensor_operations.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/port_address.h"
#include "platform/status_window.h"

namespace vantrel::cli {

// Answers the backup-file dialog with the path of the options; an existing backup file is
// replaced only with --overwrite, and a refusal names it. Without --overwrite a new backup
// file never replaces one that another program made meanwhile. The project file is taken as
// given (ProjectFileOfOptions), never asked for.
class AnsweringDialogs final : public Dialogs {
public:
    AnsweringDialogs(std::string backupFile, bool overwrite, StatusWindow& status)
        : backupFile_(std::move(backupFile)), overwrite_(overwrite), status_(&status) {}
    // The refusal goes to the status window given later, once the core that records it
    // is built (ReportTo).
    AnsweringDialogs(std::string backupFile, bool overwrite)
        : backupFile_(std::move(backupFile)), overwrite_(overwrite) {}
    void ReportTo(StatusWindow& status) { status_ = &status; }
    FileSelectResult FileSelectPopup(const FileSelectRequest& request, std::string& path) override;
    void MessagePopup(const std::string&, const std::string&) override {}
    bool ConfirmPopup(const std::string& title, const std::string& message) override;

private:
    std::string backupFile_;
    bool overwrite_;
    StatusWindow* status_ = nullptr;
    std::string backupAnswered_;
};

// A path of the options as an absolute path; as given when the system cannot tell.
std::string Absolute(const std::string& path);

// The project file of the options, made absolute, as the choice of every selection.
ProjectFileChoice ProjectFileOfOptions(const std::string& projectFile, CurrentPaths& paths);

// The selectors of the options.
class OptionControls final : public OperationControls {
public:
    OptionControls(PortAddress port, std::uint16_t baudIndex, EventPump& events)
        : port_(std::move(port)), baudIndex_(baudIndex), events_(events) {}
    PortAddress Port() const override { return port_; }
    std::uint16_t BaudIndex() const override { return baudIndex_; }
    void ShowEepromTransferFile(const std::string&) override {}
    // An operation's end is no point to stop it at: its record is still to be written.
    void SetBusy(bool on) override {
        if (on) events_.ProcessSystemEvents();
    }
    void SetArmColour(std::uint32_t) override {}

private:
    PortAddress port_;
    std::uint16_t baudIndex_;
    EventPump& events_;
};

}  // namespace vantrel::cli
