#pragma once
// The command line's side of the seams the core talks through: the status window is
// standard output, progress a bar on a terminal's standard error, dialogs are answered by
// the options, and Ctrl-C disarms a download or ends an operation at its next event point.

#include <cstdint>
#include <string>
#include <vector>

#include "files/project_file.h"
#include "operations/update_panel.h"
#include "platform/event_pump.h"
#include "platform/progress.h"
#include "platform/rs232.h"
#include "platform/status_window.h"
#include "transfers/transfers.h"

namespace vantrel::cli {

class ConsoleStatusWindow final : public StatusWindow {
public:
    explicit ConsoleStatusWindow(bool echo) : echo_(echo) {}
    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;

    // Every piece appended, in order.
    std::vector<std::string> pieces;

private:
    bool echo_;
};

class ConsoleProgress final : public Progress {
public:
    ConsoleProgress();
    void Start(std::string_view step, std::string_view unit, int total) override;
    void Advance() override;
    void Finish() override;

private:
    void Draw();

    bool terminal_;
    std::string step_;
    std::string unit_;
    int total_ = 0;
    int done_ = 0;
};

// Thrown from an event point after Ctrl-C while no download runs.
struct OperationInterrupted {};

// Installs the SIGINT handler: the first Ctrl-C is noted, the second ends the process.
void InstallInterruptHandler();

// The event points of the operations: after Ctrl-C, a download in progress is disarmed and
// anything else ends there.
class InterruptibleEventPump final : public EventPump {
public:
    void ProcessSystemEvents() override;

    Transfers* transfers = nullptr;
    bool downloading = false;
    bool interrupted = false;
};

// Tells the event pump while a download runs.
class DownloadMarkingTransfers final : public Transfers {
public:
    DownloadMarkingTransfers(Transfers& transfers, InterruptibleEventPump& events)
        : transfers_(transfers), events_(events) {}
    void BackupEeprom(const ProjectSettingsRecord& project) override {
        transfers_.BackupEeprom(project);
    }
    void RestoreEeprom(const ProjectSettingsRecord& project) override {
        transfers_.RestoreEeprom(project);
    }
    void DownloadFirmware(const ProjectSettingsRecord& project, int selector) override;
    void DisarmDownload() override { transfers_.DisarmDownload(); }

private:
    Transfers& transfers_;
    InterruptibleEventPump& events_;
};

// Answers the project and backup-file dialogs with the paths of the options.
class AnsweringDialogs final : public Dialogs {
public:
    AnsweringDialogs(std::string projectFile, std::string backupFile, bool overwrite)
        : projectFile_(std::move(projectFile)),
          backupFile_(std::move(backupFile)),
          overwrite_(overwrite) {}
    int FileSelectPopup(const FileSelectRequest& request, std::string& path) override;
    void MessagePopup(const std::string&, const std::string&) override {}
    int ConfirmPopup(const std::string&, const std::string&) override { return overwrite_ ? 1 : 0; }
    std::optional<std::vector<std::string>> FilePopupDirHistory() override;

private:
    std::string projectFile_;
    std::string backupFile_;
    bool overwrite_;
    std::vector<std::string> directories_;
};

class OptionControls final : public UpdatePanelControls {
public:
    OptionControls(std::uint16_t port, std::uint16_t baudIndex, EventPump& events)
        : port_(port), baudIndex_(baudIndex), events_(events) {}
    std::uint16_t ComPort() const override { return port_; }
    std::uint16_t BaudIndex() const override { return baudIndex_; }
    void ShowEepromTransferFile(const std::string&) override {}
    void SetBusy(int) override { events_.ProcessSystemEvents(); }
    void SetArmColour(std::uint32_t) override {}

private:
    std::uint16_t port_;
    std::uint16_t baudIndex_;
    EventPump& events_;
};

// Holds what a project file loads; nobody edits it here.
class ProjectRecord final : public ProjectEditorView {
public:
    void EmptyComment() override { settings_.comment.clear(); }
    void AppendComment(const std::string& text) override { settings_.comment += text; }
    std::string Comment() const override { return settings_.comment; }
    std::int32_t MicrocontrollerNumber() const override { return settings_.microcontrollerNumber; }
    void SetMicrocontrollerNumber(std::int32_t n) override { settings_.microcontrollerNumber = n; }
    std::int32_t ProgramMemoryFirst() const override { return settings_.programMemoryFirst; }
    void SetProgramMemoryFirst(std::int32_t v) override { settings_.programMemoryFirst = v; }
    std::int32_t CreateEepromBackup() const override { return settings_.createEepromBackup; }
    void SetCreateEepromBackup(std::int32_t v) override { settings_.createEepromBackup = v; }
    std::string ProgramMemoryFileName() const override { return settings_.programMemoryFileName; }
    void SetProgramMemoryFileName(const std::string& n) override {
        settings_.programMemoryFileName = n;
    }
    std::string FirmwareFileName() const override { return settings_.firmwareFileName; }
    void SetFirmwareFileName(const std::string& n) override { settings_.firmwareFileName = n; }
    std::int32_t PageSelection(int column) const override;
    void SetPageSelection(int column, std::int32_t value) override;

private:
    ProjectSettingsRecord settings_;
};

// A port number whose device is a path given on the command line rather than COM<n>.
class NamedDevicePort final : public Rs232 {
public:
    NamedDevicePort(Rs232& port, std::string devicePath)
        : port_(port), devicePath_(std::move(devicePath)) {}
    int OpenComConfig(int port, const std::string&, long baudRate, int parity, int dataBits,
                      int stopBits, int inputQueueSize, int outputQueueSize) override {
        return port_.OpenComConfig(port, devicePath_, baudRate, parity, dataBits, stopBits,
                                   inputQueueSize, outputQueueSize);
    }
    int CloseCom(int port) override { return port_.CloseCom(port); }
    int SetComTime(int port, double seconds) override { return port_.SetComTime(port, seconds); }
    int SetCTSMode(int port, int mode) override { return port_.SetCTSMode(port, mode); }
    int SetXMode(int port, int mode) override { return port_.SetXMode(port, mode); }
    int FlushInQ(int port) override { return port_.FlushInQ(port); }
    int FlushOutQ(int port) override { return port_.FlushOutQ(port); }
    int ComWrt(int port, const std::uint8_t* bytes, int count) override {
        return port_.ComWrt(port, bytes, count);
    }
    int ComRd(int port, std::uint8_t* buffer, int count) override {
        return port_.ComRd(port, buffer, count);
    }
    int ComRdTerm(int port, std::uint8_t* buffer, int count, int terminationByte) override {
        return port_.ComRdTerm(port, buffer, count, terminationByte);
    }
    int GetInQLen(int port) override { return port_.GetInQLen(port); }
    int GetOutQLen(int port) override { return port_.GetOutQLen(port); }
    int GetComStat(int port) override { return port_.GetComStat(port); }
    void WaitForInput(int port, double maxSeconds) override {
        port_.WaitForInput(port, maxSeconds);
    }

private:
    Rs232& port_;
    std::string devicePath_;
};

}  // namespace vantrel::cli
