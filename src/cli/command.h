#pragma once
// One command of the command line: the options it declares and what it runs. The
// dispatcher (main) only picks the command the arguments name.

#include <string>
#include <string_view>

#include "cli/command_types.h"
#include "cli/console_writer.h"

namespace CLI {
class App;
}

namespace vantrel::cli {

class Command {
public:
    constexpr Command(std::string_view name, std::string_view description)
        : name_(name), description_(description) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string_view Name() const { return name_; }
    std::string_view Description() const { return description_; }
    // Declares the command's options on its part of the command line, into options.
    virtual void DeclareOptions(CLI::App& command, CommandOptions& options) const = 0;
    // Runs the command with the parsed options; gives the exit code.
    virtual int Run(const CommandOptions& options) const = 0;

private:
    std::string_view name_;
    std::string_view description_;
};

// Reports a usage problem (as JSON with --json) and gives the usage error's exit code.
// "Run with --help" goes only with a fault in the options, which their help explains.
int UsageError(const CommandOptions& options, const UsageProblem& problem);

// Standard output and standard error, each as a terminal or not.
ConsoleWriter StandardConsole();

}  // namespace vantrel::cli
