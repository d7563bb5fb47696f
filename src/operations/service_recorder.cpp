/*
 * Passes status text on to the window and keeps a bounded copy of its newest part, from which the
 * operation's record takes its status. BeginOperation must come first, as it empties the copy and
 * the signature list; Write then closes the operation by handing the record to the log. Reset
 * touches the window alone, so text cleared from view still counts for the record.
 */
#include "operations/service_recorder.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "files/text_lines.h"

namespace vantrel {
namespace {

// Enough for the last few lines of any status text; the boot loader's echo can run long.
constexpr std::size_t kKeptBytes = 8192;

constexpr std::string_view kSignatureNotRequired = "not required";

// One line per file checked: "<file>: verified, key <id>, "<trusted comment>"" or
// "<file>: refused, <reason>"; "not required" when no file needed a signature.
std::string SignatureLines(const std::vector<FirmwareSignature>& checked) {
    std::string lines;
    for (const auto& signature : checked) {
        if (!signature.required) continue;
        lines += signature.file + ": ";
        if (signature.verified) {
            lines += "verified, key " + signature.keyId + ", \"" + signature.trustedComment + "\"";
        } else {
            lines += "refused, " + signature.refusal;
        }
        lines += "\n";
    }
    // An empty list gives an empty text instead, so the record tells "nothing was checked" from
    // "checked, but no signature needed".
    if (lines.empty() && !checked.empty()) return std::string(kSignatureNotRequired);
    return lines;
}

}  // namespace

void ServiceRecorder::Append(std::string_view text) {
    shown_.Append(text);
    Keep(text);
}

void ServiceRecorder::AppendChatter(std::string_view text) {
    shown_.AppendChatter(text);
    Keep(text);
}

void ServiceRecorder::Keep(std::string_view text) {
    appended_.append(text);
    // Trimming waits for twice the kept size, so that small appends do not shift the text each
    // time. At 16400 bytes the search starts at 8208; a line end at 8300 drops 8301 bytes and
    // leaves 8099.
    if (appended_.size() > 2 * kKeptBytes) {
        // Dropped at a line end, so that no character is cut in two.
        const auto lineEnd = appended_.find('\n', appended_.size() - kKeptBytes);
        appended_.erase(0,
                        lineEnd == std::string::npos ? appended_.size() - kKeptBytes : lineEnd + 1);
    }
}

void ServiceRecorder::Reset(std::string_view text) { shown_.Reset(text); }

void ServiceRecorder::BeginOperation() {
    appended_.clear();
    interrupted_ = false;
    if (signatures_ != nullptr) signatures_->Clear();
}

std::string ServiceRecorder::LastStatusText() const {
    const auto lines = NonBlankLines(appended_);
    const auto kept = std::min(lines.size(), static_cast<std::size_t>(kStatusLines));
    std::string text;
    // With six non-blank lines this starts at the third; with two, both are taken.
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(kept); line != lines.end(); ++line) {
        if (!text.empty()) text += '\n';
        text += *line;
    }
    return text;
}

std::string ServiceRecorder::LastLine() const {
    const auto lines = NonBlankLines(appended_);
    return lines.empty() ? std::string() : std::string(lines.back());
}

std::optional<FirmwareSignature> ServiceRecorder::LastRequiredSignature() const {
    if (signatures_ == nullptr) return std::nullopt;
    const auto& checked = signatures_->Checked();
    // Searched from the newest, so a later file that needed no signature does not hide an earlier
    // one that did.
    const auto last = std::find_if(checked.rbegin(), checked.rend(),
                                   [](const FirmwareSignature& one) { return one.required; });
    if (last == checked.rend()) return std::nullopt;
    return *last;
}

void ServiceRecorder::Write(ServiceRecord record) {
    // Appended before the status is collected, so that the closing words become part of it.
    if (record.outcome == ServiceOutcome::kInterrupted && !interruptionText_.empty()) {
        Append(interruptionText_);
    }
    record.lastStatusText = LastStatusText();
    if (signatures_ != nullptr) record.signature = SignatureLines(signatures_->Checked());
    const Result appended = log_.Append(record);
    if (appended || failureShown_) return;
    // BeginOperation does not reset this, so later failures of the same recorder stay silent.
    failureShown_ = true;
    // Goes straight to the window, which keeps the notice out of the operation's own text.
    shown_.Append(ServiceLogFailureText(log_.Path(), appended.Reason()));
}

}  // namespace vantrel
