// campaign: whole armed updates against the sensor model on virtual time, with a fault at
// every unit of two reference updates, and seeded random schedules of several faults.
//
//   campaign                      the deterministic slice (the CTest case)
//   campaign --full [--random N --seed S]
//   campaign --case 16 record-error 40     one case, to reproduce it
//   campaign --case 16 tool-killed 40 way=discard between=swapped   with the technician's choices
//   campaign --loss 2              the run that shows one of the losses found by hand
//   --first-advice                 random runs follow the tool's first advice only
//   --markdown FILE  --data FILE   the table as Markdown, and as data for the heat map
//   --jobs N                       the runs shared among N worker processes
//   --verify                       the tool reads restored pages back

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "campaign.h"
#include "campaign_report.h"

namespace {

using namespace vantrel::campaign;

// One value per command-line choice. An empty `loss`, a `replay` of 0 and an unset `single` each
// mean that the mode was not asked for; main tests them in that order, and with none of them set
// it builds the table.
struct Arguments {
    bool full = false;
    unsigned long random = 0;
    unsigned long seed = 1;
    std::string markdown;
    std::string data;
    // The reference's name, then the fault and the index of the unit it strikes, counted from 0 in
    // the campaign's Units().
    std::optional<std::pair<std::string, std::pair<Fault, std::size_t>>> single;
    Choices singleChoices;
    std::string loss;
    bool firstAdviceOnly = false;
    bool verbose = false;
    bool verify = false;
    bool fieldBootLoader = false;  // every sensor with PlayFieldBootLoader's boot loader
    unsigned jobs = 1;  // worker processes
    // Random runs count from 1, which leaves 0 free to mean no replay.
    unsigned long replay = 0;
};

// Gives back 2 so that a caller can return it straight from main, apart from the 1 that stands for
// broken promises or a run that could not be made.
int Usage(const char* problem) {
    std::fprintf(stderr,
                 "campaign: %s\nusage: campaign [--full] [--random N] [--seed S] "
                 "[--markdown FILE] [--data FILE] [--verbose] [--verify] [--jobs N]\n"
                 "                [--field-boot-loader]\n"
                 "       campaign --case 16|64 FAULT UNIT [way=W] [second=F@U] [between=B] "
                 "[state=S] [backup=replaced] [file=F]\n"
                 "       campaign --loss N   (a loss found by hand: 1, 2, 2-port, 3, 3-loop, 4, 6, 7, 7-link)\n"
                 "       campaign --seed S --replay K   (the K-th random run of seed S)\n",
                 problem);
    return 2;
}

// Reads the words from left to right, so a repeated option keeps its last value. Gives nullopt for
// an unknown word, fault or choice.
std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value and stands last fails its own branch, falls through to the
        // final else and ends the parse.
        const bool hasValue = i + 1 < argc;
        if (arg == "--full") {
            arguments.full = true;
        } else if (arg == "--verbose") {
            arguments.verbose = true;
        } else if (arg == "--jobs" && hasValue) {
            // `--jobs 0` becomes 1, since RunTasks needs at least one process to make the runs.
            arguments.jobs = static_cast<unsigned>(std::max(1UL, std::stoul(argv[++i])));
        } else if (arg == "--verify") {
            arguments.verify = true;
        } else if (arg == "--field-boot-loader") {
            arguments.fieldBootLoader = true;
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
        } else if (arg == "--first-advice") {
            arguments.firstAdviceOnly = true;
        } else if (arg == "--loss" && hasValue) {
            arguments.loss = argv[++i];
        } else if (arg == "--case" && i + 3 < argc) {
            // The bound asks for three words after --case: the reference, the fault and the unit.
            const auto fault = FaultNamed(argv[i + 2]);
            if (!fault) return std::nullopt;
            arguments.single = {argv[i + 1], {*fault, std::stoul(argv[i + 3])}};
            i += 3;
            std::vector<std::string> words;
            // Takes the words that hold an '=' and stops at the first without one. In `--case 16
            // tool-killed 40 way=discard --verify` the last word is left for the outer loop to
            // read as an option.
            while (i + 1 < argc && std::string(argv[i + 1]).find('=') != std::string::npos) {
                words.emplace_back(argv[++i]);
            }
            const auto choices = ChoicesNamed(words);
            if (!choices) return std::nullopt;
            arguments.singleChoices = *choices;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// Names the directory after the reference, so that several references can share one root without
// mixing their files.
Reference MakeReference(const std::string& name, const std::string& root, bool verify,
                        bool fieldBootLoader) {
    Reference reference;
    reference.name = name;
    reference.verifyRestoredPages = verify;
    reference.fieldBootLoader = fieldBootLoader;
    // Another name keeps the page count, microcontroller and mapped pages that Reference starts
    // with.
    if (name == "64") {
        reference.pages = 64;
        reference.microcontroller = 8365;
        reference.mappedPages = 24;
    }
    reference.directory = root + "/reference-" + name;
    // Comes after every field is set, because the call learns what to write from the reference
    // alone.
    WriteReferenceFiles(reference);
    return reference;
}

// Builds the words that Parse takes after --case, so a line of the table can be run again as it
// stands. `unit` must be an index into the same reference's Units().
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
        // Indices into Units(), not units, and in rising order, which is what makes the picks
        // below the first, middle and last of the step.
        std::vector<std::size_t> applicable;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i].step == static_cast<Step>(s) && campaign.Applies(fault, units[i])) {
                applicable.push_back(i);
            }
        }
        // With an empty list, `size() - 1` would wrap around and the picks would read past the
        // end.
        if (applicable.empty()) continue;
        // Five applicable units give the picks 0, 2 and 4. Two give 0, 1 and 1, and a single one
        // gives 0 three times, so the search below keeps a unit from being run twice.
        for (std::size_t pick : {std::size_t{0}, applicable.size() / 2, applicable.size() - 1}) {
            if (std::find(chosen.begin(), chosen.end(), applicable[pick]) == chosen.end()) {
                chosen.push_back(applicable[pick]);
            }
        }
    }
    return chosen;
}

