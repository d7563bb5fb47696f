#pragma once
// What a Ctrl-C does on the command line: it disarms a download, lets a restore finish, or
// ends an operation at its next event point; each press is answered on standard error at
// once.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "cli/console_writer.h"
#include "operations/front_end_transfers.h"
#include "operations/service_recorder.h"
#include "platform/event_pump.h"
#include "platform/interrupt_wake.h"
#include "platform/serial_port.h"

namespace vantrel::cli {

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

}  // namespace vantrel::cli
