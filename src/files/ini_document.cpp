/*
 * Turns INI text into ordered sections of named values and back, and answers look-ups that ignore
 * ASCII case. Reading splits the text into lines, sorts them into headers and items, then joins
 * values spread over numbered lines; writing spreads long values again. In between, a value is
 * kept escaped and without its quotes: PutString escapes, GetStringIntoBuffer unescapes, and
 * ToText writes the kept form as it is. Comments and lines that are neither header nor item are
 * not kept, so a text read and written again loses them.
 */
#include "files/ini_document.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vantrel {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kContinuationMark = " Line";
// Room for " Line" and four digits within the 255 characters of a name.
constexpr std::size_t kContinuationNameLength = 246;

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Only A to Z are folded, whatever the locale; other bytes must be equal. The size test comes
    // first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char lower = LowerAscii(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// A name is stored trimmed; one that cannot stand on a line of its own is refused.
std::optional<std::string> WritableName(std::string_view name, bool isItem) {
    const auto trimmed = Trim(name);
    if (trimmed.empty() || trimmed.size() > kIniMaxNameLength) return std::nullopt;
    // SplitLines also ends a line at NUL. The explicit length 3 keeps the NUL in the set, where a
    // plain literal would stop before it.
    if (trimmed.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    // Such an item would be read back as something else: ItemLine ends the name at the first "=",
    // and a leading "[" or ";" marks a header or a comment. Section names may hold these, as they
    // stand in brackets.
    if (isItem && (trimmed.find('=') != std::string_view::npos || trimmed.front() == '[' ||
                   trimmed.front() == ';')) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// ---- reading ----

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '\r' && c != '\n' && c != '\0') {
            ++pos;
            continue;
        }
        lines.push_back(text.substr(start, pos - start));
        // CR LF or LF CR is one line end, two equal characters are two: "a\r\n\r\nb" and "a\n\nb"
        // both give "a", "" and "b".
        const bool pairedEnd = (c == '\r' || c == '\n') && pos + 1 < text.size() &&
                               (text[pos + 1] == '\r' || text[pos + 1] == '\n') &&
                               text[pos + 1] != c;
        pos += pairedEnd ? 2 : 1;
        start = pos;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    // Cut only after splitting, so the rest of an overlong line is dropped and not read as a line
    // of its own.
    for (auto& line : lines) line = line.substr(0, kIniMaxLineLength);
    return lines;
}

std::string CutName(std::string_view name) {
    // Trimmed after the cut, which may leave a blank at the end; FindItem relies on stored names
    // being trimmed.
    return std::string(Trim(name.substr(0, kIniMaxNameLength)));
}

std::optional<std::string> SectionHeaderName(std::string_view line) {
    // The last "]" closes the name: "[a]b]" names "a]b", while "[a] b" has text after it and is no
    // header.
    const auto close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    if (!Trim(line.substr(close + 1)).empty()) return std::nullopt;
    const auto name = CutName(Trim(line.substr(1, close - 1)));
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<IniDocument::Item> ItemLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    IniDocument::Item item;
    item.name = CutName(Trim(line.substr(0, equals)));
    auto value = Trim(line.substr(equals + 1));
    // Tested before the quotes come off, so an empty value in quotes makes an item and a bare
    // empty one does not.
    if (item.name.empty() || value.empty()) return std::nullopt;
    // The size test keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        item.quoted = true;
    }
    item.value = std::string(value);
    return item;
}

// The number of a continuation name ("Comment Line0002" gives 2 and "Comment"), or none.
struct ContinuationName {
    std::string_view base;
    bool isFirst = false;
};

std::optional<ContinuationName> ParseContinuationName(std::string_view name) {
    const auto mark = name.find(kContinuationMark);
    if (mark == std::string_view::npos) return std::nullopt;
    const auto digits = name.substr(mark + kContinuationMark.size());
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
        return std::nullopt;
    }
    // Compared as text, so a number of any length cannot overflow: "0001" leaves "1", a first
    // piece, and "0010" leaves "10". For "0000" the search gives npos, which std::min turns into
    // the size, leaving nothing.
    const auto significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    return ContinuationName{name.substr(0, mark), significant == "1"};
}