// The --full counterpart of SliceUnits: each unit where the fault applies, in the order of the
// update.
std::vector<std::size_t> AllUnits(const Campaign& campaign, Fault fault) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < campaign.Units().size(); ++i) {
        if (campaign.Applies(fault, campaign.Units()[i])) chosen.push_back(i);
    }
    return chosen;
}

// One run to make and where its result goes in the table.
struct Task {
    // Points into main's vector of campaigns, which must neither grow nor go away while tasks
    // exist.
    const Campaign* campaign;
    std::vector<Placed> faults;
    Choices choices;
    std::string command;  // how to run it alone
    // Called in the parent process once the results are back, so it may change the Table; a worker
    // makes the run but does no counting.
    std::function<void(Table&, const RunResult&)> count;
};

// Adds one task per fault and chosen unit, with default choices, going through the faults in the
// order of their enum values.
void AddSingleFaults(const Campaign& campaign, bool full, std::vector<Task>& tasks) {
    const auto& units = campaign.Units();
    for (int f = 0; f < kFaultCount; ++f) {
        const auto fault = static_cast<Fault>(f);
        for (std::size_t index : full ? AllUnits(campaign, fault) : SliceUnits(campaign, fault)) {
            const std::string command = CaseCommand(campaign.Ref(), fault, index);
            const Step step = units[index].step;
            // `campaign` is captured by reference and so refers to the caller's element, which
            // outlives the tasks. The rest are locals of this loop and must be copied, because the
            // lambda runs long after they are gone.
            tasks.push_back({&campaign, {{fault, index}}, {}, command,
                             [&campaign, fault, step, command, index](Table& table,
                                                                      const RunResult& result) {
                                 table.Add(campaign.Ref().name, FaultName(fault), step, result,
                                           command, index);
                             }});
        }
    }
}

// Two or three faults per update at random units, from one seed: the same seed gives the
// same schedules, so that one run of them can be replayed alone.
struct Schedule {
    const Campaign* campaign;
    std::vector<Placed> faults;
    Choices choices;
};

// The most units into a recovery action that a second fault strikes at.
constexpr unsigned long kSecondFaultUnits = 60;

