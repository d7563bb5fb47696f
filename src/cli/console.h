#pragma once
// The command line's side of the seams the core talks through: the status window is
// standard output, progress a bar on a terminal's standard error, dialogs are answered by
// the options, and Ctrl-C disarms a download, lets a restore finish, or ends an operation
// at its next event point; each press is answered on standard error at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console_writer.h"
#include "operations/front_end_transfers.h"
#include "operations/service_recorder.h"
#include "operations/sensor_operations.h"
#include "platform/event_pump.h"
#include "platform/interrupt_wake.h"
#include "platform/port_address.h"
#include "platform/progress.h"
#include "platform/serial_port.h"
#include "platform/status_window.h"

namespace vantrel::cli {

// Echoes the texts on standard output, every one of them. With quietChatter (a terminal
// without --verbose) the boot loader's answers to the records are held back: the bar
// counts them, and only the last before the next text of the program's own is shown, as
// the boot loader's last word.
class ConsoleStatusWindow final : public StatusWindow {
public:
    ConsoleStatusWindow(ConsoleWriter& console, bool echo, bool quietChatter = false)
        : console_(console), echo_(echo), quietChatter_(quietChatter) {}
    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;
    void AppendChatter(std::string_view text) override;

    // Shows the last line of the chatter held back, if any: at the end of the run.
    void ShowHeldChatter();

    // Everything appended, as bytes.
    std::string all;

private:
    ConsoleWriter& console_;
    bool echo_;
    bool quietChatter_;
    std::string heldChatter_;  // the newest chatter not shown
};

class InterruptibleEventPump;

class ConsoleProgress final : public Progress {
public:
    explicit ConsoleProgress(ConsoleWriter& console) : console_(console) {}
    void Start(std::string_view step, std::string_view unit, int total) override;
    void Advance() override;
    void Finish() override;
    // The stage names the bar of its step; a wait is a note on standard error. The verdict
    // is the command's own line at its end.
    void EnterStage(std::string_view stage) override { stage_ = stage; }
    void ShowWait(std::string_view text) override;
    void ShowVerdict(std::string_view) override { stage_.clear(); }

    // Told when a download's stream ends, whether every record was answered.
    InterruptibleEventPump* events = nullptr;

private:
    ConsoleWriter& console_;
    std::string stage_;
    // A download's stream: its records, and those answered so far.
    bool streaming_ = false;
    int streamTotal_ = 0;
    int streamAnswered_ = 0;
};

// Installs the SIGINT handler: a Ctrl-C is counted and wakes the waits; the second ends the
// process at once and says so, except while an EEPROM restore runs or is about to, where
// the event pump abandons the restore.
void InstallInterruptHandler();
// The Ctrl-C presses counted so far (at most 2).
int InterruptPresses();

// The event points of the operations: a Ctrl-C requests a stop, which a download that
// waits for its prompt or streams takes as a disarm; a restore, and the pause before the
// restore of an update whose new firmware is in, run on until a second Ctrl-C; anything
// else ends at its next check.
// Every wait sleeps in poll() on the interrupt pipe too: a press wakes it and is handled
// there, and a wait for input then returns early, as at its time-out. Without the pipe (no
// handler installed) the port keeps the time.
class InterruptibleEventPump final : public EventPump {
public:
    explicit InterruptibleEventPump(ConsoleWriter& console,
                                    std::function<int()> presses = InterruptPresses,
                                    std::function<int()> interrupts = InterruptDescriptor)
        : console_(console), presses_(std::move(presses)), interrupts_(std::move(interrupts)) {}
    void ProcessSystemEvents() override;
    bool StopRequested() const override { return stopRequested_; }
    void Wait(SerialPort& port, double seconds, Waking waking) override;
    // restoreFollows: an EEPROM restore comes once this download has brought the firmware in.
    void BeginDownload(bool restoreFollows);
    // The stream has ended; whole when the boot loader answered every record: the firmware
    // is in, and what follows is the settle pause.
    void EndStream(bool whole);
    void EndDownload(bool downloaded);
    void BeginRestore();
    void EndRestore();

    ServiceRecorder* recorder = nullptr;
    bool interrupted = false;  // a Ctrl-C has stopped something

private:
    // What a Ctrl-C does now.
    enum class Stage {
        kOther,     // ends the operation
        kDownload,  // disarms the download
        kRestore,   // the first lets the restore run, the second abandons it
    };
    void HandlePress(int press);
    void RequestStop();
    void EnterStage(Stage stage);

    ConsoleWriter& console_;
    std::function<int()> presses_;
    std::function<int()> interrupts_;
    Stage stage_ = Stage::kOther;
    bool restoreFollows_ = false;
    bool disarmed_ = false;  // this download was disarmed
    bool stopRequested_ = false;
    int pressesHandled_ = 0;
};

// Tells the event pump while a download or a restore runs, so that a Ctrl-C does what the
// transfer allows.
class MarkingTransfers final : public Transfers {
public:
    MarkingTransfers(Transfers& transfers, InterruptibleEventPump& events, bool downloadOnly)
        : transfers_(transfers), events_(events), downloadOnly_(downloadOnly) {}
    std::optional<std::string> BackupEeprom(const ProjectSettingsRecord& project,
                                            BackupWrite mode) override;
    bool RestoreEeprom(const ProjectSettingsRecord& project, const std::string* ownBackup) override;
    DownloadOutcome DownloadFirmware(const ProjectSettingsRecord& project, int selector,
                                     SensorStateListener* listener) override;
    bool CheckFirmwareFile(const ProjectSettingsRecord& project, int selector) override {
        return transfers_.CheckFirmwareFile(project, selector);
    }
    void DisarmDownload() override { transfers_.DisarmDownload(); }

private:
    Transfers& transfers_;
    InterruptibleEventPump& events_;
    bool downloadOnly_;
};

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
