#pragma once
// The campaign's figures: per fault kind and step, how many runs, how many failed as they
// should, how many sensors the tool's own advice brought back, and at what cost in operator
// actions; the totals; the cases that broke a promise, known ones apart.

#include <map>
#include <string>
#include <vector>

#include "campaign.h"

namespace vantrel::campaign {

// A fault of the tool the campaign found and the lead is to mend: its runs are shown, but
// do not fail the campaign.
struct KnownFault {
    const char* violation;  // how the broken promise begins
    // What the tool showed, in the run or the recovery: pieces split at '|', each soon
    // after the one before.
    const char* signature;
    const char* reason;
};
const std::vector<KnownFault>& KnownFaults();

class Table {
public:
    void Add(const std::string& reference, const std::string& fault, Step step,
             const RunResult& result, const std::string& command, std::size_t unit);
    // Counted in the random row, and its cells in a row for each of the technician's
    // choices the run made.
    void AddRandom(const Choices& choices, const RunResult& result, const std::string& command);

    std::string Text() const;
    std::string Markdown() const;
    // Rows of "fault step recovered-share" for the heat map.
    std::string HeatMapData() const;
    std::size_t UnknownViolations() const { return unknown_.size(); }

private:
    struct Cell {
        std::size_t runs = 0;
        std::size_t failedAsShould = 0;
        std::size_t recovered = 0;
        std::size_t actions = 0;
    };
    struct Totals {
        std::size_t runs = 0;
        std::size_t randomRuns = 0;
        std::size_t falseSuccesses = 0;
        std::size_t partialFiles = 0;
        std::size_t journalLies = 0;
        std::size_t unbounded = 0;
        std::size_t unrecovered = 0;
        std::size_t silentWrites = 0;
        std::size_t killed = 0;
        std::size_t intoAnotherSensor = 0;
        std::size_t calibrationsLost = 0;
        std::size_t changedBeforeCheck = 0;
    };
    void CountCell(const std::string& row, Step step, const RunResult& result);
    void Count(const std::string& row, Step step, const RunResult& result,
               const std::string& command);
    std::string Rows(bool markdown) const;

    std::vector<std::string> order_;
    std::map<std::string, std::map<Step, Cell>> cells_;
    Totals totals_;
    std::vector<std::string> known_;
    std::vector<std::string> unknown_;
};

void PrintCase(const RunResult& result);

}  // namespace vantrel::campaign
