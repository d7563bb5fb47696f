#pragma once
// One INI text in memory, and the kit operations the program's two files are read and
// written with. The text format is fixed byte for byte: CR LF lines, " = " separators,
// quoted and escaped strings, values longer than 80 characters split into " Line0001"
// continuation items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel {

inline constexpr std::size_t kIniMaxNameLength = 255;
inline constexpr std::size_t kIniMaxLineLength = 1024;
inline constexpr std::size_t kIniValueCharsPerLine = 80;

// What an integer lookup found: a blank value counts as missing, so that a caller can
// tell "left empty" from "written wrong".
enum class IniInteger { kValid, kMissingOrBlank, kInvalid };

class IniDocument {
public:
    struct Item {
        std::string name;
        std::string value;  // as stored: escaped text for strings, decimal text for integers
        bool quoted = false;
    };
    struct Section {
        std::string name;
        std::vector<Item> items;
    };

    // Adds the file's sections and items; false (nothing added) when the file cannot be
    // opened or read.
    bool ReadFromFile(const std::string& path);
    // Replaces the file by the document's text without ever leaving it half written.
    Result WriteToFile(const std::string& path) const;

    void ReadFromText(std::string_view text);
    std::string ToText() const;

    // False (nothing stored) when a name cannot stand on a line of its own.
    bool PutString(std::string_view section, std::string_view item, std::string_view text);
    bool PutInt(std::string_view section, std::string_view item, std::int32_t value);
    // Whether the item is there; the buffer receives at most bufferSize - 1 characters and is
    // emptied when it is not.
    bool GetStringIntoBuffer(std::string_view section, std::string_view item, std::string& buffer,
                             std::size_t bufferSize) const;
    // value is left untouched unless the result is kValid.
    IniInteger GetInt(std::string_view section, std::string_view item, std::int32_t& value) const;

    const std::vector<Section>& Sections() const { return sections_; }

private:
    const Item* FindItem(std::string_view section, std::string_view item) const;
    bool PutItem(std::string_view section, Item item);

    std::vector<Section> sections_;
};

// Text conversions of the format, shared by the document and its tests.
std::string IniEscape(std::string_view text);
std::string IniUnescape(std::string_view value);
// The strict integer rule: whole value, optional blanks, one optional sign, digits, 32 bits.
IniInteger IniParseInt(std::string_view value, std::int32_t& result);

}  // namespace vantrel
