// vantrel journal: the unfinished updates' journals, without a port.
#include <iostream>
#include <vector>

#include "cli/commands.h"
#include "cli/console_writer.h"
#include "cli/json_report.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace vantrel::cli {

void PrintJournalListing(ConsoleWriter& console, bool json) {
    console.Status(JournalListing(json));
    console.Close();
}

void PrintJournalListing(bool json) {
    ConsoleWriter console(std::cout, StandardOutputIsTerminal(), std::cerr,
                          StandardErrorIsTerminal());
    PrintJournalListing(console, json);
}

std::string JournalListing(bool json) {
    const auto journals = UpdateJournals(StateDirectory()).All();
    std::vector<UpdateJournal> unfinished;
    for (const auto& journal : journals) {
        if (journal.lastStep != UpdateStep::kReconnect) unfinished.push_back(journal);
    }
    if (json) return JsonJournals(unfinished);
    if (unfinished.empty()) return "No unfinished firmware update.\n";
    std::string text;
    for (const auto& journal : unfinished) {
        // A value of several lines keeps its column.
        const auto line = [&text](std::string_view label, std::string_view value) {
            const std::string indent = "\n" + std::string(2 + label.size(), ' ');
            const auto lines = SplitLines(value);
            text += "  " + std::string(label) + (lines.empty() ? "-" : lines.front());
            for (std::size_t i = 1; i < lines.size(); ++i) text += indent + lines[i];
            text += "\n";
        };
        text += journal.port + "\n";
        line("started:    ", LocalTimeText(journal.started, "%Y-%m-%d %H:%M:%S %z"));
        line("sensor:     ", journal.identificationBefore);
        line("project:    ", journal.projectFile);
        line("backup:     ", journal.backupFile);
        line("archive:    ", journal.archiveFile);
        line("last step:  ", UpdateStepWord(journal.lastStep));
        line("next:       ", NextStepWord(journal));
    }
    return text;
}

}  // namespace vantrel::cli