// The technician's choices of one run, from a stream of their own so that the faults of
// a seed's runs stay those it always gave. Half the runs follow the first advice alone.
Choices ChoicesOf(unsigned long seed, unsigned long run) {
    // Seed and run together start the stream, so a run's choices can be had without making the
    // runs before it. Streams stay distinct while runs number at most 1000003: run 1000004 of seed
    // 1 and run 1 of seed 2 both start from 2000007.
    std::mt19937_64 random(seed * 1000003UL + run);
    Choices choices;
    if (random() % 2 == 0) return choices;
    // The order of these draws is part of what a seed means. A draw added or moved here changes
    // the choices of the runs that get past the return above, and commands noted earlier would
    // replay something else.
    choices.way = static_cast<Way>(random() % kWayCount);
    choices.second = static_cast<SecondFault>(random() % kSecondFaultCount);
    choices.secondAt = random() % kSecondFaultUnits;
    choices.between = static_cast<Between>(random() % kBetweenCount);
    // Rarer: a state folder that cannot be written, a backup replaced, a bad file.
    const auto rare = [&random](unsigned long oneIn) { return random() % oneIn == 0; };
    // `1 + random() % 2` gives the enum value 1 or 2 and leaves out 0. The second draw is made
    // only when the first one hits, which shifts the later draws of this run but not those of
    // another.
    if (rare(6)) choices.state = static_cast<StateTrouble>(1 + random() % 2);
    choices.backupReplaced = rare(6);
    if (rare(20)) choices.file = static_cast<FileTrouble>(1 + random() % 2);
    return choices;
}

// Draws the next faults from a stream shared by the runs of a seed and leaves the choices at their
// defaults. The number of draws varies from call to call, so a later schedule can be reached only
// by making those before it.
Schedule NextSchedule(const std::vector<Campaign>& campaigns, std::mt19937_64& random) {
    // The number of campaigns takes part in the draw, so another reference would change what
    // existing seeds give.
    const Campaign& campaign = campaigns[random() % campaigns.size()];
    const auto& units = campaign.Units();
    const std::size_t count = 2 + random() % 2;
    Schedule schedule{&campaign, {}, {}};
    // A pair whose fault does not apply at its unit is dropped and both are drawn again. The
    // faults stay in the order drawn, which need not be the order of their units, and the same
    // pair may come up twice.
    while (schedule.faults.size() < count) {
        const std::size_t unit = random() % units.size();
        const auto fault = static_cast<Fault>(random() % kFaultCount);
        if (campaign.Applies(fault, units[unit])) schedule.faults.push_back({fault, unit});
    }
    return schedule;
}

// Gives text such as `64 pages: tool-killed@40 record-error@12`, followed by a semicolon and the
// choices where these have a description.
std::string Describe(const Schedule& schedule) {
    std::string text = schedule.campaign->Ref().name + " pages:";
    for (const auto& placed : schedule.faults) {
        text += std::string(" ") + FaultName(placed.fault) + "@" + std::to_string(placed.unit);
    }
    const std::string choices = Describe(schedule.choices);
    return choices.empty() ? text : text + "; " + choices;
}

// The run-th schedule of the seed.
Schedule ScheduleOf(const std::vector<Campaign>& campaigns, unsigned long seed, unsigned long run,
                    bool firstAdviceOnly) {
    std::mt19937_64 random(seed);
    // Holds no campaign until the loop has gone round once, so `run` must be at least 1; main
    // replays only above 0.
    Schedule schedule{};
    // Run 3 makes three schedules and keeps the third, taking the same draws from the stream as
    // AddRandom does.
    for (unsigned long i = 1; i <= run; ++i) schedule = NextSchedule(campaigns, random);
    // Set after the loop, since each NextSchedule overwrites the whole schedule, choices included.
    if (!firstAdviceOnly) schedule.choices = ChoicesOf(seed, run);
    return schedule;
}

// Carries one generator through the runs, so each step costs a single schedule; ScheduleOf must go
// on giving the same faults and choices for the same seed and run.
void AddRandom(const std::vector<Campaign>& campaigns, unsigned long count, unsigned long seed,
               bool firstAdviceOnly, std::vector<Task>& tasks) {
    std::mt19937_64 random(seed);
    for (unsigned long run = 1; run <= count; ++run) {
        Schedule schedule = NextSchedule(campaigns, random);
        if (!firstAdviceOnly) schedule.choices = ChoicesOf(seed, run);
        // --first-advice has to be repeated in the command, or the replay would draw choices that
        // this run did not have. The part in brackets is for the reader and does not belong to the
        // command.
        const std::string command = "build/tests/bin/campaign --seed " + std::to_string(seed) +
                                    " --replay " + std::to_string(run) +
                                    (firstAdviceOnly ? " --first-advice" : "") + "  (" +
                                    Describe(schedule) + ")";
        // Both captures are copies, because the schedule and the command are locals of this round.
        tasks.push_back({schedule.campaign, schedule.faults, schedule.choices, command,
                         [schedule, command](Table& table, const RunResult& result) {
                             table.AddRandom(schedule.choices, result, command);
                         }});
    }
}

