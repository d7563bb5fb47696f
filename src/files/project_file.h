#pragma once
// The project file: what one firmware update downloads and which EEPROM pages it restores,
// moved between disk and a ProjectSettingsRecord.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::size_t kPageMapSize = 64;
inline constexpr std::size_t kMaxCommentLength = 2047;
inline constexpr std::size_t kMaxSrecordFileNameLength = 99;
inline constexpr std::uint16_t kDefaultEepromBaseAddress = 0x1000;

struct ProjectSettingsRecord {
    std::string comment;
    std::int32_t microcontrollerNumber = 0;
    std::int32_t programMemoryFirst = 0;  // on when 1
    std::int32_t createEepromBackup = 0;  // on when 1
    std::string programMemoryFileName;    // without directory
    std::string firmwareFileName;         // without directory
    // Entry i: the EEPROM page that page i of a backup is written back into; -1 for none.
    std::array<std::int32_t, kPageMapSize> pageMap{};
    std::uint16_t pageCount = 0;
    std::uint16_t eepromBaseAddress = kDefaultEepromBaseAddress;
    std::string programMemorySrecPath;  // empty until a project file was chosen
    std::string firmwareSrecPath;
    // The minisign key id that must have signed the project's S-record files; empty (the
    // item absent) for any trusted key, or none when no key is installed.
    std::string signingKeyId;
};

struct MicrocontrollerGeometry {
    std::int32_t number;
    std::uint16_t pageCount;
    std::uint16_t eepromBaseAddress;
};

// The geometry of an accepted microcontroller number; nullopt for any other number.
std::optional<MicrocontrollerGeometry> FindMicrocontroller(std::int32_t number);

inline constexpr std::int32_t kPageNotRestored = -1;

// True for a page-map entry the restore can act on: -1, or a page of a sensor that has
// pageCount pages.
constexpr bool IsPageTargetInRange(std::int32_t target, std::uint16_t pageCount) {
    return target == kPageNotRestored || (target >= 0 && target < pageCount);
}

struct PageTarget {
    std::size_t page;
    std::int32_t target;
};

// The entries of the first pageCount pages (the only ones the restore reads) that it
// could not act on.
std::vector<PageTarget> TargetsOutOfRange(const std::array<std::int32_t, kPageMapSize>& pageMap,
                                          std::uint16_t pageCount);

// Sets the page count and EEPROM base address that the microcontroller number gives; a
// number that is not accepted gives no pages at the default base address.
void ApplyGeometry(ProjectSettingsRecord& settings);

// Reads the project file at path into the file's fields of settings and their geometry;
// the S-record paths stay as they are. A missing or invalid item, or a file that cannot
// be read, leaves its default in the field. True when the file was complete: every item
// there and valid, and the microcontroller number accepted. Otherwise it fails with the
// first item or value at fault.
Result LoadProjectFile(const std::string& path, ProjectSettingsRecord& settings);

// Writes the file's fields of settings to path. Fails with the system's reason when the
// file could not be replaced.
Result SaveProjectFile(const std::string& path, const ProjectSettingsRecord& settings);

// Whether fileName can be looked up beside projectFile; if not, why (a folder in the name,
// a path too long).
Result CheckSrecordName(const std::string& projectFile, const std::string& fileName);

// Whether the project at path can be used; if not, why: the first item or value at fault,
// an S-record file it names that cannot be looked up beside it, or page-map entries into
// pages the sensor does not have. Whether the S-record files exist is not asked.
Result CheckProjectFile(const std::string& path);

// The S-record files lie beside their project file: the path of fileName in the folder of
// projectFile; empty when the name is not a plain file name or the path does not fit.
std::string SrecordPathBeside(const std::string& projectFile, const std::string& fileName);

}  // namespace vantrel
