/*
 * Loads, saves and checks project files, and finds the S-record files that belong beside them.
 * Loading fills the whole record, with defaults where items fail, and reports the first fault;
 * page count and EEPROM base address are not stored but derived from the microcontroller number.
 * CheckProjectFile builds on loading and adds what a well-formed file can still get wrong: file
 * names, path lengths and page targets. Both the name check and the path lookup go through the
 * same joining code, so they agree on which names are acceptable.
 */
#include "files/project_file.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <utility>

#include "files/current_paths.h"
#include "files/ini_document.h"
#include "files/text_lines.h"
#include "platform/path_separators.h"

namespace vantrel {
namespace {

// Holds views only, so the texts behind a key must outlive its use. The constants below refer to
// literals; page keys refer to a temporary string.
struct ItemKey {
    std::string_view section;
    std::string_view item;
};

constexpr ItemKey kCommentItem{"Comment", "Comment"};
constexpr ItemKey kNumberItem{"Microcontroller", "Number"};
constexpr ItemKey kProgramMemoryFirstItem{"Program Memory", "Program Memory First"};
constexpr ItemKey kCreateBackupItem{"EEPROM", "Create EEPROM Backup"};
constexpr ItemKey kProgramMemoryFileItem{"File Names", "P.S Record File"};
constexpr ItemKey kFirmwareFileItem{"File Names", "S Record File"};
constexpr std::string_view kPageSection = "Page";
// Optional: a project without it is read and written as before the item existed.
constexpr ItemKey kSigningKeyItem{"Signature", "Key ID"};

constexpr std::string_view kDefaultComment = "No Comment";
constexpr std::string_view kDefaultFileName = "No file name available";

// Number, page count and EEPROM base address. This table alone decides which numbers are accepted,
// and AcceptedNumbers builds the error text from it, so a new row takes effect in both places.
constexpr std::array<MicrocontrollerGeometry, 4> kMicrocontrollers{{
    {8322, 16, 0x1000},
    {8323, 16, 0x1000},
    {8365, 64, 0x4000},
    {8366, 64, 0x4000},
}};

std::string PageItemName(std::size_t page) { return "Page " + std::to_string(page); }

// A name that would reach outside the project file's directory is not a plain file name.
bool IsPlainFileName(std::string_view name) {
    // Both slashes count, whatever the platform, so a project is judged alike everywhere.
    const bool hasSeparator = name.find_first_of("/\\") != std::string_view::npos;
    // "C:data.s19" has no separator but still names another drive, so a letter followed by a colon
    // is refused.
    const bool hasDrive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return !name.empty() && !hasSeparator && !hasDrive && name != "." && name != "..";
}

// Directory and file name joined; empty when the name is not plain or the path too long.
std::string JoinSrecordPath(const std::string& directory, const std::string& fileName) {
    if (!IsPlainFileName(fileName)) return {};
    // Adds a separator only where the directory does not already end in one. An empty directory
    // would give "/name", a path at the root, which is why SrecordPathBeside stops before that.
    const bool needsSeparator =
        directory.empty() || PathSeparators().find(directory.back()) == std::string_view::npos;
    auto path = directory + (needsSeparator ? "/" : "") + fileName;
    // A path of exactly kMaxPathLength characters is still accepted.
    return path.size() > kMaxPathLength ? std::string{} : path;
}

std::string ItemName(const ItemKey& key) {
    return "[" + std::string(key.section) + "] " + std::string(key.item);
}

// Reads one item; a missing or invalid item gives the default and marks the file incomplete.
// The first item at fault is kept, to be named.
class ProjectFileReader {
public:
    explicit ProjectFileReader(const IniDocument& document) : document_(document) {}

    // The fault text doubles as the state: empty means complete, so a fault must be noted with a
    // text that is not empty.
    bool Complete() const { return fault_.empty(); }
    const std::string& Fault() const { return fault_; }

    // Read whole and then cut, so that the cut never splits a character.
    std::string String(const ItemKey& key, std::size_t maxLength, std::string_view fallback) {
        std::string text;
        const auto whole = std::numeric_limits<std::size_t>::max();
        if (!document_.GetStringIntoBuffer(key.section, key.item, text, whole)) {
            NoteFault("the item " + ItemName(key) + " is missing");
            return std::string(fallback);
        }
        return CutToLength(text, maxLength);
    }

