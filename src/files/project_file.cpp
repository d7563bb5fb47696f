#include "files/project_file.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

#include "files/file_system.h"
#include "files/file_texts.h"
#include "files/ini_document.h"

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

constexpr std::string_view kDefaultComment = "No Comment";
constexpr std::string_view kDefaultFileName = "No file name available";

constexpr std::array<MicrocontrollerGeometry, 4> kMicrocontrollers{{
    {8322, 16, 0x1000},
    {8323, 16, 0x1000},
    {8365, 64, 0x4000},
    {8366, 64, 0x4000},
}};

std::string PageItemName(std::size_t page) { return "Page " + std::to_string(page); }

int PageColumn(std::size_t page) { return static_cast<int>(page) + 1; }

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
    const bool needsSeparator = directory.empty() || directory.back() != '/';
    auto path = directory + (needsSeparator ? "/" : "") + fileName;
    return path.size() > kMaxPathLength ? std::string{} : path;
}

// Reads one item; a missing or invalid item gives the default and marks the project unready.
class ProjectFileReader {
public:
    ProjectFileReader(const IniDocument& document, std::int16_t& projectReady)
        : document_(document), projectReady_(projectReady) {}

    // Read whole and then cut, so that the cut never splits a character.
    std::string String(const ItemKey& key, std::size_t maxLength, std::string_view fallback) {
        std::string text;
        const auto whole = std::numeric_limits<std::size_t>::max();
        if (document_.GetStringIntoBuffer(key.section, key.item, text, whole) < 1) {
            projectReady_ = 0;
            return std::string(fallback);
        }
        return CutToLength(text, maxLength);
    }

    std::int32_t Int(const ItemKey& key, std::int32_t fallback) {
        std::int32_t value = fallback;
        if (document_.GetInt(key.section, key.item, value) < 1) {
            projectReady_ = 0;
            return fallback;
        }
        return value;
    }

private:
    const IniDocument& document_;
    std::int16_t& projectReady_;
};

}  // namespace

std::optional<MicrocontrollerGeometry> FindMicrocontroller(std::int32_t number) {
    const auto found = std::find_if(kMicrocontrollers.begin(), kMicrocontrollers.end(),
                                    [number](const auto& mc) { return mc.number == number; });
    if (found == kMicrocontrollers.end()) return std::nullopt;
    return *found;
}

void ProjectFiles::ApplyGeometry(const std::optional<MicrocontrollerGeometry>& geometry) {
    ProjectSettings.pageCount = geometry ? geometry->pageCount : std::uint16_t{0};
    ProjectSettings.eepromBaseAddress =
        geometry ? geometry->eepromBaseAddress : kDefaultEepromBaseAddress;
}

void ProjectFiles::LoadProjectFile() {
    auto& settings = ProjectSettings;
    ApplyGeometry(std::nullopt);
    IniDocument document;
    document.ReadFromFile(paths_.ProjectFile());
    editor_.ShowProjectFile(paths_.ProjectFile());
    ProjectFileReader read(document, ProjectReady);

    editor_.EmptyComment();
    settings.comment = read.String(kCommentItem, kMaxCommentLength, kDefaultComment);
    editor_.AppendComment(settings.comment);

    settings.microcontrollerNumber = read.Int(kNumberItem, 0);
    const auto geometry = FindMicrocontroller(settings.microcontrollerNumber);
    ApplyGeometry(geometry);
    if (!geometry) {
        settings.microcontrollerNumber = 0;
        ProjectReady = 0;
    }
    editor_.SetMicrocontrollerNumber(settings.microcontrollerNumber);

    settings.programMemoryFirst = read.Int(kProgramMemoryFirstItem, 0);
    editor_.SetProgramMemoryFirst(settings.programMemoryFirst);
    settings.createEepromBackup = read.Int(kCreateBackupItem, 0);
    editor_.SetCreateEepromBackup(settings.createEepromBackup);

    settings.programMemoryFileName =
        read.String(kProgramMemoryFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    editor_.SetProgramMemoryFileName(settings.programMemoryFileName);
    settings.firmwareFileName =
        read.String(kFirmwareFileItem, kMaxSrecordFileNameLength, kDefaultFileName);
    editor_.SetFirmwareFileName(settings.firmwareFileName);

    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        const auto name = PageItemName(page);
        settings.pageMap[page] = read.Int({kPageSection, name}, kPageNotRestored);
        editor_.SetPageSelection(PageColumn(page), settings.pageMap[page]);
    }
}

