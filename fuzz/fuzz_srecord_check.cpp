// Firmware-file check: any bytes are checked without a crash, and the result agrees with
// itself: a refusal names a line within the file, the total counts every line, and a good
// file has at least a data and a termination record. For a good file the download streams
// exactly as many lines as the check counted (that count is the progress total), none of
// them longer than the line buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/text_line_file.h"
#include "transfers/srecord_check.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Lines as a line reader sees them: one per LF, and one for text after the last LF.
int CountLines(std::string_view text) {
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool IsLineFault(vantrel::SrecordFault fault) {
    using vantrel::SrecordFault;
    return fault != SrecordFault::kNone && fault != SrecordFault::kNoDataRecord &&
           fault != SrecordFault::kNoTerminationRecord && fault != SrecordFault::kCannotRead;
}

// The lines the download streams from the copy it checked.
int LinesTheDownloadReads(std::string_view text) {
    vantrel::TextLines lines(text);
    int count = 0;
    for (std::string_view line; lines.Next(line);) {
        Require(line.size() <= vantrel::kSrecordMaxLineLength);
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto check = vantrel::CheckSrecordText("fuzz.s19", text);

    Require(check.lineCount == CountLines(text));
    Require(check.Ok() == check.statusText.empty());
    Require(check.fault != vantrel::SrecordFault::kCannotRead);
    if (IsLineFault(check.fault)) {
        Require(check.line >= 1 && check.line <= check.lineCount);
        Require(check.statusText.find("\nLINE " + std::to_string(check.line) + ": ") !=
                std::string::npos);
    } else {
        Require(check.line == 0);
    }
    if (check.Ok()) {
        Require(check.lineCount >= 2 && text.find('S') != std::string_view::npos);
        Require(LinesTheDownloadReads(text) == check.lineCount);
    }
    return 0;
}