// ---- results carried out of a worker process ----

void PutText(std::string& out, const std::string& text) {
    // The length goes first, so the text may hold colons, line breaks or other bytes: `a:b` is
    // written as `3:a:b`, and an empty text as `0:`.
    out += std::to_string(text.size()) + ":" + text;
}

// Takes one text off the front of `in`. When the colon is missing or the text is cut short it
// returns false and leaves `in` where it was.
bool GetText(std::string_view& in, std::string& text) {
    const auto colon = in.find(':');
    if (colon == std::string_view::npos) return false;
    const auto size = std::stoul(std::string(in.substr(0, colon)));
    // Without this check substr would quietly give a shorter text for a file that ends early.
    if (in.size() < colon + 1 + size) return false;
    text.assign(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return true;
}

// What the table needs of a result; the transcript only where a promise was broken.
std::string Serialize(const RunResult& result) {
    std::string out;
    // The order of the flags, and of the fields after them, must match Deserialize. A clean run
    // that succeeded without operator actions comes out as `10000` `1:0` `1:0` `0:`, written
    // without gaps.
    for (const bool flag : {result.succeeded, result.killed, result.failedAsShould,
                            result.recovered, result.silentDamage}) {
        out += flag ? '1' : '0';
    }
    PutText(out, std::to_string(result.operatorActions));
    PutText(out, std::to_string(result.violations.size()));
    for (const auto& violation : result.violations) PutText(out, violation);
    // An empty text is still written, so that each record has its last field and the reader finds
    // the start of the next one.
    PutText(out, result.violations.empty() ? std::string() : result.transcript);
    return out;
}

// Fills only the fields that Serialize writes; the others keep their defaults when the runs were
// shared among workers. A table that needs another field of the result must have it added in both
// functions.
bool Deserialize(std::string_view& in, RunResult& result) {
    if (in.size() < 5) return false;
    bool* flags[] = {&result.succeeded, &result.killed, &result.failedAsShould, &result.recovered,
                     &result.silentDamage};
    for (std::size_t i = 0; i < 5; ++i) *flags[i] = in[i] == '1';
    in.remove_prefix(5);
    std::string actions;
    std::string count;
    if (!GetText(in, actions) || !GetText(in, count)) return false;
    result.operatorActions = std::stoi(actions);
    // The count fixes how many texts are read next, with the transcript following the last
    // violation.
    result.violations.resize(std::stoul(count));
    for (auto& violation : result.violations) {
        if (!GetText(in, violation)) return false;
    }
    return GetText(in, result.transcript);
}

// Worker w of n makes every n-th run from w and writes the results into its file.
void RunShare(const std::vector<Task>& tasks, unsigned w, unsigned n, const std::string& file) {
    std::string out;
    // Worker 1 of 3 makes the runs 1, 4, 7 and so on. Taking turns also spreads neighbouring
    // tasks, which tend to be the same fault, over the workers.
    for (std::size_t i = w; i < tasks.size(); i += n) {
        out += Serialize(tasks[i].campaign->Run(tasks[i].faults, tasks[i].choices));
    }
    // Written in one go after the last run, so a worker that dies during its runs leaves no
    // results behind.
    std::ofstream(file, std::ios::binary) << out;
}

// The results in the tasks' order, whatever the number of workers: the same table either way.
std::optional<std::vector<RunResult>> RunTasks(const std::vector<Task>& tasks, unsigned jobs,
                                               const std::string& scratch, bool verbose) {
    std::vector<RunResult> results(tasks.size());
    // One job runs in this process without fork or files, and it is the only path that prints the
    // runs for --verbose.
    if (jobs <= 1) {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (verbose) {
                std::printf("run %s\n", tasks[i].command.c_str());
                std::fflush(stdout);
            }
            results[i] = tasks[i].campaign->Run(tasks[i].faults, tasks[i].choices);
        }
        return results;
    }
    std::vector<pid_t> workers;
    // Output still waiting in a buffer would be copied into each worker by fork and could be
    // printed again from there.
    std::fflush(nullptr);
    for (unsigned w = 0; w < jobs; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            RunShare(tasks, w, jobs, scratch + "/share-" + std::to_string(w));
            // Leaves without the parent's exit handlers, static destructors and stdio buffers,
            // which the child has only as copies.
            _exit(0);
        }
        workers.push_back(child);
    }
    bool whole = true;
    // Goes on after a failure so that each worker is waited for. A share is read only once its
    // worker has ended, and so is not caught half written.
    for (unsigned w = 0; w < jobs; ++w) {
        int status = 0;
        waitpid(workers[w], &status, 0);
        whole = whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::ifstream file(scratch + "/share-" + std::to_string(w), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        std::string_view in(bytes);
        // Must step exactly as RunShare does, since the file holds no task numbers: the place of a
        // record alone says whose result it is.
        for (std::size_t i = w; i < tasks.size(); i += jobs) {
            // Once something has failed, the remaining records are not read.
            whole = whole && Deserialize(in, results[i]);
        }
    }
    // Gives no results rather than some, because a run that was not brought back would otherwise
    // be counted with the default values of RunResult.
    if (!whole) return std::nullopt;
    return results;
}

