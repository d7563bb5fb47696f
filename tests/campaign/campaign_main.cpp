// campaign: whole armed updates against the sensor model on virtual time, with a fault at
// every unit of two reference updates, and seeded random schedules of several faults.
//
//   campaign                      the deterministic slice (the CTest case)
//   campaign --full [--random N --seed S]
//   campaign --case 16 record-error 40     one case, to reproduce it
//   --markdown FILE  --data FILE   the table as Markdown, and as data for the heat map

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "campaign.h"
#include "campaign_report.h"

namespace {

using namespace vantrel::campaign;

struct Arguments {
    bool full = false;
    unsigned long random = 0;
    unsigned long seed = 1;
    std::string markdown;
    std::string data;
    std::optional<std::pair<std::string, std::pair<Fault, std::size_t>>> single;
    bool verbose = false;
    bool verify = false;
    unsigned long replay = 0;
};

int Usage(const char* problem) {
    std::fprintf(stderr,
                 "campaign: %s\nusage: campaign [--full] [--random N] [--seed S] "
                 "[--markdown FILE] [--data FILE] [--verbose] [--verify]\n"
                 "       campaign --case 16|64 FAULT UNIT\n"
                 "       campaign --seed S --replay K   (the K-th random run of seed S)\n",
                 problem);
    return 2;
}

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--full") {
            arguments.full = true;
        } else if (arg == "--verbose") {
            arguments.verbose = true;
        } else if (arg == "--verify") {
            arguments.verify = true;
        } else if (arg == "--random" && hasValue) {
            arguments.random = std::stoul(argv[++i]);
        } else if (arg == "--replay" && hasValue) {
            arguments.replay = std::stoul(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            arguments.seed = std::stoul(argv[++i]);
        } else if (arg == "--markdown" && hasValue) {
            arguments.markdown = argv[++i];
        } else if (arg == "--data" && hasValue) {
            arguments.data = argv[++i];
        } else if (arg == "--case" && i + 3 < argc) {
            const auto fault = FaultNamed(argv[i + 2]);
            if (!fault) return std::nullopt;
            arguments.single = {argv[i + 1], {*fault, std::stoul(argv[i + 3])}};
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

Reference MakeReference(const std::string& name, const std::string& root, bool verify) {
    Reference reference;
    reference.name = name;
    reference.verifyRestoredPages = verify;
    if (name == "64") {
        reference.pages = 64;
        reference.microcontroller = 8365;
        reference.mappedPages = 24;
    }
    reference.directory = root + "/reference-" + name;
    WriteReferenceFiles(reference);
    return reference;
}

std::string CaseCommand(const Reference& reference, Fault fault, std::size_t unit) {
    return "build/tests/bin/campaign --case " + reference.name + " " + FaultName(fault) + " " +
           std::to_string(unit);
}

// The slice: each fault kind at the first, the middle and the last unit of each step where
// it applies, on both references.
std::vector<std::size_t> SliceUnits(const Campaign& campaign, Fault fault) {
    const auto& units = campaign.Units();
    std::vector<std::size_t> chosen;
    for (int s = 0; s < kStepCount; ++s) {
        std::vector<std::size_t> applicable;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i].step == static_cast<Step>(s) && campaign.Applies(fault, units[i])) {
                applicable.push_back(i);
            }
        }
        if (applicable.empty()) continue;
        for (std::size_t pick : {std::size_t{0}, applicable.size() / 2, applicable.size() - 1}) {
            if (std::find(chosen.begin(), chosen.end(), applicable[pick]) == chosen.end()) {
                chosen.push_back(applicable[pick]);
            }
        }
    }
    return chosen;
}

std::vector<std::size_t> AllUnits(const Campaign& campaign, Fault fault) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < campaign.Units().size(); ++i) {
        if (campaign.Applies(fault, campaign.Units()[i])) chosen.push_back(i);
    }
    return chosen;
}

void RunSingleFaults(const Campaign& campaign, bool full, Table& table, bool verbose) {
    const auto& units = campaign.Units();
    for (int f = 0; f < kFaultCount; ++f) {
        const auto fault = static_cast<Fault>(f);
        for (std::size_t index : full ? AllUnits(campaign, fault) : SliceUnits(campaign, fault)) {
            if (verbose) {
                std::printf("run %s %s@%zu\n", campaign.Ref().name.c_str(), FaultName(fault),
                            index);
                std::fflush(stdout);
            }
            const auto started = std::chrono::steady_clock::now();
            const RunResult result = campaign.Run({{fault, index}});
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (verbose && took > 1.0) {
                std::printf("%s %s@%zu took %.1f s\n", campaign.Ref().name.c_str(),
                            FaultName(fault), index, took);
            }
            table.Add(campaign.Ref().name, FaultName(fault), units[index].step, result,
                      CaseCommand(campaign.Ref(), fault, index), index);
            if (verbose && !result.violations.empty()) {
                std::printf("%s %s@%zu: %s\n", campaign.Ref().name.c_str(), FaultName(fault), index,
                            result.violations.front().c_str());
            }
        }
    }
}

