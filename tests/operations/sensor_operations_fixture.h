#pragma once
// The update panel against recorded transfers, a scripted sensor for the connect, and
// scripted dialogs: the fixture of the panel's tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/files_test_support.h"
#include "link/port_channel.h"
#include "operations/sensor_operations.h"
#include "support/fake_project_editor.h"
#include "support/scripted_port.h"
#include "support/temporary_directory.h"
#include "transfers/download.h"

namespace vantrel {

using testing::Bytes;
using testing::ScriptedDialogs;

inline constexpr std::string_view kIdentification = "SENSOR 4711";

// Records each transfer in the shared journal; a transfer named in `failing` fails.
class RecordingTransfers final : public Transfers {
public:
    RecordingTransfers(Link& link, std::vector<std::string>& journal)
        : link_(link), journal_(journal) {}

    std::optional<std::string> BackupEeprom(const ProjectSettingsRecord&,
                                            BackupWrite mode) override {
        backupWrites.push_back(mode);
        if (!Run("backup")) return std::nullopt;
        return backupMade;
    }
    bool RestoreEeprom(const ProjectSettingsRecord&, const std::string* ownBackup) override {
        restoredOwn.push_back(ownBackup != nullptr ? std::optional<std::string>(*ownBackup)
                                                   : std::nullopt);
        return Run("restore at " + std::to_string(BaudRateFor(link_.BaudIndex())));
    }
    DownloadOutcome DownloadFirmware(const ProjectSettingsRecord&, int selector,
                                     SensorStateListener* listener) override {
        const std::string what = "download " + std::to_string(selector);
        if (std::find(refused.begin(), refused.end(), what) != refused.end()) return {};
        if (listener != nullptr) listener->LeavingApplication();
        if (onLeaving) onLeaving();
        const bool succeeded = Run(what);
        if (succeeded && listener != nullptr) listener->ApplicationStarted();
        if (onDownload) onDownload();
        return {succeeded, std::nullopt};
    }
    bool CheckFirmwareFile(const ProjectSettingsRecord&, int selector) override {
        const std::string what = "download " + std::to_string(selector);
        return std::find(refused.begin(), refused.end(), what) == refused.end();
    }
    void DisarmDownload() override { journal_.push_back("disarm"); }

    std::vector<std::string> failing;
    // Downloads whose file is refused before the restart: nothing reaches the sensor.
    std::vector<std::string> refused;
    // The text a backup hands back, and what each backup and restore was given.
    std::string backupMade = "words read from the sensor";
    std::vector<BackupWrite> backupWrites;
    std::vector<std::optional<std::string>> restoredOwn;
    // After the restart request, before the stream; and after the download returned.
    std::function<void()> onLeaving;
    std::function<void()> onDownload;
    std::function<void(const std::string& what, bool succeeded)> onRun;

private:
    bool Run(const std::string& what) {
        journal_.push_back(what);
        const bool fails = std::find_if(failing.begin(), failing.end(), [&](const auto& f) {
                               return what.rfind(f, 0) == 0;
                           }) != failing.end();
        if (onRun) onRun(what, !fails);
        return !fails;
    }

    Link& link_;
    std::vector<std::string>& journal_;
};

class RecordingControls final : public OperationControls {
public:
    explicit RecordingControls(std::vector<std::string>& journal) : journal_(journal) {}
    PortAddress Port() const override { return vantrel::testing::TestComPort(comPort); }
    std::uint16_t BaudIndex() const override { return baudIndex; }
    void ShowEepromTransferFile(const std::string& path) override { shown = path; }
    void SetBusy(bool on) override { journal_.push_back(on ? "busy 1" : "busy 0"); }
    void SetArmColour(std::uint32_t rgb) override {
        char text[16];
        std::snprintf(text, sizeof text, "colour %06X", rgb);
        journal_.push_back(text);
    }

    std::uint16_t comPort = 3;
    std::uint16_t baudIndex = 0;  // 9600 bit/s
    std::string shown;

private:
    std::vector<std::string>& journal_;
};

// What the panel shows on the progress display of an armed update.
class SequenceDisplay final : public Progress {
public:
    void Start(std::string_view, std::string_view, int) override {}
    void Advance() override {}
    void Finish() override {}
    void EnterStage(std::string_view stage) override { stages.emplace_back(stage); }

    std::vector<std::string> stages;
};

// A directory of its own for the service log, there before the members that write to it.
class LogDirectory {
public:
    LogDirectory() { path_ = testing::MakeTemporaryDirectory("vantrel-log-"); }
    ~LogDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    LogDirectory(const LogDirectory&) = delete;
    LogDirectory& operator=(const LogDirectory&) = delete;

