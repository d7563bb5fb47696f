/*
 * Checks S-record files without a sensor and reports which of them pass. Run takes the required
 * key from the project file, when one is named, hands it with the file names to VerifyFiles and
 * turns the checks into an exit code. The same list of checks then feeds either the JSON report or
 * the console listing with its verdict line, so exit code and output rest on one result.
 */
#include "cli/verify_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/json_report.h"
#include "platform/places.h"
#include "platform/program_dir.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

class VerifyCommand final : public Command {
public:
    VerifyCommand()
        : Command("verify", "check S-record files as an update would: records and signature") {}

    void DeclareOptions(CLI::App& command, CommandOptions& options) const override {
        command.add_option("files", options.verifyFiles, "S-record files")->required();
        command.add_option("--project", options.projectFile,
                           "project file (INI) whose required signing key applies");
        command.add_flag("--json", options.json, "print one JSON object");
    }

    // Exit code 0 only when every file would be taken by an update.
    int Run(const CommandOptions& options) const override {
        std::string requiredKeyId;
        if (!options.projectFile.empty()) {
            ProjectSettingsRecord project;
            // The project is loaded before the listed files are checked, so one that cannot be
            // used ends the run as a usage error with no file reported.
            if (const auto loaded = LoadProjectFile(options.projectFile, project); !loaded) {
                return UsageError(options, {"--project: cannot be used: " + options.projectFile +
                                                ": " + loaded.Reason(),
                                            false});
            }
            requiredKeyId = project.signingKeyId;
        }
        const auto verified = VerifyFiles(options.verifyFiles, requiredKeyId, ProgramDirectory());
        // Worked out before the output branches, because the JSON report carries the exit code
        // too.
        const int exitCode = AllVerified(verified) ? kSucceeded : kOperationFailed;
        if (options.json) {
            std::cout << JsonVerifyReport(verified, exitCode) << std::flush;
            return exitCode;
        }
        auto console = StandardConsole();
        PrintVerifyResult(console, verified);
        return exitCode;
    }
};

}  // namespace

const Command& commands::Verify() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const VerifyCommand command;
    return command;
}

// The results keep the order of the names given, and a file named twice is checked and listed
// twice. A refused file does not end the loop, so one run reports on the whole list.
std::vector<VerifiedFile> VerifyFiles(const std::vector<std::string>& files,
                                      const std::string& requiredKeyId,
                                      const std::string& programDirectory) {
    const SignatureRules rules{TrustedKeyDirectories(programDirectory), requiredKeyId};
    std::vector<VerifiedFile> verified;
    for (const auto& file : files) {
        std::string contents;
        FirmwareFileCheck check = CheckFirmwareFile(file, rules, contents);
        // Named as the download names it, not as a damaged S-record file.
        if (const auto kind = FirmwareKindWords(FirmwareKindOfFile(file));
            !check.ok && !kind.empty()) {
            // Only the reason of a check that has already failed is replaced; a file that passed
            // keeps its result whatever kind it looks like.
            check.reason = "not an S-record file: looks like " + std::string(kind);
        }
        verified.push_back({file, std::move(check)});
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
            // Passing and being signed are separate: a file whose check is ok without a verified
            // signature is listed as unsigned in the branch below, not as refused.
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
    // An empty list would count as verified, but the files option is required, so the command does
    // not get here without a file.
    return std::all_of(verified.begin(), verified.end(),
                       [](const VerifiedFile& one) { return one.check.ok; });
}

void PrintVerifyResult(ConsoleWriter& console, const std::vector<VerifiedFile>& verified) {
    console.Status(VerifyListing(verified));
    console.Close();
    console.Note(VerifyVerdictLine(verified));
}

std::string VerifyVerdictLine(const std::vector<VerifiedFile>& verified) {
    const auto refused = std::count_if(verified.begin(), verified.end(),
                                       [](const VerifiedFile& one) { return !one.check.ok; });
    // The noun follows the number right before it, which in the failure line is the total: one
    // refused file out of one gives "1 of 1 file refused".
    const auto files = [](std::size_t count) {
        return std::to_string(count) + (count == 1 ? " file" : " files");
    };
    if (refused == 0) return "verify succeeded: " + files(verified.size()) + " good\n";
    return "verify failed: " + std::to_string(refused) + " of " + files(verified.size()) +
           " refused\n";
}

}  // namespace vantrel::cli
