#pragma once
// What the update panel's operations leave in the service log. The recorder stands between
// the operations and the status window: every text passes on unchanged, and the last lines
// an operation appended become its record's status. A log that cannot be written never
// stops an operation; the window says so once.

#include <string>
#include <string_view>

#include "files/service_log.h"
#include "platform/status_window.h"

namespace vantrel {

class ServiceRecorder final : public StatusWindow {
public:
    // How many of an operation's last non-blank lines its record keeps as the status.
    static constexpr int kStatusLines = 4;

    ServiceRecorder(StatusWindow& shown, const ServiceLog& log) : shown_(shown), log_(log) {}

    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;

    // An operation begins: its status is what is appended from here on.
    void BeginOperation();
    // The last non-blank lines appended since BeginOperation, at most kStatusLines.
    std::string LastStatusText() const;
    // Appends the record with the last status text filled in; a failure is said once.
    void Write(ServiceRecord record);

private:
    StatusWindow& shown_;
    const ServiceLog& log_;
    std::string appended_;  // the newest part of what the operation appended
    bool failureShown_ = false;
};

}  // namespace vantrel