    std::string LogPath() const { return path_ + "/state/vantrel/service.log"; }

private:
    std::string path_;
};

class SensorOperationsTest : public testing::ScratchDirectoryTest {
public:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        // The sensor answers every identification; each connect shows up in the journal.
        port.peer = [this](testing::ScriptedPort& line, const Bytes& written) {
            if (written.size() >= 2 && written[1] == CMD_IDENTIFY) {
                journal.push_back("identify at " + std::to_string(line.baudRate));
                Bytes text(kIdentification.begin(), kIdentification.end());
                text.push_back(0);
                line.ArriveAfter(0.01, testing::SensorReply(1, 0, text));
            }
        };
        paths.SetEepromBackupFile(PathIn("old/EEPROM_Backup.dat"));
        paths.SetProjectFile(PathIn("project.ini"));
    }

    void MakeReady(std::int32_t programMemoryFirst, std::int32_t createBackup) {
        project.ready = true;
        project.settings.microcontrollerNumber = 8322;
        project.settings.pageCount = 16;
        project.settings.programMemoryFirst = programMemoryFirst;
        project.settings.createEepromBackup = createBackup;
        project.settings.comment = "Release 2.0";
    }

    // A project file and both S-record files beside it, as an engineer leaves them.
    std::string WriteProject(std::int32_t microcontroller = 8322) {
        testing::FakeProjectEditor fields;
        fields.comment = "From disk";
        fields.microcontroller = microcontroller;
        fields.programMemoryFirst = 0;
        fields.createBackup = 1;
        fields.programMemoryFile = "pm.s19";
        fields.firmwareFile = "fw.s19";
        fields.SelectAllPages();
        CurrentPaths where;
        where.SetProjectFile(PathIn("project.ini"));
        ScriptedDialogs unused;
        testing::RecordingStatusWindow quiet;
        ProjectFiles writer(quiet, unused, fields, where);
        EXPECT_TRUE(writer.SaveProjectFile());
        testing::WriteBytes(PathIn("pm.s19"), "S9030000FC\n");
        testing::WriteBytes(PathIn("fw.s19"), "S9030000FC\n");
        return PathIn("project.ini");
    }

    // The journal without the busy and colour entries.
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const auto& entry : journal) {
            if (entry.rfind("busy", 0) != 0 && entry.rfind("colour", 0) != 0) {
                steps.push_back(entry);
            }
        }
        return steps;
    }

    std::vector<std::string> BusyAndColours() const {
        std::vector<std::string> marks;
        for (const auto& entry : journal) {
            if (entry.rfind("busy", 0) == 0 || entry.rfind("colour", 0) == 0) {
                marks.push_back(entry);
            }
        }
        return marks;
    }

    std::string BackupFile() const { return PathIn("EEPROM_Backup.dat"); }

    // The sensor identified by a connect, as both front ends do before an update: an update
    // with no sensor named asks for its identification before the backup. What the connect
    // left in the journal, the status text, the port's calls and the service log goes.
    void ConnectSensor() {
        panel.TryToConnect();
        journal.clear();
        status.text.clear();
        port.calls.clear();
        port.writes.clear();
        std::filesystem::remove(logDirectory.LogPath());
    }

    testing::ManualClock clock;
    testing::ScriptedPort port{clock};
    testing::RecordingStatusWindow status;
    // Every operation writes its service record; the recorder sees all the texts.
    LogDirectory logDirectory;
    ServiceLog serviceLog{logDirectory.LogPath()};
    ServiceRecorder recorder{status, serviceLog};
    testing::CountingEventPump events;
    Link link{port, clock, recorder, events};
    ScriptedDialogs dialogs;
    testing::FakeProjectEditor editor;
    CurrentPaths paths;
    ProjectFiles project{recorder, dialogs, editor, paths};
    std::vector<std::string> journal;
    RecordingTransfers transfers{link, journal};
    RecordingControls controls{journal};
    SequenceDisplay display;
    // What the operations remember lives beside the service log.
    std::string StateDir() const {
        return std::filesystem::path(logDirectory.LogPath()).parent_path().string();
    }
    BackupArchive archive{StateDir() + "/backups"};
    UpdateJournals journals{StateDir()};
    UpdateRecall recall{archive, journals, recorder};
    SensorOperations panel{link,     project,  paths,  dialogs, transfers,
                           controls, recorder, recall, display};
};

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
    return row.param.name;
}

}  // namespace vantrel