int ProjectFiles::SaveProjectFile(std::string* reason) {
    auto& settings = ProjectSettings;
    ApplyGeometry(std::nullopt);
    IniDocument document;
    const auto putString = [&document](const ItemKey& key, const std::string& text) {
        document.PutString(key.section, key.item, text);
    };
    const auto putInt = [&document](const ItemKey& key, std::int32_t value) {
        document.PutInt(key.section, key.item, value);
    };

    settings.comment = CutToLength(editor_.Comment(), kMaxCommentLength);
    putString(kCommentItem, settings.comment);
    settings.microcontrollerNumber = editor_.MicrocontrollerNumber();
    if (const auto geometry = FindMicrocontroller(settings.microcontrollerNumber)) {
        ApplyGeometry(geometry);
    }
    putInt(kNumberItem, settings.microcontrollerNumber);
    settings.programMemoryFirst = editor_.ProgramMemoryFirst();
    putInt(kProgramMemoryFirstItem, settings.programMemoryFirst);
    settings.createEepromBackup = editor_.CreateEepromBackup();
    putInt(kCreateBackupItem, settings.createEepromBackup);
    settings.programMemoryFileName =
        CutToLength(editor_.ProgramMemoryFileName(), kMaxSrecordFileNameLength);
    putString(kProgramMemoryFileItem, settings.programMemoryFileName);
    settings.firmwareFileName = CutToLength(editor_.FirmwareFileName(), kMaxSrecordFileNameLength);
    putString(kFirmwareFileItem, settings.firmwareFileName);
    for (std::size_t page = 0; page < kPageMapSize; ++page) {
        settings.pageMap[page] = editor_.PageSelection(PageColumn(page));
        const auto name = PageItemName(page);
        putInt({kPageSection, name}, settings.pageMap[page]);
    }
    const int written = document.WriteToFile(paths_.ProjectFile(), reason);
    if (written == kIniOk) editor_.ShowProjectFile(paths_.ProjectFile());
    return written;
}

void ProjectFiles::SelectProjectFile() {
    using namespace file_texts;
    ProjectReady = 0;
    if (ChooseProjectFile(dialogs_, paths_) != kExistingFileChosen) {
        status_.Append(kNoProjectFileChosen);
        return;
    }

    ProjectReady = 1;
    LoadProjectFile();
    if (ProjectReady == 0) {
        status_.Append(kCouldNotLoadFile);
        status_.Append(paths_.ProjectFile());
        status_.Append(kProjectFileIncomplete);
        return;
    }
    status_.Append(kFileLoaded);
    status_.Append(paths_.ProjectFile());
    status_.Append(kLineBreak);

    // The most recent dialog directory is the one the project file was just chosen in.
    const auto history = dialogs_.FilePopupDirHistory();
    if (!history || history->empty()) {
        ProjectReady = 0;
        status_.Append(kNoDirectoryHistory);
        return;
    }
    FormSrecordPaths(history->front());
    if (ProjectSettings.programMemoryFirst == 1) {
        CheckSrecordFile(ProjectSettings.programMemorySrecPath,
                         ProjectSettings.programMemoryFileName);
    }
    CheckSrecordFile(ProjectSettings.firmwareSrecPath, ProjectSettings.firmwareFileName);
}

void ProjectFiles::FormSrecordPaths(const std::string& directory) {
    ProjectSettings.programMemorySrecPath =
        JoinSrecordPath(directory, ProjectSettings.programMemoryFileName);
    ProjectSettings.firmwareSrecPath = JoinSrecordPath(directory, ProjectSettings.firmwareFileName);
}

void ProjectFiles::CheckSrecordFile(const std::string& path, const std::string& fileName) {
    if (!path.empty() && GetFileInfo(path) == 1) return;
    ProjectReady = 0;
    status_.Append(file_texts::kCouldNotLoadFile);
    status_.Append(fileName);
    status_.Append(file_texts::kSrecordFileMissing);
}

}  // namespace vantrel