// Values are joined while still escaped, because AppendItem may cut an escape sequence in two: a
// backslash ending one piece and an "n" starting the next mean a line break only once they are
// together.
void JoinContinuationRuns(std::vector<IniDocument::Item>& items) {
    std::vector<IniDocument::Item> joined;
    joined.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto first = ParseContinuationName(items[i].name);
        if (!first || !first->isFirst) {
            joined.push_back(std::move(items[i]));
            continue;
        }
        // Only the value is moved out, as first->base is a view into items[i].name.
        IniDocument::Item run{std::string(Trim(first->base)), std::move(items[i].value),
                              items[i].quoted};
        while (i + 1 < items.size()) {
            const auto next = ParseContinuationName(items[i + 1].name);
            if (!next || next->isFirst) break;
            run.value += items[++i].value;
        }
        joined.push_back(std::move(run));
    }
    items = std::move(joined);
}

// ---- writing ----

std::string PieceNumber(std::size_t number) {
    auto digits = std::to_string(number);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

void AppendItemLine(std::string& text, std::string_view name, std::string_view value, bool quoted) {
    text.append(name).append(" = ");
    if (quoted) text.push_back('"');
    text.append(value);
    if (quoted) text.push_back('"');
    text.append(kLineEnd);
}

void AppendItem(std::string& text, const IniDocument::Item& item) {
    // A value of exactly kIniValueCharsPerLine bytes stays on one line. With one byte more,
    // "Comment" is written as "Comment Line0001" and "Comment Line0002", the second holding that
    // single byte.
    if (item.value.size() <= kIniValueCharsPerLine) {
        AppendItemLine(text, std::string_view(item.name).substr(0, kIniMaxNameLength), item.value,
                       item.quoted);
        return;
    }
    const auto base = std::string_view(item.name).substr(0, kContinuationNameLength);
    const std::string_view value(item.value);
    for (std::size_t offset = 0, number = 1; offset < value.size();
         offset += kIniValueCharsPerLine, ++number) {
        const auto name = std::string(base).append(kContinuationMark).append(PieceNumber(number));
        AppendItemLine(text, name, value.substr(offset, kIniValueCharsPerLine), item.quoted);
    }
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    switch (byte) {
        case '\t':
            out.append("\\t");
            return;
        case '\n':
            out.append("\\n");
            return;
        case '\r':
            out.append("\\r");
            return;
        case '"':
            out.append("\\\"");
            return;
        case '\\':
            out.append("\\\\");
            return;
        default:
            break;
    }
    // A raw NUL would end the line when read back. 0x1B splits into 1 and 11 and is written
    // "\x1b"; bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
    if (byte < 0x20 || byte == 0x7F) {
        out.append("\\x").push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
        return;
    }
    out.push_back(static_cast<char>(byte));
}

}  // namespace

// ---- text conversions ----

std::string IniEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) AppendEscapedByte(escaped, static_cast<unsigned char>(c));
    return escaped;
}

std::string IniUnescape(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text.push_back(value[i]);
            continue;
        }
        if (++i == value.size()) break;  // a lone backslash at the end is dropped
        const char code = value[i];
        if (code == 'n') {
            text.push_back('\n');
        } else if (code == 'r') {
            text.push_back('\r');
        } else if (code == 't') {
            text.push_back('\t');
        } else if (code == 'x' && i + 2 < value.size() && HexDigitValue(value[i + 1]) >= 0 &&
                   HexDigitValue(value[i + 2]) >= 0) {
            text.push_back(
                static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2])));
            i += 2;
        } else {
            // Covers the escaped quote and backslash. Other codes stand for themselves too, so an
            // "x" without two hex digits after it gives a plain "x".
            text.push_back(code);
        }
    }
    return text;
}

// Sets result only on kValid, so a default the caller put there survives the other outcomes.
IniInteger IniParseInt(std::string_view value, std::int32_t& result) {
    const auto text = Trim(value);
    if (text.empty()) return IniInteger::kMissingOrBlank;
    std::size_t pos = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++pos;
    if (pos == text.size()) return IniInteger::kInvalid;
    // The magnitude of the smallest 32-bit value, one more than the largest: "-2147483648" is
    // valid, "2147483648" is not.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDigit(text[pos])) return IniInteger::kInvalid;
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Tested after each digit, so no more than 2^31 is ever multiplied by ten, which 64 bits
        // hold however long the text is.
        if (magnitude > kLimit) return IniInteger::kInvalid;
    }
    if (!negative && magnitude == kLimit) return IniInteger::kInvalid;
    result = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return IniInteger::kValid;
}

// ---- the document ----

