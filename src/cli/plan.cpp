/*
 * Building blocks for a dry run's plan, shared by the commands that offer one. CheckFirmware adds
 * either a line to the checked list or a refusal, LoadProject gives the settings with full
 * S-record paths, and RestoreStep words the restore.
 */
#include "cli/plan.h"

namespace vantrel::cli {
namespace {

std::string SignatureWords(const FirmwareFileCheck& check) {
    if (!check.signature.required) return "no signature required";
    return "signed by key " + check.signature.keyId + " (\"" + check.signature.trustedComment +
           "\")";
}

int SelectedPages(const ProjectSettingsRecord& settings) {
    int selected = 0;
    // Pages marked kPageNotRestored are left out: with 8 pages, 5 of them so marked, the count is
    // 3 and RestoreStep writes "3 of 8".
    for (std::size_t page = 0; page < settings.pageCount; ++page) {
        if (settings.pageMap[page] != kPageNotRestored) ++selected;
    }
    return selected;
}

}  // namespace

std::string Records(const FirmwareFileCheck& check) {
    return std::to_string(check.recordCount) + " records";
}

std::optional<FirmwareFileCheck> CheckFirmware(const std::string& what, const std::string& path,
                                               const SignatureRules& rules, UpdateStep step,
                                               Plan& plan) {
    std::string contents;
    FirmwareFileCheck check = CheckFirmwareFile(path, rules, contents);
    // Recorded before the result is looked at, so a refused plan still carries the signature that
    // was required.
    if (check.signature.required) plan.signature = check.signature;
    if (!check.ok) {
        plan.refusal = PlanRefusal{what + " " + path + ": " + check.reason, step};
        return std::nullopt;
    }
    plan.checked.push_back(what + " " + path + ": " + Records(check) + ", " +
                           SignatureWords(check));
    return check;
}

ProjectSettingsRecord LoadProject(const std::string& projectFile) {
    ProjectSettingsRecord settings;
    LoadProjectFile(projectFile, settings);
    // Both paths are built from file names inside the project, so they can only be set after it
    // has been loaded.
    settings.programMemorySrecPath = SrecordPathBeside(projectFile, settings.programMemoryFileName);
    settings.firmwareSrecPath = SrecordPathBeside(projectFile, settings.firmwareFileName);
    return settings;
}

std::string RestoreStep(const ProjectSettingsRecord& settings, const std::string& from,
                        long bitRate) {
    return "write " + from + " into the " + std::to_string(SelectedPages(settings)) + " of " +
           std::to_string(settings.pageCount) + " EEPROM pages the project selects, at " +
           std::to_string(bitRate) + " bit/s; restart the sensor and reopen the port";
}

}  // namespace vantrel::cli
