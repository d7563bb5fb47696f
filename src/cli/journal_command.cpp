// vantrel journal: the unfinished updates' journals, without a port.
#include "cli/journal_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/json_report.h"
#include "operations/operation_texts.h"
#include "operations/update_recall.h"
#include "platform/file_system.h"
#include "platform/places.h"

namespace vantrel::cli {
namespace {

// Two jobs share this command: listing the journals, or forgetting the restores of one sensor when
// --forget names it.
class JournalCommand final : public Command {
public:
    JournalCommand() : Command("journal", "list the updates that did not complete") {}

    void DeclareOptions(CLI::App& command, CommandOptions& options) const override {
        command.add_flag("--json", options.json, "print them as one JSON object");
        command.add_option("--forget", options.forgetSensor,
                           "forget that a sensor's EEPROM backup waits to be written back: its "
                           "identification, as this listing prints it");
        // Arguments the parser does not know are kept aside instead of ending the parse with an
        // error.
        command.allow_extras();
    }

    int Run(const CommandOptions& options) const override {
        // --forget goes first and returns, so no listing is printed and --json has no effect with
        // it.
        if (!options.forgetSensor.empty()) return ForgetPendingRestores(options.forgetSensor);
        auto console = StandardConsole();
        PrintJournalListing(console, options.json);
        // An empty listing is a success too.
        return kSucceeded;
    }
};

}  // namespace

const Command& commands::Journal() {
    static const JournalCommand command;
    return command;
}

void PrintJournalListing(ConsoleWriter& console, bool json) {
    console.Status(JournalListing(json));
    console.Close();
}

int ForgetPendingRestores(const std::string& sensor) {
    const UpdateJournals journals(StateDirectory());
    // Named as the sensor sends it, or as the listing prints it.
    const auto forgotten = journals.ForgetPendingRestores([&sensor](const std::string& named) {
        // A user can copy the name from the screen: an ESC byte in the identification is printed
        // as \x1B, and that spelling matches here as well.
        return named == sensor || EscapeControls(named) == sensor;
    });
    std::string text;
    for (const auto& journal : forgotten) {
        // Each forgotten journal adds at least a line end, so an empty text below means that none
        // was forgotten; both the message and the exit code rest on that.
        text += std::string(operation_texts::kPendingForgotten) + RestoreSourceOf(journal) + "\n";
    }
    auto console = StandardConsole();
    console.Status(text.empty() ? std::string(cli_texts::kNothingToForget) : text);
    console.Close();
    return text.empty() ? kOperationFailed : kSucceeded;
}

// The journals of the ports, and the pending restores that updates set aside: each waits for
// its sensor wherever it is connected.
std::string JournalListing(bool json) {
    const UpdateJournals journals(StateDirectory());
    std::vector<UpdateJournal> unfinished;
    for (const auto& journal : journals.All()) {
        // An update whose last step is the reconnect has completed and is left out.
        if (journal.lastStep != UpdateStep::kReconnect) unfinished.push_back(journal);
    }
    for (const auto& pending : journals.PendingRestores()) {
        // A pending restore may be among the ports' journals already; comparing the file paths
        // keeps it from being listed twice.
        const auto listed = [&pending](const UpdateJournal& one) {
            return SamePath(one.file, pending.file);
        };
        if (std::none_of(unfinished.begin(), unfinished.end(), listed))
            unfinished.push_back(pending);
    }
    // Comes before the test for none, so JSON readers get an empty list and not the sentence.
    if (json) return JsonJournals(unfinished);
    if (unfinished.empty()) return "No unfinished firmware update.\n";
    std::string text;
    for (const auto& journal : unfinished) {
        // A value of several lines keeps its column.
        const auto line = [&text](std::string_view label, std::string_view value) {
            // Two blanks and a label of 12 characters put the further lines of a value at column
            // 14, below its first line.
            const std::string indent = "\n" + std::string(2 + label.size(), ' ');
            const auto lines = SplitLines(value);
            // An empty value has no lines at all and shows as a dash.
            text += "  " + std::string(label) + (lines.empty() ? "-" : lines.front());
            for (std::size_t i = 1; i < lines.size(); ++i) text += indent + lines[i];
            text += "\n";
        };
        text += journal.port + "\n";
        // The labels are padded to one width, and line() takes its indent from that width; a new
        // label needs the same length.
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
