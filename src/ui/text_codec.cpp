/*
 * Turns bytes into the text a control shows and back again, choosing UTF-8 or Windows-1252 by
 * whether the bytes are valid UTF-8. RememberedBytes is used in the order Give or Add, NoteShown,
 * Take: without NoteShown after the control was filled, Take compares with a stale text and treats
 * an untouched control as edited.
 */
#include "ui/text_codec.h"

#include "platform/text_bytes.h"

namespace vantrel {
namespace {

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

// CR LF is first folded into LF, so that a break that already has its CR does not become CR CR LF.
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
    // Both are judged from all of bytes_: a single CR LF anywhere in it gives each line break of
    // the edited text a CR LF.
    return ControlTextToBytes(UsesCrLf(bytes_) ? WithCrLf(current) : current, EncodingOf(bytes_));
}

}  // namespace vantrel
