/*
 * Turns campaign runs into tables, totals and lists of broken promises. Add and AddRandom both
 * pass a run through Count, which fills a cell by way of CountCell, raises the totals and sorts
 * each violation into the known or the unknown list. AddRandom then calls CountCell again for the
 * run's choices, so those rows overlap and must not be summed. Text, Markdown and HeatMapData only
 * read what was gathered, and all take their rows from order_, so a row keeps its place in every
 * output.
 */
#include "campaign_report.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::campaign {
namespace {

// With a start position of 0, rfind can match at the very beginning only, so it does not search
// the rest of the text.
bool Begins(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Pads but never cuts: a text already as wide as the column comes back whole, with no space after
// it.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Whether the text holds the signature: pieces split at '|', each soon after the one before.
bool ShowsFrom(const std::string& text, std::string_view signature, std::size_t from,
               bool anywhere) {
    // The gap runs from the end of one piece to the start of the next. After a piece that ends
    // just before position 11, the next may start at 411 (gap 400) but not at 412.
    constexpr std::size_t kWithin = 400;
    const auto bar = signature.find('|');
    const std::string_view piece = signature.substr(0, bar);
    for (auto at = text.find(piece, from); at != std::string::npos; at = text.find(piece, at + 1)) {
        // The first piece may stand anywhere, so the limit does not apply to it.
        if (!anywhere && at - from > kWithin) return false;
        if (bar == std::string_view::npos) return true;
        if (ShowsFrom(text, signature.substr(bar + 1), at + piece.size(), false)) return true;
        // Only the first piece is tried at each place it occurs. A later piece gets its nearest
        // occurrence alone, and if the rest does not follow from there, the search goes back to
        // the next place of the first piece.
        if (!anywhere) return false;
    }
    return false;
}

bool Shows(const std::string& text, std::string_view signature) {
    return ShowsFrom(text, signature, 0, true);
}

// A fault counts as known only when both the violation's beginning and the signature in the
// transcript fit; the same broken promise with another transcript stays unknown. The first fitting
// entry gives the reason, so a narrower entry belongs before a wider one. Null means unknown.
const char* KnownReason(const RunResult& result, const std::string& violation) {
    for (const auto& known : KnownFaults()) {
        if (Begins(violation, known.violation) && Shows(result.transcript, known.signature)) {
            return known.reason;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<KnownFault>& KnownFaults() {
    // Faults found and not mended yet, so that a run tells them from new ones. None now.
    static const std::vector<KnownFault> known;
    return known;
}

void Table::CountCell(const std::string& row, Step step, const RunResult& result) {
    // The map sorts rows by name, so order_ keeps the order in which they were first counted. The
    // check has to come before cells_[row], which creates the row and would make it look already
    // seen.
    if (cells_.find(row) == cells_.end()) order_.push_back(row);
    Cell& cell = cells_[row][step];
    ++cell.runs;
    if (result.failedAsShould) ++cell.failedAsShould;
    if (result.recovered) ++cell.recovered;
    cell.actions += static_cast<std::size_t>(result.operatorActions);
}

// Takes one run into its cell, the totals and the violation lists. Call it once per run, since a
// second call would count the run twice in the totals; further rows for the same run go through
// CountCell.
void Table::Count(const std::string& row, Step step, const RunResult& result,
                  const std::string& command) {
    CountCell(row, step, result);
    ++totals_.runs;
    if (result.silentDamage) ++totals_.silentWrites;
    if (result.killed) ++totals_.killed;
    for (const auto& violation : result.violations) {
        // The counters go by the opening words of each violation. No prefix here begins another,
        // so a violation raises at most one counter. If the wording changes where violations are
        // made, the counter stays still, though the violation is still listed below.
        if (Begins(violation, "false success")) ++totals_.falseSuccesses;
        if (Begins(violation, "partial file")) ++totals_.partialFiles;
        if (Begins(violation, "journal lies")) ++totals_.journalLies;
        if (Begins(violation, "unbounded")) ++totals_.unbounded;
        if (Begins(violation, "unrecovered")) ++totals_.unrecovered;
        if (Begins(violation, "calibration into another sensor")) ++totals_.intoAnotherSensor;
        if (Begins(violation, "calibration lost")) ++totals_.calibrationsLost;
        if (Begins(violation, "changed before a file check")) ++totals_.changedBeforeCheck;
        const std::string line = "[" + violation + "] " + command;
        if (const char* reason = KnownReason(result, violation)) {
            known_.push_back(line + "  (known: " + reason + ")");
        } else {
            unknown_.push_back(line);
        }
    }
}

// The row is the fault alone, so runs that differ only in reference or unit share a cell.
void Table::Add(const std::string&, const std::string& fault, Step step, const RunResult& result,
                const std::string& command, std::size_t) {
    Count(fault, step, result, command);
}

void Table::AddRandom(const Choices& choices, const RunResult& result,
                      const std::string& command) {
    ++totals_.randomRuns;
    // This is the one call that touches the totals and the violations. A run with a second fault
    // and a replaced backup fills four rows (random, its way, the second fault, the backup) but
    // adds one to totals_.runs. All these rows use the kConnect column, whichever step a fault
    // struck.
    Count("random (2-3 faults)", Step::kConnect, result, command);
    if (choices.FirstAdviceOnly()) {
        CountCell("then: first advice only", Step::kConnect, result);
        // The remaining choices are left out of the rows for such a run.
        return;
    }
    CountCell(std::string("then: ") + WayName(choices.way), Step::kConnect, result);
    if (choices.second != SecondFault::kNone) {
        CountCell(std::string("then: ") + SecondFaultName(choices.second), Step::kConnect, result);
    }
    if (choices.between != Between::kNothing) {
        CountCell(std::string("then: sensor ") + BetweenName(choices.between), Step::kConnect,
                  result);
    }
    if (choices.state != StateTrouble::kNone) {
        CountCell(std::string("then: ") + StateTroubleName(choices.state), Step::kConnect, result);
    }
    if (choices.backupReplaced) CountCell("then: backup replaced", Step::kConnect, result);
    if (choices.file != FileTrouble::kNone) {
        CountCell(std::string("then: ") + FileTroubleName(choices.file), Step::kConnect, result);
    }
}

std::string Table::Rows(bool markdown) const {
    std::string text;
    const std::string sep = markdown ? " | " : "  ";
    // Wide enough for the longest row: "then: sensor version-changed".
    constexpr std::size_t kRowWidth = 30;
    text += markdown ? "| fault | " : Padded("fault", kRowWidth);
    // Steps are walked by number, so Step must run from 0 to kStepCount - 1 without gaps, or a
    // column would be wrong or missing.
    for (int s = 0; s < kStepCount; ++s) {
        text += markdown ? std::string(StepName(static_cast<Step>(s))) + " | "
                         : Padded(StepName(static_cast<Step>(s)), 22);
    }
    text += "\n";
    if (markdown) {
        text += "|---|";
        for (int s = 0; s < kStepCount; ++s) text += "---|";
        text += "\n";
    }
    for (const auto& row : order_) {
        text += markdown ? "| " + row + " | " : Padded(row, kRowWidth);
        // Cannot throw: CountCell puts a row into order_ and cells_ together.
        const auto& steps = cells_.at(row);
        for (int s = 0; s < kStepCount; ++s) {
            const auto found = steps.find(static_cast<Step>(s));
            // A dash means that no run met this row and step, unlike 5/5/0/0, where five runs
            // failed as they should and none recovered.
            std::string cell = "-";
            if (found != steps.end()) {
                const Cell& c = found->second;
                cell = std::to_string(c.runs) + "/" + std::to_string(c.failedAsShould) + "/" +
                       std::to_string(c.recovered) + "/" + std::to_string(c.actions);
            }
            text += markdown ? cell + " | " : Padded(cell, 22);
        }
        text += "\n";
    }
    return text;
}

std::string Table::Text() const {
    std::string text =
        "cells: runs/failed as they should/recovered/operator actions (recovery and hand "
        "resets)\n";
    text += Rows(false);
    char totals[768];
    // The arguments follow the order of the words in the format, so a new total must be added at
    // the same place in both. The buffer holds all twelve counts even at twenty digits each; a
    // longer text would be cut at its size.
    std::snprintf(totals, sizeof totals,
                  "\nruns %zu (random %zu, tool killed %zu); false successes %zu; partial files "
                  "%zu; journals that lied %zu; unbounded %zu; unrecovered sensors %zu; silent "
                  "writes undetected %zu; calibrations into another sensor %zu; calibrations "
                  "lost %zu; sensors changed before a file check %zu\n",
                  totals_.runs, totals_.randomRuns, totals_.killed, totals_.falseSuccesses,
                  totals_.partialFiles, totals_.journalLies, totals_.unbounded, totals_.unrecovered,
                  totals_.silentWrites, totals_.intoAnotherSensor, totals_.calibrationsLost,
                  totals_.changedBeforeCheck);
    text += totals;
    if (!known_.empty()) {
        text += "known faults of the tool (" + std::to_string(known_.size()) + " runs):\n";
        // Only the printing is limited; the heading above gives the full size of the list.
        for (std::size_t i = 0; i < known_.size() && i < 40; ++i) text += "  " + known_[i] + "\n";
    }
    if (!unknown_.empty()) {
        text += "PROMISES BROKEN (" + std::to_string(unknown_.size()) + " runs):\n";
        for (std::size_t i = 0; i < unknown_.size() && i < 200; ++i) {
            text += "  " + unknown_[i] + "\n";
        }
    }
    return text;
}

std::string Table::Markdown() const {
    std::string text =
        "Cells: runs / failed as they should / recovered / operator actions.\n\n" + Rows(true);
    char totals[768];
    // The format starts with a newline because Rows ends with just one; the blank line keeps the
    // two tables apart. The count of killed runs and the violation lists appear in Text only.
    std::snprintf(totals, sizeof totals,
                  "\n| total | count |\n|---|---|\n| runs | %zu |\n| random runs | %zu |\n"
                  "| false successes | %zu |\n| partial files | %zu |\n| journals that lied | "
                  "%zu |\n| unbounded | %zu |\n| unrecovered sensors | %zu |\n| silent writes "
                  "undetected | %zu |\n| calibrations into another sensor | %zu |\n"
                  "| calibrations lost | %zu |\n| sensors changed before a file check | %zu |\n",
                  totals_.runs, totals_.randomRuns, totals_.falseSuccesses, totals_.partialFiles,
                  totals_.journalLies, totals_.unbounded, totals_.unrecovered,
                  totals_.silentWrites, totals_.intoAnotherSensor, totals_.calibrationsLost,
                  totals_.changedBeforeCheck);
    return text + totals;
}

std::string Table::HeatMapData() const {
    std::string text = "# row column fault step recovered-share runs\n";
    int rowIndex = 0;
    for (const auto& row : order_) {
        const auto& steps = cells_.at(row);
        for (int s = 0; s < kStepCount; ++s) {
            const auto found = steps.find(static_cast<Step>(s));
            // Steps without runs get no line, so a reader of the data must allow for gaps. It also
            // keeps the division below from a zero, as a cell exists only once a run was counted
            // in it: 3 recovered of 4 runs gives 0.7500.
            if (found == steps.end()) continue;
            const Cell& c = found->second;
            char line[256];
            std::snprintf(line, sizeof line, "%d %d \"%s\" \"%s\" %.4f %zu\n", rowIndex, s,
                          row.c_str(), StepName(static_cast<Step>(s)),
                          static_cast<double>(c.recovered) / static_cast<double>(c.runs), c.runs);
            text += line;
        }
        ++rowIndex;
    }
    return text;
}

// Shows a single run on standard output without a Table, so its violations are not marked as known
// or unknown.
void PrintCase(const RunResult& result) {
    std::printf(
        "succeeded: %s; killed: %s; failed as it should: %s; recovered: %s; operator "
        "actions: %d; %.1f s of virtual time\n",
        result.succeeded ? "yes" : "no", result.killed ? "yes" : "no",
        result.failedAsShould ? "yes" : "no", result.recovered ? "yes" : "no",
        result.operatorActions, result.virtualSeconds);
    if (result.silentDamage) std::printf("  a silent write the tool could not see\n");
    for (const auto& violation : result.violations) std::printf("  %s\n", violation.c_str());
    std::printf("---- what the tool showed ----\n%s\n", result.transcript.c_str());
}

}  // namespace vantrel::campaign
