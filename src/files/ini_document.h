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

namespace vantrel {

inline constexpr std::size_t kIniMaxNameLength = 255;
inline constexpr std::size_t kIniMaxLineLength = 1024;
inline constexpr std::size_t kIniValueCharsPerLine = 80;

// Results of the INI operations; callers only test the sign and the values 0 and 1.
enum IniResult : int {
    kIniOk = 0,
    kIniFound = 1,
    kIniMissing = 0,
    kIniBadName = -2,
    kIniCannotRead = -3,
    kIniCannotWrite = -4,
    kIniInvalidInteger = -5,
};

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

    // Adds the file's sections and items; 0, or negative (nothing added) when the file
    // cannot be opened or read.
    int ReadFromFile(const std::string& path);
    // Replaces the file by the document's text without ever leaving it half written;
    // on failure reason (when given) receives the system's text for why.
    int WriteToFile(const std::string& path, std::string* reason = nullptr) const;

    void ReadFromText(std::string_view text);
    std::string ToText() const;

    int PutString(std::string_view section, std::string_view item, std::string_view text);
    int PutInt(std::string_view section, std::string_view item, std::int32_t value);
    // 1 found, 0 missing; the buffer receives at most bufferSize - 1 characters.
    int GetStringIntoBuffer(std::string_view section, std::string_view item, std::string& buffer,
                            std::size_t bufferSize) const;
    // 1 valid, 0 missing or blank, negative when not a valid integer; value untouched unless 1.
    int GetInt(std::string_view section, std::string_view item, std::int32_t& value) const;

    const std::vector<Section>& Sections() const { return sections_; }

private:
    const Item* FindItem(std::string_view section, std::string_view item) const;
    int PutItem(std::string_view section, Item item);

    std::vector<Section> sections_;
};

// Text conversions of the format, shared by the document and its tests.
std::string IniEscape(std::string_view text);
std::string IniUnescape(std::string_view value);
// The strict integer rule: whole value, optional blanks, one optional sign, digits, 32 bits.
int IniParseInt(std::string_view value, std::int32_t& result);

}  // namespace vantrel
