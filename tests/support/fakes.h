#pragma once
// Test doubles for the interfaces through which the core talks to the world.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/port_address.h"
#include "platform/status_window.h"

namespace vantrel::testing {

// A program directory without COM links: COM n is /dev/ttyS<n-1>.
inline const std::string kNoComLinks = "/nonexistent/vantrel-test";

// COM n where no COM links are: the system's /dev/ttyS<n-1>.
inline PortAddress TestComPort(int n) { return ComPortAddress(kNoComLinks, n); }

// The COM number a device path stands for, or 0.
inline int ComNumberOf(const std::string& devicePath) {
    for (const std::string_view prefix : {"/dev/ttyS", "COM"}) {
        const auto at = devicePath.rfind(prefix);
        if (at == std::string::npos) continue;
        const std::string digits = devicePath.substr(at + prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        return std::stoi(digits) + (prefix == "COM" ? 0 : 1);
    }
    return 0;
}

class RecordingStatusWindow : public StatusWindow {
public:
    void Append(std::string_view piece) override { text.append(piece); }
    void Reset(std::string_view piece) override { text.assign(piece); }
    std::string text;
};

// Time moves only when a test (or a fake that waits) advances it.
class ManualClock : public Clock {
public:
    double Now() override { return now; }
    void Advance(double seconds) { now += seconds; }
    double now = 1000.0;
};

// Its waits are the port's: a scripted port moves the clock to the next byte or the deadline.
class CountingEventPump : public EventPump {
public:
    void ProcessSystemEvents() override {
        ++calls;
        if (onEvents) onEvents();
    }
    void Wait(SerialPort& port, double seconds, Waking waking) override {
        ++waits;
        if (waking == Waking::kDeadline && clock != nullptr) {
            const double until = clock->Now() + seconds;
            while (clock->Now() < until) port.WaitForInput(until - clock->Now());
            return;
        }
        port.WaitForInput(seconds);
    }
    int calls = 0;
    int waits = 0;  // each one a time the program would wake
    // When set, a wait that only its deadline ends lasts its whole time, bytes or not.
    Clock* clock = nullptr;
    std::function<void()> onEvents;  // lets a test act "from the user interface" mid-operation
};

// Answers each dialog from a queue the test fills; records what was asked.
class ScriptedDialogs : public Dialogs {
public:
    struct FileAnswer {
        FileSelectResult result;
        std::string path;
    };

    FileSelectResult FileSelectPopup(const FileSelectRequest& request, std::string& path) override {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) return FileSelectResult::kNoFileChosen;
        FileAnswer answer = fileAnswers.front();
        fileAnswers.pop_front();
        if (FileWasChosen(answer.result)) path = answer.path;
        return answer.result;
    }
    void MessagePopup(const std::string& title, const std::string& message) override {
        messages.emplace_back(title, message);
    }
    bool ConfirmPopup(const std::string& title, const std::string& message) override {
        confirms.emplace_back(title, message);
        if (confirmAnswers.empty()) return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::deque<FileAnswer> fileAnswers;
    std::deque<bool> confirmAnswers;
    std::vector<FileSelectRequest> fileRequests;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::pair<std::string, std::string>> confirms;
};

}  // namespace vantrel::testing
