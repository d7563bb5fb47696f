/*
 * Looks for trouble with the files the options name, before a run gets to the port. Each check
 * returns the first problem it finds, or none, and the project check also hands out the settings
 * that the later ones need. Problems that a different option would cure are kept apart from those
 * that lie in a file's content or in the system, for which the options' help is of no use.
 */
#include "cli/usage_checks.h"

#include <filesystem>

#include "cli/option_seams.h"
#include "operations/project_files.h"
#include "platform/status_window.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// With the error code given, a path that cannot be examined counts as no file instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Swallows what the project loader says, since the problem returned to the caller carries its own
// words.
class QuietStatus final : public StatusWindow {
public:
    void Append(std::string_view) override {}
    void Reset(std::string_view) override {}
};

// A file's content or the system is at fault: the options' help cannot help.
UsageProblem NotInOptions(std::string text) { return {std::move(text), false}; }

// The project as the operation will load it, or what is wrong with it.
UsageCheck ProjectProblem(const CommandOptions& options, ProjectSettingsRecord& settings) {
    QuietStatus quiet;
    CurrentPaths paths;
    ProjectFiles project(quiet, paths, ProjectFileOfOptions(options.projectFile, paths));
    const bool ready = project.SelectProjectFile();
    // Copied even when loading failed, because the tests below use the paths to tell a missing
    // S-record file from a project that cannot be used.
    settings = project.settings;
    if (ready) return std::nullopt;
    const std::string path = Absolute(options.projectFile);
    // Only a project that loaded whole has its S-record paths formed.
    const auto missing = [](const std::string& srecord) {
        return !srecord.empty() && !RegularFileExists(srecord);
    };
    if (settings.programMemoryFirst == 1 && missing(settings.programMemorySrecPath)) {
        return NotInOptions(
            "--project " + path +
            ": its program-memory S-record file does not exist: " + settings.programMemorySrecPath);
    }
    if (missing(settings.firmwareSrecPath)) {
        return NotInOptions("--project " + path +
                            ": its S-record file does not exist: " + settings.firmwareSrecPath);
    }
    // Reached when no S-record file was found missing, so the project file itself is checked for a
    // reason. If that gives none, the message ends at "cannot be used".
    const std::string fault = CheckProjectFile(path).Reason();
    return NotInOptions("--project " + path + ": cannot be used" +
                        (fault.empty() ? "" : ": " + fault));
}

}  // namespace

UsageCheck FileGiven(const std::string& option, const std::string& path) {
    if (IsFile(path)) return std::nullopt;
    return UsageProblem{option + ": no such file: " + path};
}

// A missing file is reported first, as a mistake in the option; only a file that is there is
// judged by its content.
UsageCheck ProjectUsage(const CommandOptions& options, ProjectSettingsRecord& settings) {
    if (auto problem = FileGiven("--project", options.projectFile)) return problem;
    return ProjectProblem(options, settings);
}

// No words for the file's kind means no objection here, which is not proof that its records are
// valid.
UsageCheck FirmwareKindUsage(const std::string& option, const std::string& path) {
    const auto words = FirmwareKindWords(FirmwareKindOfFile(path));
    if (words.empty()) return std::nullopt;
    return NotInOptions(option + ": not an S-record file: " + path + " looks like " +
                        std::string(words));
}

UsageCheck ProjectFirmwareUsage(const CommandOptions& options,
                                const ProjectSettingsRecord& settings) {
    const std::string option = "--project " + Absolute(options.projectFile);
    // The program-memory file is looked at only when the project uses it, and before the firmware
    // file, so its problem is the one reported if both are wrong.
    if (settings.programMemoryFirst == 1) {
        if (auto problem = FirmwareKindUsage(option, settings.programMemorySrecPath)) {
            return problem;
        }
    }
    return FirmwareKindUsage(option, settings.firmwareSrecPath);
}

UsageCheck BackupFileUsage(const CommandOptions& options) {
    if (options.backupFile.empty()) {
        return UsageProblem{"--backup: the project makes an EEPROM backup; name its file"};
    }
    // The length is measured on the absolute path, so a short relative name can still be too long
    // in a deep folder.
    const std::string path = Absolute(options.backupFile);
    if (path.size() > kMaxPathLength) {
        return UsageProblem{"--backup: the path is longer than 259 characters: " + path};
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    // fs::status follows a link and symlink_status does not, so a link whose target is gone is a
    // symlink that does not exist. Untested, it would pass below for a new file.
    if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(status)) {
        return UsageProblem{"--backup: a link to a file that does not exist: " + path + " -> " +
                            fs::read_symlink(path, error).string()};
    }
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            return UsageProblem{"--backup: not a regular file: " + path};
        // Asked only once the path is known to be a regular file, so --overwrite is not suggested
        // for a folder.
        if (!options.overwrite) {
            return UsageProblem{"--backup: the file exists; --overwrite replaces it: " + path};
        }
        if (const auto replaceable = FileReplaceable(path); !replaceable) {
            return NotInOptions("--backup: cannot replace the file " + path + ": " +
                                replaceable.Reason());
        }
    }
    std::string folder;
    // Done for a new file and for one being replaced alike: permission to replace the file does
    // not settle whether its folder can be written in.
    if (const auto writable = BackupFolderWritable(path, folder); !writable) {
        return NotInOptions("--backup: cannot write in the folder " + folder + ": " +
                            writable.Reason());
    }
    return std::nullopt;
}

}  // namespace vantrel::cli
