#include "cli/console.h"

#include <cerrno>
#include <csignal>

#include "cli/cli_texts.h"

namespace vantrel::cli {
namespace {

volatile std::sig_atomic_t interruptPresses = 0;
// While set, the second press is the event pump's: it abandons the restore.
volatile std::sig_atomic_t pumpTakesSecondPress = 0;

extern "C" void NoteInterrupt(int) {
    const int savedErrno = errno;
    if (interruptPresses < 2) interruptPresses = interruptPresses + 1;
    if (interruptPresses >= 2 && pumpTakesSecondPress == 0) {
        // Outside a restore the second press ends the program at once; the press that made
        // the handler step aside ends it when the handler returns.
        WriteFromHandler(cli_texts::kEndedAtOnce);
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
    NotifyInterruptPipe();
    errno = savedErrno;
}

// Ends the restore marking however the restore ends.
class RestoreScope {
public:
    explicit RestoreScope(InterruptibleEventPump& events) : events_(events) {
        events_.BeginRestore();
    }
    ~RestoreScope() { events_.EndRestore(); }
    RestoreScope(const RestoreScope&) = delete;
    RestoreScope& operator=(const RestoreScope&) = delete;

private:
    InterruptibleEventPump& events_;
};

}  // namespace

// A closed terminal (SIGHUP) or a polite kill (SIGTERM) must not cut an update between its
// first change and its restore: each counts as a Ctrl-C. Output that nobody reads any more
// (a pipe closed early) is dropped rather than ending the run.
void InstallInterruptHandler() {
    MakeInterruptPipe();
    std::signal(SIGINT, NoteInterrupt);
    CatchEndingSignals(NoteInterrupt);
}

int InterruptPresses() { return interruptPresses; }

void InterruptibleEventPump::Wait(SerialPort& port, double seconds, Waking waking) {
    WaitHandlingPresses(port, seconds, waking, {presses_, interrupts_}, [this] {
        ProcessSystemEvents();
        return StopRequested();
    });
}

void InterruptibleEventPump::ProcessSystemEvents() {
    const int presses = presses_();
    while (pressesHandled_ < presses) HandlePress(++pressesHandled_);
}

// Each press is answered on standard error as it is handled.
void InterruptibleEventPump::HandlePress(int press) {
    switch (stage_) {
        case Stage::kRestore:
            // Half a restore leaves pages of two EEPROM images: it goes on unless asked twice.
            if (press < 2) {
                console_.Note(cli_texts::kRestoreRunsOn);
                return;
            }
            console_.Note(cli_texts::kRestoreAbandoned);
            break;
        case Stage::kDownload:
            console_.Note(cli_texts::kDownloadStops);
            disarmed_ = true;
            break;
        case Stage::kOther:
            console_.Note(cli_texts::kOperationStops);
            break;
    }
    RequestStop();
}

void InterruptibleEventPump::RequestStop() {
    stopRequested_ = true;
    if (recorder != nullptr) recorder->NoteInterruption(cli_texts::kInterrupted);
}

void InterruptibleEventPump::EnterStage(Stage stage) {
    stage_ = stage;
    pumpTakesSecondPress = stage == Stage::kRestore ? 1 : 0;
}

void InterruptibleEventPump::BeginDownload(bool restoreFollows) {
    restoreFollows_ = restoreFollows;
    disarmed_ = false;
    EnterStage(Stage::kDownload);
}

// Once the stream has ended, a disarm changes nothing: the settle pause belongs to what
// follows. Before a restore, the restore must run: the new firmware may have erased the
// EEPROM, so the stop is withdrawn. A press that disarmed the download as its stream ended
// whole came too late to stop it: it counts for what follows.
void InterruptibleEventPump::EndStream(bool whole) {
    if (stage_ != Stage::kDownload) return;
    EnterStage(whole && restoreFollows_ ? Stage::kRestore : Stage::kOther);
    if (!whole || !disarmed_) return;
    if (stage_ == Stage::kRestore) {
        stopRequested_ = false;
        console_.Note(cli_texts::kRestoreRunsOn);
    } else {
        console_.Note(cli_texts::kOperationStops);
    }
}

void InterruptibleEventPump::EndDownload(bool downloaded) {
    if (!downloaded || stage_ != Stage::kRestore) EnterStage(Stage::kOther);
}

void InterruptibleEventPump::BeginRestore() { EnterStage(Stage::kRestore); }

void InterruptibleEventPump::EndRestore() { EnterStage(Stage::kOther); }

std::optional<std::string> MarkingTransfers::BackupEeprom(const ProjectSettingsRecord& project,
                                                          BackupWrite mode) {
    return transfers_.BackupEeprom(project, mode);
}

bool MarkingTransfers::RestoreEeprom(const ProjectSettingsRecord& project,
                                     const std::string* ownBackup) {
    RestoreScope restoring(events_);
    return transfers_.RestoreEeprom(project, ownBackup);
}

DownloadOutcome MarkingTransfers::DownloadFirmware(const ProjectSettingsRecord& project,
                                                   int selector, SensorStateListener* listener) {
    // The update restores the EEPROM after its new firmware when it made a backup.
    const bool restoreFollows =
        !downloadOnly_ && selector == kNewFirmwareFile && project.createEepromBackup == 1;
    events_.BeginDownload(restoreFollows);
    const DownloadOutcome downloaded = transfers_.DownloadFirmware(project, selector, listener);
    events_.EndDownload(downloaded.succeeded);
    return downloaded;
}

}  // namespace vantrel::cli
