/*
 * Converts between the panel settings record and its INI file. Reading first checks the file type
 * item, then takes each item through a helper that puts a default in place of a missing or
 * unusable value, so one bad item does not cost the others. Writing builds a fresh document from
 * the record and replaces the file with it, so items this code does not write are not carried over
 * from the old file.
 */
#include "files/panel_settings.h"

#include <limits>
#include <string_view>

#include "files/current_paths.h"
#include "files/file_texts.h"
#include "files/ini_document.h"
#include "platform/baud_rates.h"
#include "platform/file_system.h"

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
constexpr std::string_view kEepromSection = "EEPROM";
constexpr std::string_view kVerifyRestoreItem = "VERIFY RESTORED PAGES";

constexpr std::size_t kFileTypeBufferSize = 1024;
constexpr std::int32_t kDefaultLeft = 10;
constexpr std::int32_t kDefaultTop = 40;
constexpr std::uint16_t kDefaultComPort = 1;
// An index into the baud rate choices, not the rate itself.
constexpr std::uint16_t kDefaultBaudIndex = kBaudIndex115200;

std::int32_t IntOr(const IniDocument& document, std::string_view section, std::string_view item,
                   std::int32_t fallback) {
    std::int32_t value = fallback;
    // The fallback is named again for the failing case, so the result does not depend on what
    // GetInt does with value.
    return document.GetInt(section, item, value) == IniInteger::kValid ? value : fallback;
}

// The selectors hold unsigned 16-bit values; anything else counts as missing.
std::uint16_t SelectorValueOr(const IniDocument& document, std::string_view section,
                              std::string_view item, std::uint16_t fallback) {
    // -1 stands for missing because it lies outside the selector range and so falls into the check
    // below. 65535 is still taken; 70000 or -5 gives the fallback, where a bare cast would turn
    // 70000 into 4464.
    const auto value = IntOr(document, section, item, -1);
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) return fallback;
    return static_cast<std::uint16_t>(value);
}

// A stored path that does not fit is ignored whole: its cut form would be another file.
std::string PathOr(const IniDocument& document, std::string_view item,
                   const std::string& fallback) {
    std::string path;
    // With this size the lookup does not cut the path, so FitsPathBuffer judges its full length.
    const auto whole = std::numeric_limits<std::size_t>::max();
    if (!document.GetStringIntoBuffer(kDirectoriesSection, item, path, whole) ||
        !FitsPathBuffer(path)) {
        return fallback;
    }
    return path;
}

bool IsPanelSettingsFile(const IniDocument& document) {
    std::string fileType;
    // The result needs no check: without the item the buffer is emptied, and an empty text is not
    // the file type.
    document.GetStringIntoBuffer(kGeneralSection, kFileTypeItem, fileType, kFileTypeBufferSize);
    return fileType == kFileType;
}

}  // namespace

std::optional<PanelSettingsRecord> ReadPanelSettings(const std::string& path,
                                                     const std::string& defaultProjectFile) {
    IniDocument document;
    // With no regular file, or one that cannot be read, the document stays empty. It then fails
    // the type check below, so absent, unreadable and foreign files all end in nullopt.
    if (RegularFileExists(path)) document.ReadFromFile(path);
    if (!IsPanelSettingsFile(document)) return std::nullopt;
    PanelSettingsRecord settings;
    settings.left = IntOr(document, kPositionSection, kLeftItem, kDefaultLeft);
    settings.top = IntOr(document, kPositionSection, kTopItem, kDefaultTop);
    settings.projectFile = PathOr(document, kProjectFileItem, defaultProjectFile);
    settings.eepromBackupFile = PathOr(document, kEepromFileItem, "");
    settings.comPort =
        SelectorValueOr(document, kCommunicationSection, kComPortItem, kDefaultComPort);
    settings.baudIndex =
        SelectorValueOr(document, kCommunicationSection, kBaudRateItem, kDefaultBaudIndex);
    // Only the value 1 turns this on; a missing item, an invalid one or another number leaves it
    // off.
    settings.verifyRestoredPages = IntOr(document, kEepromSection, kVerifyRestoreItem, 0) == 1;
    return settings;
}

Result WritePanelSettings(const std::string& path, const PanelSettingsRecord& settings) {
    IniDocument document;
    // This item must be written with exactly this text, or ReadPanelSettings would refuse the file
    // at the next start.
    document.PutString(kGeneralSection, kFileTypeItem, kFileType);
    document.PutString(kGeneralSection, kScopeVersionItem, file_texts::kScopeVersion);
    document.PutInt(kPositionSection, kLeftItem, settings.left);
    document.PutInt(kPositionSection, kTopItem, settings.top);
    document.PutString(kDirectoriesSection, kProjectFileItem, settings.projectFile);
    document.PutString(kDirectoriesSection, kEepromFileItem, settings.eepromBackupFile);
    document.PutInt(kCommunicationSection, kComPortItem, settings.comPort);
    document.PutInt(kCommunicationSection, kBaudRateItem, settings.baudIndex);
    // Leaving the item out reads back as off, because the reader's fallback is 0.
    if (settings.verifyRestoredPages) document.PutInt(kEepromSection, kVerifyRestoreItem, 1);
    return document.WriteToFile(path);
}

}  // namespace vantrel