// Two or three faults per update at random units, from one seed: the same seed gives the
// same schedules, so that one run of them can be replayed alone.
struct Schedule {
    const Campaign* campaign;
    std::vector<Placed> faults;
};

Schedule NextSchedule(const std::vector<Campaign>& campaigns, std::mt19937_64& random) {
    const Campaign& campaign = campaigns[random() % campaigns.size()];
    const auto& units = campaign.Units();
    const std::size_t count = 2 + random() % 2;
    Schedule schedule{&campaign, {}};
    while (schedule.faults.size() < count) {
        const std::size_t unit = random() % units.size();
        const auto fault = static_cast<Fault>(random() % kFaultCount);
        if (campaign.Applies(fault, units[unit])) schedule.faults.push_back({fault, unit});
    }
    return schedule;
}

std::string Describe(const Schedule& schedule) {
    std::string text = schedule.campaign->Ref().name + " pages:";
    for (const auto& placed : schedule.faults) {
        text += std::string(" ") + FaultName(placed.fault) + "@" + std::to_string(placed.unit);
    }
    return text;
}

void RunRandom(const std::vector<Campaign>& campaigns, unsigned long count, unsigned long seed,
               Table& table) {
    std::mt19937_64 random(seed);
    for (unsigned long run = 1; run <= count; ++run) {
        const Schedule schedule = NextSchedule(campaigns, random);
        const RunResult result = schedule.campaign->Run(schedule.faults);
        table.AddRandom(schedule.campaign->Ref().name, schedule.faults, result,
                        "build/tests/bin/campaign --seed " + std::to_string(seed) + " --replay " +
                            std::to_string(run) + "  (" + Describe(schedule) + ")");
    }
}

int Replay(const std::vector<Campaign>& campaigns, unsigned long run, unsigned long seed) {
    std::mt19937_64 random(seed);
    Schedule schedule{};
    for (unsigned long i = 1; i <= run; ++i) schedule = NextSchedule(campaigns, random);
    std::printf("%s\n", Describe(schedule).c_str());
    const RunResult result = schedule.campaign->Run(schedule.faults);
    PrintCase(result);
    return result.violations.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = Parse(argc, argv);
    if (!arguments) return Usage("bad arguments");
    const std::string root = ScratchRoot() + "/vantrel-campaign-refs-" + std::to_string(::getpid());
    std::vector<Campaign> campaigns;
    for (const char* name : {"16", "64"}) {
        campaigns.emplace_back(MakeReference(name, root, arguments->verify));
        std::string problem;
        if (!campaigns.back().Calibrate(problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        std::printf("reference %s pages: %zu units in the clean update\n", name,
                    campaigns.back().Units().size());
    }
    Table table;
    if (arguments->replay > 0) {
        const int status = Replay(campaigns, arguments->replay, arguments->seed);
        std::filesystem::remove_all(root);
        return status;
    }
    if (arguments->single) {
        const auto& [name, placed] = *arguments->single;
        const Campaign& campaign = campaigns[name == "64" ? 1 : 0];
        if (placed.second >= campaign.Units().size()) return Usage("no such unit");
        const RunResult result = campaign.Run({{placed.first, placed.second}});
        PrintCase(result);
        std::filesystem::remove_all(root);
        return result.violations.empty() ? 0 : 1;
    }
    for (const auto& campaign : campaigns) {
        RunSingleFaults(campaign, arguments->full, table, arguments->verbose);
    }
    if (arguments->random > 0) RunRandom(campaigns, arguments->random, arguments->seed, table);
    std::filesystem::remove_all(root);
    std::fputs(table.Text().c_str(), stdout);
    if (!arguments->markdown.empty()) std::ofstream(arguments->markdown) << table.Markdown();
    if (!arguments->data.empty()) std::ofstream(arguments->data) << table.HeatMapData();
    return table.UnknownViolations() == 0 ? 0 : 1;
}
