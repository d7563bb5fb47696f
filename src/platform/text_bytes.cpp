/*
 * Decides whether bytes are UTF-8 or Windows-1252 and cuts or converts them accordingly. The
 * decision is made for a text as a whole: a single malformed sequence makes every byte of it a
 * Windows-1252 character. SequenceLength holds the UTF-8 rules, and both the cutting and the
 * conversion rest on it through IsValidUtf8.
 */
#include "platform/text_bytes.h"

#include <array>
#include <cstdint>

namespace vantrel {
namespace {

// Windows-1252 from 0x80 to 0x9F. Its five unassigned bytes stand for the control
// characters of the same value, so that every byte comes back as it was.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};
constexpr unsigned kFirstSpecial = 0x80;
constexpr unsigned kPastSpecial = 0xA0;

// Has no four-byte form: codes must stay below 0x10000, as everything Windows1252ToUnicode returns
// does. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence that starts at `at`, or 0 when there is none.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // Must precede the reads below: a sequence cut off by the end of the text counts as malformed.
    if (bytes.size() - at < length) return 0;
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(bytes[at + i]))) return 0;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::size_t WholeCharacterLength(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return bytes.size();
    if (!IsValidUtf8(bytes)) return limit;
    // The text is longer than limit here, so bytes[end] exists. It is the first byte cut off;
    // while that is a continuation byte, the cut lies inside a character and moves back. For 61 C3
    // A9 with limit 2, bytes[2] is A9, so end drops to 1, where C3 starts a character.
    std::size_t end = limit;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(bytes[end]))) --end;
    return end;
}

std::string CutToWholeCharacters(std::string_view bytes, std::size_t limit) {
    return std::string(bytes.substr(0, WholeCharacterLength(bytes, limit)));
}

char16_t Windows1252ToUnicode(unsigned char byte) {
    if (byte >= kFirstSpecial && byte < kPastSpecial) return kWindows1252High[byte - kFirstSpecial];
    return byte;  // the rest is Latin-1
}

bool UnicodeToWindows1252(char16_t unit, char& byte) {
    if (unit < kFirstSpecial || (unit >= kPastSpecial && unit <= 0xFF)) {
        byte = static_cast<char>(unit);
        return true;
    }
    // Units 0x80 to 0x9F are looked up too: 0x81 is found at index 1 and comes back as 0x81, while
    // 0x80 is not in the table and gives false.
    for (unsigned i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == unit) {
            byte = static_cast<char>(kFirstSpecial + i);
            return true;
        }
    }
    return false;
}

std::string Utf8TextFromBytes(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    // Two bytes per character cover Latin-1; the string grows if many characters need three.
    text.reserve(bytes.size() * 2);
    for (const char c : bytes)
        AppendUtf8(text, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace vantrel
