#include "files/panel_settings.h"

#include <limits>
#include <string_view>
#include <utility>

#include "files/file_system.h"
#include "files/file_texts.h"
#include "files/ini_document.h"
#include "platform/baud_rates.h"

namespace vantrel {
namespace {

constexpr std::string_view kGeneralSection = "GENERAL INFO";
constexpr std::string_view kFileTypeItem = "FILE TYPE:";
constexpr std::string_view kScopeVersionItem = "SCOPE VERSION:";
constexpr std::string_view kFileType = "Panel Settings";
constexpr std::string_view kPositionSection = "PANEL POSITION";
constexpr std::string_view kLeftItem = "MAINPANEL LEFT";
constexpr std::string_view kTopItem = "MAINPANEL TOP";
constexpr std::string_view kDirectoriesSection = "DIRECTORIES";
constexpr std::string_view kProjectFileItem = "INI FILE";
constexpr std::string_view kEepromFileItem = "EEPROM FILE";
constexpr std::string_view kCommunicationSection = "COMMUNICATION SETTINGS";
constexpr std::string_view kComPortItem = "COMPORT";
constexpr std::string_view kBaudRateItem = "BAUDRATE";

constexpr std::size_t kFileTypeBufferSize = 1024;
constexpr std::int32_t kDefaultLeft = 10;
constexpr std::int32_t kDefaultTop = 40;
constexpr std::uint16_t kDefaultComPort = 1;
constexpr std::uint16_t kDefaultBaudIndex = kBaudIndex115200;

std::int32_t IntOr(const IniDocument& document, std::string_view section, std::string_view item,
                   std::int32_t fallback) {
    std::int32_t value = fallback;
    return document.GetInt(section, item, value) < 1 ? fallback : value;
}

// The selectors hold unsigned 16-bit values; anything else counts as missing.
std::uint16_t SelectorValueOr(const IniDocument& document, std::string_view section,
                              std::string_view item, std::uint16_t fallback) {
    const auto value = IntOr(document, section, item, -1);
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) return fallback;
    return static_cast<std::uint16_t>(value);
}

// A stored path that does not fit is ignored whole: its cut form would be another file.
std::string PathOr(const IniDocument& document, std::string_view item,
                   const std::string& fallback) {
    std::string path;
    const auto whole = std::numeric_limits<std::size_t>::max();
    if (document.GetStringIntoBuffer(kDirectoriesSection, item, path, whole) < 1 ||
        !FitsPathBuffer(path)) {
        return fallback;
    }
    return path;
}

bool IsPanelSettingsFile(const IniDocument& document) {
    std::string fileType;
    document.GetStringIntoBuffer(kGeneralSection, kFileTypeItem, fileType, kFileTypeBufferSize);
    return fileType == kFileType;
}

}  // namespace

PanelSettingsFile::PanelSettingsFile(PanelSettingsView& view, CurrentPaths& paths, Places places)
    : view_(view), paths_(paths), places_(std::move(places)) {}

std::string PanelSettingsFile::SettingsFilePath() const {
    const auto place = UserFilePlaceOf(places_, kPanelSettingsFileName);
    return place.writeTo.empty() ? std::string(kPanelSettingsFileName) : place.writeTo;
}

// No backup file is named until one is chosen: the program's directory in the backup-file
// box would read as a file. Its dialog then opens in the working directory, which is the
// program's directory.
void PanelSettingsFile::LoadPanelSettings() {
    const auto& programDirectory = places_.programDirectory;
    paths_.SetProjectFile(programDirectory);
    paths_.SetEepromBackupFile("");
    const auto settingsFile = UserFilePlaceOf(places_, kPanelSettingsFileName).readFrom;
    IniDocument document;
    if (!settingsFile.empty() && GetFileInfo(settingsFile) > 0) document.ReadFromFile(settingsFile);
    if (IsPanelSettingsFile(document)) {
        const auto left = IntOr(document, kPositionSection, kLeftItem, kDefaultLeft);
        const auto top = IntOr(document, kPositionSection, kTopItem, kDefaultTop);
        view_.SetMainPanelPos(top, left);
        paths_.SetProjectFile(PathOr(document, kProjectFileItem, programDirectory));
        paths_.SetEepromBackupFile(PathOr(document, kEepromFileItem, ""));
        view_.SetComPort(
            SelectorValueOr(document, kCommunicationSection, kComPortItem, kDefaultComPort));
        view_.SetBaudIndex(
            SelectorValueOr(document, kCommunicationSection, kBaudRateItem, kDefaultBaudIndex));
    }
    view_.ShowEepromTransferFile(paths_.EepromBackupFile());
}

int PanelSettingsFile::SavePanelSettings(std::string* reason) {
    IniDocument document;
    document.PutString(kGeneralSection, kFileTypeItem, kFileType);
    document.PutString(kGeneralSection, kScopeVersionItem, file_texts::kScopeVersion);
    document.PutInt(kPositionSection, kLeftItem, view_.MainPanelLeft());
    document.PutInt(kPositionSection, kTopItem, view_.MainPanelTop());
    document.PutString(kDirectoriesSection, kProjectFileItem, paths_.ProjectFile());
    document.PutString(kDirectoriesSection, kEepromFileItem, paths_.EepromBackupFile());
    document.PutInt(kCommunicationSection, kComPortItem, view_.ComPort());
    document.PutInt(kCommunicationSection, kBaudRateItem, view_.BaudIndex());
    const auto place = UserFilePlaceOf(places_, kPanelSettingsFileName);
    if (place.writeTo.empty()) {
        if (reason != nullptr) *reason = place.problem;
        return kIniCannotWrite;
    }
    // The user's directory is made on the first save.
    if (!places_.portable && !MakeUserDirectory(places_.userDirectory, reason)) {
        return kIniCannotWrite;
    }
    return document.WriteToFile(place.writeTo, reason);
}

}  // namespace vantrel
