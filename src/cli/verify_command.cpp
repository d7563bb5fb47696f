#include "cli/verify_command.h"

#include <algorithm>

#include "cli/cli_texts.h"
#include "platform/places.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {

std::vector<VerifiedFile> VerifyFiles(const std::vector<std::string>& files,
                                      const std::string& requiredKeyId,
                                      const std::string& programDirectory) {
    const SignatureRules rules{TrustedKeyDirectories(programDirectory), requiredKeyId};
    std::vector<VerifiedFile> verified;
    for (const auto& file : files) {
        std::string contents;
        verified.push_back({file, CheckFirmwareFile(file, rules, contents)});
    }
    return verified;
}

std::string VerifyListing(const std::vector<VerifiedFile>& verified) {
    std::string text;
    for (const auto& [file, check] : verified) {
        text += Utf8TextFromBytes(file) + ": ";
        if (!check.ok) {
            text += std::string(cli_texts::kVerifyRefused) + Utf8TextFromBytes(check.reason);
        } else if (check.signature.verified) {
            const auto& signature = check.signature;
            text += std::string(cli_texts::kVerifiedSigned) + signature.keyId + " (" +
                    Utf8TextFromBytes(signature.keyComment) + "): \"" +
                    Utf8TextFromBytes(signature.trustedComment) + "\"";
        } else {
            text += cli_texts::kVerifiedUnsigned;
        }
        text += "\n";
    }
    return text;
}

bool AllVerified(const std::vector<VerifiedFile>& verified) {
    return std::all_of(verified.begin(), verified.end(),
                       [](const VerifiedFile& one) { return one.check.ok; });
}

}  // namespace vantrel::cli
