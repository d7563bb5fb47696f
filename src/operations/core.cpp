/*
 * Builds the core's objects from the front end's seams and options. Members are initialised in the
 * order the class declares them, each from ones already built: the link and the project files get
 * the recorder as their status window, and the operations come last. The constructor's body then
 * sets what needs the finished transfers.
 */
#include "operations/core.h"

#include <string>
#include <utility>

#include "operations/operation_texts.h"
#include "platform/places.h"

namespace vantrel {
namespace {

ProjectFiles MakeProjectFiles(StatusWindow& status, Dialogs& dialogs, CurrentPaths& paths,
                              const CoreOptions& options) {
    if (options.editor != nullptr) return ProjectFiles(status, dialogs, *options.editor, paths);
    return ProjectFiles(status, paths, ChoiceOfFile(options.projectFile, paths));
}

std::unique_ptr<Transfers> WrappedTransfers(const CoreOptions& options, Transfers& transfers) {
    // Null without a wrapper; the operations then use the transfers directly.
    return options.wrapTransfers ? options.wrapTransfers(transfers) : nullptr;
}

}  // namespace

Core::Core(const CoreSeams& seams, CoreOptions options)
    : recorder(seams.shown, log),
      link(seams.ports, seams.clock, recorder, seams.events, std::move(options.openFailureWords)),
      project(MakeProjectFiles(recorder, seams.dialogs, paths, options)),
      transfers(link, paths, seams.controls, seams.progress,
                std::move(options.trustedKeyDirectories)),
      wrappedTransfers_(WrappedTransfers(options, transfers)),
      journals(StateDirectory()),
      recall(archive, journals, recorder),
      operations(link, project, paths, seams.dialogs,
                 wrappedTransfers_ ? *wrappedTransfers_ : static_cast<Transfers&>(transfers),
                 seams.controls, recorder, recall, seams.progress) {
    transfers.eeprom.verifyRestoredPages = options.verifyRestoredPages;
    // Captures the dialogs object itself, which outlives the core, and not seams, which may be
    // gone after construction.
    transfers.eeprom.mayReplaceWithErasedImage = [&dialogs = seams.dialogs] {
        return dialogs.ConfirmPopup(std::string(operation_texts::kAttentionTitle),
                                    std::string(operation_texts::kReplaceWithErasedImage));
    };
    recorder.SetSignatures(&transfers.download.signatures);
}

// Runs before the members are destroyed, so the port closes while the recorder and the transfers
// still exist.
Core::~Core() { link.ClosePort(); }

}  // namespace vantrel
