/*
 * Builds the JSON texts that commands print: the result of a run, a usage problem, an error, a
 * verification and the journals. Text from sensors, files and options passes through Text, because
 * JSON strings must be UTF-8, and every report leaves through Dump. Keys keep the order in which
 * they are added, so the order of the statements is the order of the output.
 */
#include "cli/json_report.h"

#include <nlohmann/json.hpp>

#include "cli/console_writer.h"
#include "cli/verdict.h"
#include "operations/front_end_files.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

using json = nlohmann::ordered_json;

std::string Text(std::string_view bytes) { return Utf8TextFromBytes(bytes); }

// Line by line, so that one line's stray byte does not change how the others read.
std::string TextByLines(std::string_view bytes) {
    std::string text;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        // The LF stays with its line, so the pieces join up with the same line ends: "ab\ncd" is
        // read as "ab\n" and "cd". Each pass takes at least one byte, which ends the loop.
        const auto line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        text += Text(line);
        bytes.remove_prefix(line.size());
    }
    return text;
}

// The non-blank lines, trimmed, as the service log keeps a status.
json Lines(std::string_view bytes) {
    // Made an array at once, so a status without text gives [] and not null.
    json lines = json::array();
    for (const auto& line : SplitLines(bytes)) {
        const auto trimmed = TrimBlanks(line);
        if (!trimmed.empty()) lines.push_back(Text(trimmed));
    }
    return lines;
}

// Lets a reader tell a value that is absent from one that is text.
json OrNull(std::string_view text) { return text.empty() ? json(nullptr) : json(Text(text)); }

// The keys that open the run, usage and error reports, in this order.
json Common(const CommandOptions& options) {
    return {
        {"operation", Text(options.operation)},
        {"port", Text(options.port)},
        {"rate", options.bitRate},
    };
}

json SignatureJson(const std::optional<FirmwareSignature>& signature) {
    // No signature gives null in place of the object.
    if (!signature) return nullptr;
    return {
        {"file", Text(signature->file)},
        {"keyId", OrNull(signature->keyId)},
        {"keyComment", signature->verified ? OrNull(signature->keyComment) : json(nullptr)},
        {"trustedComment",
         signature->verified ? json(Text(signature->trustedComment)) : json(nullptr)},
        {"verified", signature->verified},
        {"refusal", OrNull(signature->refusal)},
    };
}

// Any byte that still slipped past the rule becomes U+FFFD rather than an exception.
std::string Dump(const json& report) {
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JsonReport(const CommandOptions& options, const CommandResult& result,
                       bool withIdentificationBefore) {
    const OperationResult& done = result.operation;
    json report = Common(options);
    // This key and identificationBefore appear only when they apply; failedStep, records and
    // signature are present in every run report, as null where there is nothing to tell.
    if (options.dryRun) report["dryRun"] = true;
    report["identification"] = Text(done.identificationAfter);
    if (withIdentificationBefore) report["identificationBefore"] = Text(done.identificationBefore);
    report["outcome"] = std::string(ServiceOutcomeWord(done.outcome));
    report["exitCode"] = result.exitCode;
    // Setting null first gives the key its place whether or not a step failed.
    report["failedStep"] = nullptr;
    if (done.failedStep) report["failedStep"] = std::string(FailedStepWord(*done.failedStep));
    // The same status twice: here with its line ends and blanks, in texts as trimmed lines without
    // the empty ones.
    report["status"] = TextByLines(result.status);
    report["texts"] = Lines(result.status);
    report["records"] = nullptr;
    if (done.records) {
        report["records"] = {{"total", done.records->total},
                             {"sent", done.records->sent},
                             {"answered", done.records->answered}};
    }
    report["signature"] = SignatureJson(done.signature);
    report["durationSeconds"] = result.seconds;
    return Dump(report);
}

// For a command refused before it ran: no identification or status, no texts, and a duration of
// zero.
std::string JsonUsageReport(const CommandOptions& options, std::string_view problem) {
    json report = Common(options);
    report["outcome"] = std::string(ServiceOutcomeWord(ServiceOutcome::kFailed));
    report["exitCode"] = static_cast<int>(kUsageError);
    report["failedStep"] = std::string(FailedStepWord(UpdateStep::kUsage));
    report["usageError"] = Text(problem);
    report["texts"] = json::array();
    report["durationSeconds"] = 0.0;
    return Dump(report);
}

std::string JsonErrorReport(const CommandOptions& options, std::string_view error) {
    json report = Common(options);
    report["outcome"] = std::string(ServiceOutcomeWord(ServiceOutcome::kFailed));
    report["exitCode"] = static_cast<int>(kOperationFailed);
    // The error comes without a step, so this stays null, and no duration is given.
    report["failedStep"] = nullptr;
    report["error"] = Text(error);
    report["texts"] = json::array();
    return Dump(report);
}

std::string JsonVerifyReport(const std::vector<VerifiedFile>& verified, int exitCode) {
    json files = json::array();
    for (const auto& [file, check] : verified) {
        files.push_back({
            {"file", Text(file)},
            {"ok", check.ok},
            {"refusal", OrNull(check.reason)},
            {"signature", SignatureJson(check.signature.required
                                            ? std::optional<FirmwareSignature>(check.signature)
                                            : std::nullopt)},
        });
    }
    // A braced list in which each element is a pair that starts with a string becomes an object,
    // not an array.
    return Dump(json{{"operation", "verify"}, {"files", files}, {"exitCode", exitCode}});
}

std::string JsonJournals(const std::vector<UpdateJournal>& journals) {
    json list = json::array();
    for (const auto& journal : journals) {
        // Whole seconds since the clock's epoch; the fraction is cut off, so 12.9 becomes 12.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(journal.started.time_since_epoch());
        list.push_back({
            {"port", Text(journal.port)},
            {"started", seconds.count()},
            {"identificationBefore", Text(journal.identificationBefore)},
            {"projectFile", Text(journal.projectFile)},
            {"backupFile", OrNull(journal.backupFile)},
            {"archiveFile", OrNull(journal.archiveFile)},
            {"lastStep", std::string(UpdateStepWord(journal.lastStep))},
            {"next", std::string(NextStepWord(journal))},
        });
    }
    // With no journals this is an object whose list is empty.
    return Dump(json{{"journals", list}});
}

}  // namespace vantrel::cli
