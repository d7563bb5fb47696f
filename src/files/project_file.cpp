#include "files/project_file.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

#include "files/current_paths.h"
#include "files/ini_document.h"
#include "files/text_lines.h"
#include "platform/path_separators.h"

namespace vantrel {
namespace {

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

constexpr std::array<MicrocontrollerGeometry, 4> kMicrocontrollers{{
    {8322, 16, 0x1000},
    {8323, 16, 0x1000},
    {8365, 64, 0x4000},
    {8366, 64, 0x4000},
}};

std::string PageItemName(std::size_t page) { return "Page " + std::to_string(page); }

// A name that would reach outside the project file's directory is not a plain file name.
bool IsPlainFileName(std::string_view name) {
    const bool hasSeparator = name.find_first_of("/\\") != std::string_view::npos;
    const bool hasDrive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return !name.empty() && !hasSeparator && !hasDrive && name != "." && name != "..";
}

// Directory and file name joined; empty when the name is not plain or the path too long.
std::string JoinSrecordPath(const std::string& directory, const std::string& fileName) {
    if (!IsPlainFileName(fileName)) return {};
    const bool needsSeparator =
        directory.empty() || PathSeparators().find(directory.back()) == std::string_view::npos;
    auto path = directory + (needsSeparator ? "/" : "") + fileName;
    return path.size() > kMaxPathLength ? std::string{} : path;
}

// Reads one item; a missing or invalid item gives the default and marks the file incomplete.
class ProjectFileReader {
public:
    explicit ProjectFileReader(const IniDocument& document) : document_(document) {}

    bool Complete() const { return complete_; }

    // Read whole and then cut, so that the cut never splits a character.
    std::string String(const ItemKey& key, std::size_t maxLength, std::string_view fallback) {
        std::string text;
        const auto whole = std::numeric_limits<std::size_t>::max();
        if (document_.GetStringIntoBuffer(key.section, key.item, text, whole) < 1) {
            complete_ = false;
            return std::string(fallback);
        }
        return CutToLength(text, maxLength);
    }

    // An item the file may lack; empty when it does.
    std::string OptionalString(const ItemKey& key) {
        std::string text;
        const auto whole = std::numeric_limits<std::size_t>::max();
        if (document_.GetStringIntoBuffer(key.section, key.item, text, whole) < 1) return {};
        return std::string(TrimBlanks(text));
    }

    std::int32_t Int(const ItemKey& key, std::int32_t fallback) {
        std::int32_t value = fallback;
        if (document_.GetInt(key.section, key.item, value) < 1) {
            complete_ = false;
            return fallback;
        }
        return value;
    }

private:
    const IniDocument& document_;
    bool complete_ = true;
};

}  // namespace

std::optional<MicrocontrollerGeometry> FindMicrocontroller(std::int32_t number) {
    const auto found = std::find_if(kMicrocontrollers.begin(), kMicrocontrollers.end(),
                                    [number](const auto& mc) { return mc.number == number; });
    if (found == kMicrocontrollers.end()) return std::nullopt;
    return *found;
}

void ApplyGeometry(ProjectSettingsRecord& settings) {
    const auto geometry = FindMicrocontroller(settings.microcontrollerNumber);
    settings.pageCount = geometry ? geometry->pageCount : std::uint16_t{0};
    settings.eepromBaseAddress = geometry ? geometry->eepromBaseAddress : kDefaultEepromBaseAddress;
}

bool LoadProjectFile(const std::string& path, ProjectSettingsRecord& settings) {
    IniDocument document;
    document.ReadFromFile(path);
    ProjectFileReader read(document);

    settings.comment = read.String(kCommentItem, kMaxCommentLength, kDefaultComment);
    settings.microcontrollerNumber = read.Int(kNumberItem, 0);
    const bool accepted = FindMicrocontroller(settings.microcontrollerNumber).has_value();
    if (!accepted) settings.microcontrollerNumber = 0;
    ApplyGeometry(settings);
    settings.programMemoryFirst = read.Int(kProgramMemoryFirstItem, 0);
    settings.createEepromBackup = read.Int(kCreateBackupItem, 0);
    settings.programMemoryFileName =
        read.String(kProgramMemoryFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    settings.firmwareFileName =
        read.String(kFirmwareFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        settings.pageMap[page] = read.Int({kPageSection, PageItemName(page)}, kPageNotRestored);
    }
    settings.signingKeyId = read.OptionalString(kSigningKeyItem);
    return read.Complete() && accepted;
}

bool SaveProjectFile(const std::string& path, const ProjectSettingsRecord& settings,
                     std::string* reason) {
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
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        putInt({kPageSection, PageItemName(page)}, settings.pageMap[page]);
    }
    if (!settings.signingKeyId.empty()) putString(kSigningKeyItem, settings.signingKeyId);
    return document.WriteToFile(path, reason) == kIniOk;
}

std::string SrecordPathBeside(const std::string& projectFile, const std::string& fileName) {
    const std::string folder = FolderOfPath(projectFile);
    if (folder.empty()) return {};
    return JoinSrecordPath(folder, fileName);
}

}  // namespace vantrel
