#include "ui/text_codec.h"

#include <array>

#include "platform/text_bytes.h"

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

char16_t Windows1252ToUnicode(unsigned char byte) {
    if (byte >= kFirstSpecial && byte < kPastSpecial) return kWindows1252High[byte - kFirstSpecial];
    return byte;  // the rest is Latin-1
}

bool UnicodeToWindows1252(char16_t unit, char& byte) {
    if (unit < kFirstSpecial || (unit >= kPastSpecial && unit <= 0xFF)) {
        byte = static_cast<char>(unit);
        return true;
    }
    for (unsigned i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == unit) {
            byte = static_cast<char>(kFirstSpecial + i);
            return true;
        }
    }
    return false;
}

bool ToWindows1252(const QString& text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar unit : text) {
        char byte = 0;
        if (!UnicodeToWindows1252(unit.unicode(), byte)) return false;
        bytes.push_back(byte);
    }
    return true;
}

bool UsesCrLf(std::string_view bytes) { return bytes.find("\r\n") != std::string_view::npos; }

QString WithCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

}  // namespace

TextEncoding EncodingOf(std::string_view bytes) {
    return IsValidUtf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kWindows1252;
}

QString BytesToControlText(std::string_view bytes) {
    if (EncodingOf(bytes) == TextEncoding::kUtf8) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        text.append(QChar(Windows1252ToUnicode(static_cast<unsigned char>(byte))));
    }
    return text;
}

std::string ControlTextToBytes(const QString& text, TextEncoding encoding) {
    std::string bytes;
    if (encoding == TextEncoding::kWindows1252 && ToWindows1252(text, bytes)) return bytes;
    return text.toStdString();  // UTF-8
}

QString RememberedBytes::Give(std::string_view bytes) {
    Clear();
    return Add(bytes);
}

QString RememberedBytes::Add(std::string_view bytes) {
    bytes_.append(bytes);
    return BytesToControlText(bytes);
}

void RememberedBytes::Clear() {
    bytes_.clear();
    shown_.clear();
}

std::string RememberedBytes::Take(const QString& current) const {
    if (current == shown_) return bytes_;
    return ControlTextToBytes(UsesCrLf(bytes_) ? WithCrLf(current) : current, EncodingOf(bytes_));
}

}  // namespace vantrel
