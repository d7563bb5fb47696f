#pragma once
// The tool as the campaign runs it: the real core (link, transfers, update panel, service
// recorder, journal, archive), built from the seams by the same builder as the front ends.

#include <memory>
#include <string>
#include <string_view>

#include "files/service_log.h"
#include "files/update_journal.h"
#include "operations/update_recall.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"

namespace vantrel::campaign {

// What the tool tells the technician to do when the EEPROM is to be restored but the sensor
// does not answer.
inline constexpr std::string_view kUpdateToRestoreAdvice = "UPDATE AGAIN TO RESTORE\n";

struct ToolSeams {
    SerialPorts& ports;
    Clock& clock;
    EventPump& events;
    std::string devicePath;   // the port the technician chose
    std::string projectFile;  // the project every operation uses
    bool verifyRestoredPages = false;
};

// One run of the program: state (journal, archive, service log) lives in the state directory
// the environment names. The technician's answers: every question is answered yes but one
// that names two sensors (see AnswerOtherSensorQuestions); the backup goes into the file
// named for each update.
class CampaignTool {
public:
    explicit CampaignTool(const ToolSeams& seams);
    ~CampaignTool();
    CampaignTool(const CampaignTool&) = delete;
    CampaignTool& operator=(const CampaignTool&) = delete;

    // Connects and tells of an unfinished update, as the window's connect does.
    ServiceOutcome Connect();
    // The armed update with the backup going into backupFile.
    ServiceOutcome Update(const std::string& backupFile);
    // Finishes the unfinished update from its journal; kFailed when there is none.
    ServiceOutcome Resume();

    // ---- the technician's ways, in the words of the front end that offers each ----
    // The window's connect and its notice.
    ServiceOutcome ConnectInWindow();
    // Arm is Update: over an unfinished update the start-over question is answered yes.
    // Write file to EEPROM, the file dialog answering the file.
    ServiceOutcome RestoreInWindow(const std::string& file);
    // The command line's commands, each a run of its own: the outcome its exit code gives.
    ServiceOutcome IdentifyCommand();
    ServiceOutcome UpdateCommand(const std::string& backupFile, bool discardJournal,
                                 bool otherSensor);
    ServiceOutcome ResumeCommand(bool otherSensor);
    // How the technician answers a question that names two sensors: yes only for the
    // sensor the update ran on, which the technician knows by sight.
    void AnswerOtherSensorQuestions(bool yes);
    // Questions asked so far that named two sensors.
    int OtherSensorQuestions() const;

    std::optional<UpdateJournal> UnfinishedUpdate() const;
    // Everything the status window was shown.
    const std::string& StatusText() const;

private:
    ServiceOutcome Connect(const UnfinishedUpdateAdvice& advice);

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vantrel::campaign