void IniDocument::ReadFromText(std::string_view text) {
    // The section that takes the items. It is set anew whenever sections_ grows, so it does not
    // point into storage given up by that growth. Items before the first header have no section
    // and are dropped.
    Section* current = nullptr;
    for (const auto rawLine : SplitLines(text)) {
        const auto line = Trim(rawLine);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (auto name = SectionHeaderName(line)) {
                current = &sections_.emplace_back(Section{std::move(*name), {}});
            }
            continue;
        }
        auto item = ItemLine(line);
        if (item && current != nullptr) current->items.push_back(std::move(*item));
    }
    for (auto& section : sections_) JoinContinuationRuns(section.items);
}

std::string IniDocument::ToText() const {
    std::string text;
    for (const auto& section : sections_) {
        text.append("[").append(section.name).append("]").append(kLineEnd);
        for (const auto& item : section.items) AppendItem(text, item);
        text.append(kLineEnd);
    }
    return text;
}

// Stored names are already trimmed, so only the wanted name needs it.
const IniDocument::Item* IniDocument::FindItem(std::string_view section,
                                               std::string_view item) const {
    const auto sectionName = Trim(section);
    // Where sections share a name, only the first is searched, the same one PutItem changes.
    const auto sectionIt = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) {
        return EqualIgnoringCase(s.name, sectionName);
    });
    if (sectionIt == sections_.end()) return nullptr;
    const auto itemName = Trim(item);
    const auto& items = sectionIt->items;
    const auto itemIt = std::find_if(items.begin(), items.end(), [&](const Item& i) {
        return EqualIgnoringCase(i.name, itemName);
    });
    return itemIt == items.end() ? nullptr : &*itemIt;
}

bool IniDocument::PutItem(std::string_view section, Item item) {
    auto sectionName = WritableName(section, false);
    auto itemName = WritableName(item.name, true);
    // Both names are checked before anything is touched, so a refused item leaves no empty section
    // behind.
    if (!sectionName || !itemName) return false;
    item.name = std::move(*itemName);
    auto sectionIt = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) {
        return EqualIgnoringCase(s.name, *sectionName);
    });
    if (sectionIt == sections_.end()) {
        sections_.push_back(Section{std::move(*sectionName), {}});
        sectionIt = std::prev(sections_.end());
    }
    auto& items = sectionIt->items;
    // A copy, because item has been moved away by the time the erase below calls sameName.
    const std::string name = item.name;
    const auto sameName = [&](const Item& existing) {
        return EqualIgnoringCase(existing.name, name);
    };
    const auto firstIt = std::find_if(items.begin(), items.end(), sameName);
    if (firstIt == items.end()) {
        items.push_back(std::move(item));
        return true;
    }
    *firstIt = std::move(item);
    // The first item of the name keeps its place with the new value; later duplicates go.
    items.erase(std::remove_if(std::next(firstIt), items.end(), sameName), items.end());
    return true;
}

bool IniDocument::PutString(std::string_view section, std::string_view item,
                            std::string_view text) {
    // Quoted, so that an empty text and blanks at either end survive the trimming in ItemLine.
    return PutItem(section, Item{std::string(item), IniEscape(text), true});
}

bool IniDocument::PutInt(std::string_view section, std::string_view item, std::int32_t value) {
    return PutItem(section, Item{std::string(item), std::to_string(value), false});
}

bool IniDocument::GetStringIntoBuffer(std::string_view section, std::string_view item,
                                      std::string& buffer, std::size_t bufferSize) const {
    buffer.clear();
    const Item* found = FindItem(section, item);
    if (found == nullptr) return false;
    buffer = IniUnescape(found->value);
    // bufferSize counts a closing NUL, as for a C buffer. gate_password.cpp passes 34 for a check
    // of 32 digits: up to 33 bytes are kept, so a longer entry compares unequal instead of being
    // cut to a match.
    buffer.resize(std::min(buffer.size(), bufferSize == 0 ? 0 : bufferSize - 1));
    return true;
}

IniInteger IniDocument::GetInt(std::string_view section, std::string_view item,
                               std::int32_t& value) const {
    const Item* found = FindItem(section, item);
    if (found == nullptr) return IniInteger::kMissingOrBlank;
    // ItemLine has taken the quotes off, so a number in quotes is read too, and empty quotes count
    // as blank.
    return IniParseInt(found->value, value);
}

}  // namespace vantrel
