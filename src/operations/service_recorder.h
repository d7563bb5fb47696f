#pragma once
// What the update panel's operations leave in the service log. The recorder stands between
// the operations and the status window: every text passes on unchanged, and the last lines
// an operation appended become its record's status. A log that cannot be written never
// stops an operation; the window says so once.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/service_log.h"
#include "platform/status_window.h"
#include "transfers/firmware_file_check.h"

namespace vantrel {

class ServiceRecorder final : public StatusWindow {
public:
    // How many of an operation's last non-blank lines its record keeps as the status.
    static constexpr int kStatusLines = 4;

    ServiceRecorder(StatusWindow& shown, const ServiceLog& log) : shown_(shown), log_(log) {}

    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;
    void AppendChatter(std::string_view text) override;

    // An operation begins: its status is what is appended from here on.
    void BeginOperation();
    // The operator interrupted the running operation (the command line's Ctrl-C); an
    // operation that ends interrupted appends closingText as its last words.
    void NoteInterruption(std::string_view closingText) {
        interrupted_ = true;
        interruptionText_ = closingText;
    }
    bool Interrupted() const { return interrupted_; }
    // The firmware download's record of the signatures it checked; each operation begins
    // with it empty, and its record tells them.
    void SetSignatures(FirmwareSignatures* signatures) { signatures_ = signatures; }
    // The last non-blank lines appended since BeginOperation, at most kStatusLines.
    std::string LastStatusText() const;
    // The newest part of what the operation appended, and its last non-blank line.
    std::string_view Appended() const { return appended_; }
    std::string LastLine() const;
    // The last S-record file's signature the operation had to check; none when none had to.
    std::optional<FirmwareSignature> LastRequiredSignature() const;
    // Appends the record with the last status text filled in; a failure is said once,
    // with its reason.
    void Write(ServiceRecord record);

private:
    // Keeps the newest part of what the operation appended, for its record.
    void Keep(std::string_view text);

    StatusWindow& shown_;
    const ServiceLog& log_;
    std::string appended_;  // the newest part of what the operation appended
    std::string interruptionText_;
    FirmwareSignatures* signatures_ = nullptr;
    bool interrupted_ = false;
    bool failureShown_ = false;
};

}  // namespace vantrel
