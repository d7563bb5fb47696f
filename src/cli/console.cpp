#include "cli/console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "files/file_texts.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

volatile std::sig_atomic_t interruptRequests = 0;

extern "C" void NoteInterrupt(int) {
    interruptRequests = 1;
    std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the process at once
}

constexpr int kBarWidth = 30;

}  // namespace

void ConsoleStatusWindow::Append(std::string_view text) {
    pieces.emplace_back(text);
    if (!echo_) return;
    const std::string shown = Utf8TextFromBytes(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

void ConsoleStatusWindow::Reset(std::string_view text) { pieces.assign(1, std::string(text)); }

ConsoleProgress::ConsoleProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void ConsoleProgress::Start(std::string_view step, std::string_view unit, int total) {
    step_ = step;
    unit_ = unit;
    total_ = total;
    done_ = 0;
    Draw();
}

void ConsoleProgress::Advance() {
    ++done_;
    Draw();
}

void ConsoleProgress::Finish() {
    if (terminal_) std::fputs("\n", stderr);
}

void ConsoleProgress::Draw() {
    if (!terminal_) return;
    const int filled = total_ > 0 ? kBarWidth * std::min(done_, total_) / total_ : 0;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ');
    std::fprintf(stderr, "\r%s [%s] %d/%d %s", step_.c_str(), bar.c_str(), done_, total_,
                 unit_.c_str());
    std::fflush(stderr);
}

void InstallInterruptHandler() { std::signal(SIGINT, NoteInterrupt); }

void InterruptibleEventPump::ProcessSystemEvents() {
    if (interruptRequests == 0 || interrupted) return;
    interrupted = true;
    if (downloading && transfers != nullptr) {
        transfers->DisarmDownload();
        return;
    }
    throw OperationInterrupted{};
}

void DownloadMarkingTransfers::DownloadFirmware(const ProjectSettingsRecord& project,
                                                int selector) {
    events_.downloading = true;
    transfers_.DownloadFirmware(project, selector);
    events_.downloading = false;
}

int AnsweringDialogs::FileSelectPopup(const FileSelectRequest& request, std::string& path) {
    const bool askedForProject = request.title == file_texts::kProjectFileDialogTitle;
    const std::string& answer = askedForProject ? projectFile_ : backupFile_;
    if (answer.empty()) return kNoFileChosen;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(answer, error);
    path = error ? answer : absolute.string();
    if (askedForProject) directories_.insert(directories_.begin(), absolute.parent_path().string());
    return std::filesystem::is_regular_file(path, error) ? kExistingFileChosen : kNewFileNameTyped;
}

std::optional<std::vector<std::string>> AnsweringDialogs::FilePopupDirHistory() {
    return directories_;
}

std::int32_t ProjectRecord::PageSelection(int column) const {
    return settings_.pageMap.at(static_cast<std::size_t>(column - 1));
}

void ProjectRecord::SetPageSelection(int column, std::int32_t value) {
    settings_.pageMap.at(static_cast<std::size_t>(column - 1)) = value;
}

}  // namespace vantrel::cli
