#include "operations/core.h"

#include <utility>

#include "platform/places.h"

namespace vantrel {
namespace {

ProjectFiles MakeProjectFiles(StatusWindow& status, Dialogs& dialogs, CurrentPaths& paths,
                              const CoreOptions& options) {
    if (options.editor != nullptr) return ProjectFiles(status, dialogs, *options.editor, paths);
    return ProjectFiles(status, paths, ChoiceOfFile(options.projectFile, paths));
}

std::unique_ptr<StatusWindow> WrappedStatus(const CoreOptions& options, StatusWindow& recorder) {
    return options.wrapLinkStatus ? options.wrapLinkStatus(recorder) : nullptr;
}

std::unique_ptr<Transfers> WrappedTransfers(const CoreOptions& options, Transfers& transfers) {
    return options.wrapTransfers ? options.wrapTransfers(transfers) : nullptr;
}

}  // namespace

Core::Core(const CoreSeams& seams, CoreOptions options)
    : recorder(seams.shown, log),
      linkStatus_(WrappedStatus(options, recorder)),
      link(seams.ports, options.programDirectory, seams.clock,
           linkStatus_ ? *linkStatus_ : recorder, seams.events),
      project(MakeProjectFiles(recorder, seams.dialogs, paths, options)),
      transfers(link, paths, seams.controls, seams.progress,
                std::move(options.trustedKeyDirectories)),
      wrappedTransfers_(WrappedTransfers(options, transfers)),
      journals(StateDirectory()),
      recall(archive, journals, recorder),
      panel(link, project, paths, seams.dialogs,
            wrappedTransfers_ ? *wrappedTransfers_ : static_cast<Transfers&>(transfers),
            seams.controls, &recorder, &recall, &seams.progress) {
    transfers.eeprom.VerifyRestoredPages = options.verifyRestoredPages;
    recorder.SetSignatures(&transfers.download.Signatures);
    link.DevicePath = options.devicePath;
    if (!options.devicePath.empty()) recorder.SetPortName(options.devicePath);
}

Core::~Core() { link.ClosePort(); }

}  // namespace vantrel