    // An item the file may lack; empty when it does.
    std::string OptionalString(const ItemKey& key) {
        // Notes no fault, so the absence of the item leaves the file complete.
        std::string text;
        const auto whole = std::numeric_limits<std::size_t>::max();
        if (!document_.GetStringIntoBuffer(key.section, key.item, text, whole)) return {};
        return std::string(TrimBlanks(text));
    }

    std::int32_t Int(const ItemKey& key, std::int32_t fallback) {
        std::int32_t value = fallback;
        const IniInteger found = document_.GetInt(key.section, key.item, value);
        if (found != IniInteger::kValid) {
            // Keeps a blank value apart from a wrong one, so that the message tells the user which
            // of the two to look for.
            NoteFault("the item " + ItemName(key) +
                      (found == IniInteger::kMissingOrBlank ? " is missing or empty"
                                                            : " is not a whole number"));
            return fallback;
        }
        return value;
    }

    void NoteFault(std::string fault) {
        // Later faults are dropped, so the order of the reads decides which one is reported.
        if (fault_.empty()) fault_ = std::move(fault);
    }

private:
    // Refers to the caller's document, which must outlive the reader.
    const IniDocument& document_;
    std::string fault_;
};

// Gives "8322, 8323, 8365, 8366" for the present table.
std::string AcceptedNumbers() {
    std::string text;
    for (const auto& mc : kMicrocontrollers) {
        text += (text.empty() ? "" : ", ") + std::to_string(mc.number);
    }
    return text;
}

}  // namespace

std::optional<MicrocontrollerGeometry> FindMicrocontroller(std::int32_t number) {
    const auto found = std::find_if(kMicrocontrollers.begin(), kMicrocontrollers.end(),
                                    [number](const auto& mc) { return mc.number == number; });
    if (found == kMicrocontrollers.end()) return std::nullopt;
    return *found;
}

// Call this after each change of the microcontroller number, or page count and base address still
// belong to the old one. An unknown number gives 0 pages and the default address.
void ApplyGeometry(ProjectSettingsRecord& settings) {
    const auto geometry = FindMicrocontroller(settings.microcontrollerNumber);
    settings.pageCount = geometry ? geometry->pageCount : std::uint16_t{0};
    settings.eepromBaseAddress = geometry ? geometry->eepromBaseAddress : kDefaultEepromBaseAddress;
}

Result LoadProjectFile(const std::string& path, ProjectSettingsRecord& settings) {
    IniDocument document;
    const bool readable = document.ReadFromFile(path);
    ProjectFileReader read(document);
    // Noted before any item is read. The document is empty then, and the first missing item would
    // otherwise hide the real cause.
    if (!readable) read.NoteFault("the file cannot be read");

    settings.comment = read.String(kCommentItem, kMaxCommentLength, kDefaultComment);
    const std::int32_t number = read.Int(kNumberItem, 0);
    // An unknown number is set back to 0 below, before ApplyGeometry derives anything from it. If
    // the item was missing, that fault was noted first and stays the one reported.
    settings.microcontrollerNumber = number;
    const bool accepted = FindMicrocontroller(number).has_value();
    if (!accepted) {
        read.NoteFault("the microcontroller number " + std::to_string(number) +
                       " is not accepted (only " + AcceptedNumbers() + ")");
        settings.microcontrollerNumber = 0;
    }
    ApplyGeometry(settings);
    settings.programMemoryFirst = read.Int(kProgramMemoryFirstItem, 0);
    settings.createEepromBackup = read.Int(kCreateBackupItem, 0);
    settings.programMemoryFileName =
        read.String(kProgramMemoryFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    settings.firmwareFileName =
        read.String(kFirmwareFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        // Every entry of the map is read, even for a microcontroller with fewer pages, so a
        // missing item beyond its page count also makes the file incomplete. The name is a
        // temporary string that lives until the call ends, long enough for the view in the key.
        settings.pageMap[page] = read.Int({kPageSection, PageItemName(page)}, kPageNotRestored);
    }
    settings.signingKeyId = read.OptionalString(kSigningKeyItem);
    // The record is filled by now, so a caller that gets a failure still holds the readable items
    // and defaults for the rest.
    if (!read.Complete()) return Result::Failed(read.Fault());
    return {};
}

Result SaveProjectFile(const std::string& path, const ProjectSettingsRecord& settings) {
    IniDocument document;
    const auto putString = [&document](const ItemKey& key, const std::string& text) {
        document.PutString(key.section, key.item, text);
    };
    const auto putInt = [&document](const ItemKey& key, std::int32_t value) {
        document.PutInt(key.section, key.item, value);
    };
    // A text too long for its field is cut here too, so that no caller can overrun it.
    putString(kCommentItem, CutToLength(settings.comment, kMaxCommentLength));
    putInt(kNumberItem, settings.microcontrollerNumber);
    putInt(kProgramMemoryFirstItem, settings.programMemoryFirst);
    putInt(kCreateBackupItem, settings.createEepromBackup);
    putString(kProgramMemoryFileItem,
              CutToLength(settings.programMemoryFileName, kMaxSrecordFileNameLength));
    putString(kFirmwareFileItem, CutToLength(settings.firmwareFileName, kMaxSrecordFileNameLength));
    // Writes the entire map, as LoadProjectFile reports a missing page item as a fault.
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        putInt({kPageSection, PageItemName(page)}, settings.pageMap[page]);
    }
    if (!settings.signingKeyId.empty()) putString(kSigningKeyItem, settings.signingKeyId);
    return document.WriteToFile(path);
}

Result CheckSrecordName(const std::string& projectFile, const std::string& fileName) {
    if (fileName.empty()) return Result::Failed("an S-record file name is empty");
    if (!IsPlainFileName(fileName)) {
        return Result::Failed("the S-record file \"" + fileName +
                              "\" is named with a folder or drive");
    }
    // An empty folder would also give an empty path and this message, so CheckProjectFile tests
    // the folder first.
    if (SrecordPathBeside(projectFile, fileName).empty()) {
        return Result::Failed("the S-record file \"" + fileName +
                              "\" beside it makes a path longer than " +
                              std::to_string(kMaxPathLength) + " characters");
    }
    return {};
}

std::vector<PageTarget> TargetsOutOfRange(const std::array<std::int32_t, kPageMapSize>& pageMap,
                                          std::uint16_t pageCount) {
    std::vector<PageTarget> targets;
    // Looks only at pages the sensor has, and not past the end of the map should the count be
    // larger. A count of 0 gives no targets.
    for (std::size_t page = 0; page < std::min<std::size_t>(pageCount, kPageMapSize); ++page) {
        if (!IsPageTargetInRange(pageMap[page], pageCount))
            targets.push_back({page, pageMap[page]});
    }
    return targets;
}

namespace {

Result CheckPageTargets(const ProjectSettingsRecord& settings) {
    const auto targets = TargetsOutOfRange(settings.pageMap, settings.pageCount);
    // Also covers a page count of 0, for which the text below would name a last page of -1.
    if (targets.empty()) return {};
    std::string fault = "the page map restores";
    // Names all targets at fault in one message, such as "the page map restores page 3 into 20,
    // page 5 into 16, outside the sensor's pages 0 to 15".
    for (std::size_t i = 0; i < targets.size(); ++i) {
        fault += (i == 0 ? " page " : ", page ") + std::to_string(targets[i].page) + " into " +
                 std::to_string(targets[i].target);
    }
    return Result::Failed(fault + ", outside the sensor's pages 0 to " +
                          std::to_string(settings.pageCount - 1));
}

}  // namespace

Result CheckProjectFile(const std::string& path) {
    ProjectSettingsRecord settings;
    // Everything below relies on a complete load: the defaults of a failed one, such as the
    // placeholder file name, would pass as plain names.
    if (auto loaded = LoadProjectFile(path, settings); !loaded) return loaded;
    if (FolderOfPath(path).empty()) {
        return Result::Failed("the file has no folder to find its S-record files in");
    }
    // The program memory file matters only when it is to be programmed first; the firmware file is
    // checked in every case.
    if (settings.programMemoryFirst == 1) {
        if (auto named = CheckSrecordName(path, settings.programMemoryFileName); !named) {
            return named;
        }
    }
    if (auto named = CheckSrecordName(path, settings.firmwareFileName); !named) return named;
    return CheckPageTargets(settings);
}

std::string SrecordPathBeside(const std::string& projectFile, const std::string& fileName) {
    const std::string folder = FolderOfPath(projectFile);
    // Empty is the failure value here, for a project path without a folder as for a name that
    // JoinSrecordPath refuses.
    if (folder.empty()) return {};
    return JoinSrecordPath(folder, fileName);
}

}  // namespace vantrel
