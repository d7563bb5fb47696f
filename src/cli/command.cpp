/*
 * Turns a usage problem into output and an exit code, and builds the console writer over the
 * standard streams.
 */
#include "cli/command.h"

#include <iostream>

#include "cli/json_report.h"
#include "platform/terminal.h"

namespace vantrel::cli {

int UsageError(const CommandOptions& options, const UsageProblem& problem) {
    if (options.json) {
        std::cout << JsonUsageReport(options, problem.text) << std::flush;
    } else {
        // An empty operation gives "vantrel: ", "backup" gives "vantrel backup: ".
        std::cerr << "vantrel" << (options.operation.empty() ? "" : " " + options.operation) << ": "
                  << problem.text
                  << (problem.helpHelps ? "\nRun with --help for more information.\n" : "\n");
    }
    return kUsageError;
}

// Each stream gets its own terminal check, since either may be redirected alone.
ConsoleWriter StandardConsole() {
    return ConsoleWriter(std::cout, StandardOutputIsTerminal(), std::cerr,
                         StandardErrorIsTerminal());
}

}  // namespace vantrel::cli
