#include "operations/service_recorder.h"

#include <vector>

namespace vantrel {
namespace {

// Enough for the last few lines of any status text; the boot loader's echo can run long.
constexpr std::size_t kKeptBytes = 8192;

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void ServiceRecorder::Append(std::string_view text) {
    shown_.Append(text);
    appended_.append(text);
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
}

std::string ServiceRecorder::LastStatusText() const {
    std::vector<std::string_view> lines;
    std::string_view rest = appended_;
    while (!rest.empty() && lines.size() < static_cast<std::size_t>(kStatusLines)) {
        const auto start = rest.find_last_of("\r\n");
        const auto begin = start == std::string_view::npos ? 0 : start + 1;
        const auto line = TrimBlanks(rest.substr(begin));
        if (!line.empty()) lines.push_back(line);
        rest = rest.substr(0, start == std::string_view::npos ? 0 : start);
    }
    std::string text;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!text.empty()) text += '\n';
        text += *line;
    }
    return text;
}

void ServiceRecorder::Write(ServiceRecord record) {
    record.lastStatusText = LastStatusText();
    if (!portName_.empty()) record.portName = portName_;
    std::string reason;
    if (log_.Append(record, &reason) || failureShown_) return;
    failureShown_ = true;
    shown_.Append(ServiceLogFailureText(log_.Path(), reason));
}

}  // namespace vantrel
