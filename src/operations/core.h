#pragma once
// The one place the core is built: a front end hands over its seams and gets the link, the
// transfers, the project files, the recorder, the journals and the sensor operations, wired
// alike in the window, on the command line and in the campaign's tool.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/backup_archive.h"
#include "files/current_paths.h"
#include "files/service_log.h"
#include "files/update_journal.h"
#include "link/link.h"
#include "operations/project_files.h"
#include "operations/sensor_operations.h"
#include "operations/service_recorder.h"
#include "operations/update_recall.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/progress.h"
#include "platform/serial_port.h"
#include "platform/status_window.h"
#include "transfers/sensor_transfers.h"

namespace vantrel {

// What the core talks through; the front end owns each and outlives the core.
struct CoreSeams {
    SerialPorts& ports;
    Clock& clock;
    EventPump& events;
    StatusWindow& shown;  // where the status texts appear
    Dialogs& dialogs;
    OperationControls& controls;
    Progress& progress;
};

struct CoreOptions {
    std::vector<std::string> trustedKeyDirectories;
    // With an editor the project-file dialog chooses, and every load shows its fields there;
    // without one, every selection takes projectFile.
    ProjectEditorView* editor = nullptr;
    std::string projectFile;
    bool verifyRestoredPages = false;
    // Stands between the sensor transfers and the operations, when the front end needs to know
    // while a transfer runs.
    std::function<std::unique_ptr<Transfers>(Transfers& transfers)> wrapTransfers;
    // Where no selector shows the port: a failed open names it, and says why in these words.
    Link::OpenFailureWords openFailureWords;
};

// The core objects, in the order they are built. The recorder is the status window of the
// link and of the project files, so that every operation's texts reach its log block.
class Core {
public:
    Core(const CoreSeams& seams, CoreOptions options);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    ServiceLog log;
    ServiceRecorder recorder;
    Link link;
    CurrentPaths paths;
    ProjectFiles project;
    SensorTransfers transfers;

private:
    std::unique_ptr<Transfers> wrappedTransfers_;

public:
    BackupArchive archive;
    UpdateJournals journals;
    UpdateRecall recall;
    SensorOperations operations;
};

}  // namespace vantrel
