#pragma once
// Bytes to control text and back, in one place. Bytes that are valid UTF-8 are shown as
// UTF-8, any others as Windows-1252 (0xB5 is µ), so the sensor's and our files' texts
// show as they stand. A control that was not edited gives back the very bytes it was
// given, CR LF line breaks and Windows-1252 letters included.

#include <QString>
#include <string>
#include <string_view>

namespace vantrel {

enum class TextEncoding { kUtf8, kWindows1252 };

TextEncoding EncodingOf(std::string_view bytes);

QString BytesToControlText(std::string_view bytes);

// An edited text in the given encoding when every character has a place in it, in UTF-8
// otherwise.
std::string ControlTextToBytes(const QString& text, TextEncoding encoding = TextEncoding::kUtf8);

// The bytes a control was given and the text it showed for them. A control's own
// normalising (a text box turns CR LF into a plain line break) does not count as an
// edit; an edited text keeps the encoding and the CR LF line breaks of what it replaced.
class RememberedBytes {
public:
    // The text to put into the control for these bytes; forgets what it had before.
    QString Give(std::string_view bytes);
    // The text to add to the control for bytes that follow what it was given.
    QString Add(std::string_view bytes);
    void Clear();
    // What the control holds right after it was given or added the text.
    void NoteShown(const QString& shown) { shown_ = shown; }
    // The bytes for what the control holds now.
    std::string Take(const QString& current) const;

private:
    std::string bytes_;
    QString shown_;
};

}  // namespace vantrel
