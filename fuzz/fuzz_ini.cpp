// INI reader: any bytes read, every item looked up as string and integer, written and
// read again. Items rebuilt from their looked-up values must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/ini_document.h"

namespace {

using vantrel::IniDocument;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Names that the format itself cannot carry through a write: continuation look-alikes
// and names too long for the continuation lines of a long value.
bool SurvivesWriting(const std::string& name) {
    return name.size() <= 246 && name.find(" Line") == std::string::npos;
}

// Puts the value each lookup gives into a new document: integers as integers, the rest
// as strings.
IniDocument Rebuild(const IniDocument& read) {
    IniDocument rebuilt;
    for (const auto& section : read.Sections()) {
        for (const auto& item : section.items) {
            std::string text;
            std::int32_t number = 0;
            const bool found = read.GetStringIntoBuffer(section.name, item.name, text, SIZE_MAX);
            const bool isInteger =
                read.GetInt(section.name, item.name, number) == vantrel::IniInteger::kValid;
            if (!found || !SurvivesWriting(item.name)) continue;
            const bool put = isInteger ? rebuilt.PutInt(section.name, item.name, number)
                                       : rebuilt.PutString(section.name, item.name, text);
            Require(put);
        }
    }
    return rebuilt;
}

void RequireSameLookups(const IniDocument& expected, const IniDocument& actual) {
    for (const auto& section : expected.Sections()) {
        for (const auto& item : section.items) {
            std::string want;
            std::string got;
            Require(expected.GetStringIntoBuffer(section.name, item.name, want, SIZE_MAX));
            Require(actual.GetStringIntoBuffer(section.name, item.name, got, SIZE_MAX));
            Require(want == got);
            std::int32_t wantNumber = 0;
            std::int32_t gotNumber = 0;
            Require(expected.GetInt(section.name, item.name, wantNumber) ==
                    actual.GetInt(section.name, item.name, gotNumber));
            Require(wantNumber == gotNumber);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniDocument read;
    read.ReadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    IniDocument again;
    again.ReadFromText(read.ToText());

    const IniDocument rebuilt = Rebuild(read);
    const std::string written = rebuilt.ToText();
    IniDocument reread;
    reread.ReadFromText(written);
    RequireSameLookups(rebuilt, reread);
    Require(reread.ToText() == written);
    return 0;
}
