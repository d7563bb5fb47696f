#pragma once
// Qt implementations of the interfaces through which the core talks to the world.

#include <QString>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/status_window.h"

class QPlainTextEdit;
class QWidget;

namespace vantrel {

// Texts of the core shown in and taken from controls (see text_codec.h).
QString ToQString(std::string_view text);
std::string ToStdString(const QString& text);

class QtStatusWindow final : public StatusWindow {
public:
    explicit QtStatusWindow(QPlainTextEdit* box) : box_(box) {}
    void Append(std::string_view text) override;
    void Reset(std::string_view text) override;

private:
    QPlainTextEdit* box_;
    // A CR that ended the last piece: the boot loader's CR LF may arrive in two pieces.
    bool heldCarriageReturn_ = false;
};

// Waits in the event dispatcher: a notifier on the port and a timer at the deadline wake it,
// as a click does.
class QtEventPump final : public EventPump {
public:
    void ProcessSystemEvents() override;
    void Wait(SerialPort& port, double seconds, Waking waking) override;

private:
    // Events ran since the last wait; they may have changed what the waiting loop checks.
    bool eventsRan_ = false;
};

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    FileSelectResult FileSelectPopup(const FileSelectRequest& request, std::string& path) override;
    void MessagePopup(const std::string& title, const std::string& message) override;
    bool ConfirmPopup(const std::string& title, const std::string& message) override;

private:
    QWidget* parent_;
};

}  // namespace vantrel