// Prints the schedule before the run, so that it is known even when the run does not return. The
// result is 1 if a promise was broken, else 0.
int Replay(const std::vector<Campaign>& campaigns, unsigned long run, unsigned long seed,
           bool firstAdviceOnly) {
    const Schedule schedule = ScheduleOf(campaigns, seed, run, firstAdviceOnly);
    std::printf("%s\n", Describe(schedule).c_str());
    const RunResult result = schedule.campaign->Run(schedule.faults, schedule.choices);
    PrintCase(result);
    return result.violations.empty() ? 0 : 1;
}

// ---- the losses a technician found by hand, one run each ----

// Where the first fault strikes: the tool killed once the sensor took the first request of
// the restore, after the new firmware erased the EEPROM.
std::size_t FirstRestoreUnit(const Campaign& campaign) {
    // The units are in the order of the update, so the first match is the start of the restore.
    const auto& units = campaign.Units();
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].step == Step::kRestore) return i;
    }
    return 0;
}

struct Loss {
    const char* name;  // the loss's number in the review, a variant after the dash
    const char* what;
    bool killedAfterNewFirmware;  // else no fault on the line: a file is wrong
    Choices choices;
};

// Sets the three choices that most losses differ in; the state folder, the replaced backup and the
// file trouble keep their defaults.
Choices With(Way way, SecondFault second = SecondFault::kNone, Between between = Between::kNothing) {
    Choices choices;
    choices.way = way;
    choices.second = second;
    choices.between = between;
    return choices;
}

// Built at the first call and kept for the rest of the program. The names are what --loss
// compares, letter for letter, and Usage lists them by hand, so a new loss belongs in both places.
const std::vector<Loss>& Losses() {
    static const std::vector<Loss> losses = [] {
        // The cases from here on need a choice that With does not take, so they are put together
        // before the list.
        Choices replaced = With(Way::kResume);
        replaced.state = StateTrouble::kArchiveUnwritable;
        replaced.backupReplaced = true;
        Choices noJournal = With(Way::kAdvice);
        noJournal.state = StateTrouble::kStateUnwritable;
        Choices damaged;
        damaged.file = FileTrouble::kDamagedFirmware;
        Choices dangling;
        dangling.file = FileTrouble::kDanglingBackupLink;
        return std::vector<Loss>{
            {"1", "the update again, the sensor silent, sets aside the journal that needed its "
                  "restore",
             true, With(Way::kUpdateAgain, SecondFault::kSilentSensor)},
            {"2", "--discard-journal for another sensor on the port drops the first one's restore",
             true, With(Way::kDiscard, SecondFault::kNone, Between::kSwapped)},
            {"2-port", "the update's sensor back on another port: nothing tells of its restore",
             true, With(Way::kAdvice, SecondFault::kNone, Between::kOtherPort)},
            {"3", "new firmware that changes the version: the discard offered backs up the erased "
                  "EEPROM",
             true, With(Way::kDiscard, SecondFault::kNone, Between::kVersionChanged)},
            {"3-loop", "new firmware that changes the version: resume refuses and advises resume",
             true, With(Way::kResume, SecondFault::kNone, Between::kVersionChanged)},
            {"4", "resume writes a backup file that another update replaced", true, replaced},
            {"6", "an update with no journal: the state folder cannot be written", true,
             noJournal},
            {"7", "a damaged new firmware file is found only after the sensor was changed", false,
             damaged},
            {"7-link", "a backup name that is a dangling link is found only at its step", false,
             dangling},
        };
    }();
    return losses;
}

