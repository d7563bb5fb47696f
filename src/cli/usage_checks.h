#pragma once
// The usage checks the sensor commands share, each made before the port is opened: a check
// gives the problem, or none when the options pass it.

#include <string>

#include "cli/command_types.h"
#include "operations/front_end_files.h"

namespace vantrel::cli {

// The option's file exists: "--input: no such file: <path>".
UsageCheck FileGiven(const std::string& option, const std::string& path);

// --project exists and loads whole, its S-record files with it; settings as it loaded.
UsageCheck ProjectUsage(const CommandOptions& options, ProjectSettingsRecord& settings);

// A firmware file of another kind is named as such before the port is opened, rather than
// refused as a damaged S-record file once the sensor is connected.
UsageCheck FirmwareKindUsage(const std::string& option, const std::string& path);

// The S-record files the project's update downloads are of the right kind.
UsageCheck ProjectFirmwareUsage(const CommandOptions& options,
                                const ProjectSettingsRecord& settings);

// The update's backup file can be written: found here, nothing at all is sent.
UsageCheck BackupFileUsage(const CommandOptions& options);

}  // namespace vantrel::cli
