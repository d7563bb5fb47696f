#include <string>

#include "transfers/download.h"

namespace vantrel {

// A refused file's signature is noted as the download would note it, so that the refusal is
// reported as one of the download's; a file that passes is noted by its download.
bool FirmwareDownload::CheckFile(const ProjectSettingsRecord& project, int selector) {
    const SignatureRules rules{trustedKeyDirectories_, project.signingKeyId};
    std::string contents;
    const FirmwareFileCheck check =
        CheckFirmwareFile(SrecordPathOf(project, selector), rules, contents);
    if (check.ok) return true;
    signatures.Note(check.signature);
    link_.Status().Append(check.statusText);
    return false;
}

}  // namespace vantrel