int RunLoss(const std::vector<Campaign>& campaigns, const std::string& name) {
    const auto& losses = Losses();
    const auto loss = std::find_if(losses.begin(), losses.end(),
                                   [&name](const Loss& l) { return name == l.name; });
    if (loss == losses.end()) return Usage("no such loss");
    // The first campaign is the 16-page reference, by the order in which main builds them.
    const Campaign& campaign = campaigns.front();
    std::vector<Placed> faults;
    // A loss that comes from a wrong file runs with no placed fault at all.
    if (loss->killedAfterNewFirmware) faults.push_back({Fault::kToolKilled, FirstRestoreUnit(campaign)});
    // The temporary strings behind both c_str() calls live until the end of this statement, which
    // is long enough for printf.
    std::printf("loss %s: %s\n%s %s\n", loss->name, loss->what,
                faults.empty() ? "no fault on the line"
                               : ("tool-killed@" + std::to_string(faults.front().unit)).c_str(),
                Describe(loss->choices).c_str());
    const RunResult result = campaign.Run(faults, loss->choices);
    PrintCase(result);
    // Gives 1 when the run breaks a promise, so a loss that still shows ends with a failing
    // status.
    return result.violations.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = Parse(argc, argv);
    if (!arguments) return Usage("bad arguments");
    // The process id keeps campaigns that run at the same time out of each other's files.
    const std::string root = ScratchRoot() + "/vantrel-campaign-refs-" + std::to_string(::getpid());
    // Filled completely before a task or schedule points into it, since growing may move the
    // elements. The order matters too: 16 at index 0 and 64 at index 1.
    std::vector<Campaign> campaigns;
    for (const char* name : {"16", "64"}) {
        campaigns.emplace_back(
            MakeReference(name, root, arguments->verify, arguments->fieldBootLoader));
        std::string problem;
        // Comes before the first use of Units(), which the faults are placed by.
        if (!campaigns.back().Calibrate(problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        std::printf("reference %s pages: %zu units in the clean update\n", name,
                    campaigns.back().Units().size());
    }
    Table table;
    if (!arguments->loss.empty()) {
        const int status = RunLoss(campaigns, arguments->loss);
        std::filesystem::remove_all(root);
        return status;
    }
    if (arguments->replay > 0) {
        const int status =
            Replay(campaigns, arguments->replay, arguments->seed, arguments->firstAdviceOnly);
        std::filesystem::remove_all(root);
        return status;
    }
    if (arguments->single) {
        const auto& [name, placed] = *arguments->single;
        const Campaign& campaign = campaigns[name == "64" ? 1 : 0];
        // Units count from 0, so an index equal to the size is already past the end.
        if (placed.second >= campaign.Units().size()) return Usage("no such unit");
        const RunResult result =
            campaign.Run({{placed.first, placed.second}}, arguments->singleChoices);
        PrintCase(result);
        std::filesystem::remove_all(root);
        return result.violations.empty() ? 0 : 1;
    }
    std::vector<Task> tasks;
    for (const auto& campaign : campaigns) AddSingleFaults(campaign, arguments->full, tasks);
    AddRandom(campaigns, arguments->random, arguments->seed, arguments->firstAdviceOnly, tasks);
    // The reference files and the workers' shares both lie under `root`, so it can be removed only
    // after this returns.
    const auto results = RunTasks(tasks, arguments->jobs, root, arguments->verbose);
    std::filesystem::remove_all(root);
    if (!results) {
        std::fprintf(stderr, "campaign: a worker did not bring back all of its runs\n");
        return 1;
    }
    // Counted in the order of the tasks and in this process, which keeps the table independent of
    // --jobs.
    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i].count(table, (*results)[i]);
    std::fputs(table.Text().c_str(), stdout);
    if (!arguments->markdown.empty()) std::ofstream(arguments->markdown) << table.Markdown();
    if (!arguments->data.empty()) std::ofstream(arguments->data) << table.HeatMapData();
    // Only violations that the table does not know fail the whole campaign, whereas a single case,
    // a replay or a loss returns 1 for any violation. The files above are written either way.
    return table.UnknownViolations() == 0 ? 0 : 1;
}
