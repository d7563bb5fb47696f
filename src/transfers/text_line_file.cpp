/*
 * Reads LF or CR LF lines from a stdio stream, with a small backlog of returned characters for the
 * lookahead a CR needs.
 */
#include "transfers/text_line_file.h"

namespace vantrel {

bool TextLineFile::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

void TextLineFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    backlogCount_ = 0;
}

int TextLineFile::Get() {
    if (backlogCount_ > 0) return backlog_[--backlogCount_];
    return std::getc(file_);
}

void TextLineFile::Unget(int c) {
    if (c != EOF) backlog_[backlogCount_++] = c;
}

// After a lone CR two characters may go back, the CR last, so that Get gives it first and ReadLine
// keeps it as text.
bool TextLineFile::TakeTerminator() {
    const int c = Get();
    if (c == '\n') return true;
    if (c == '\r') {
        const int next = Get();
        if (next == '\n') return true;
        Unget(next);
    }
    Unget(c);
    return false;
}

int TextLineFile::ReadLine(char* buffer, int maxCount) {
    if (file_ == nullptr || maxCount <= 0) return kFileReadError;
    int count = 0;
    while (count < maxCount) {
        if (TakeTerminator()) return count;
        const int c = Get();
        if (c == EOF) break;
        buffer[count++] = static_cast<char>(c);
    }
    if (std::ferror(file_) != 0) return kFileReadError;
    // With maxCount 2, "AB" CR LF fills the piece; taking the terminator here spares the next call
    // a false empty line.
    if (count == maxCount) {
        TakeTerminator();
        return count;
    }
    // The last line may end without a terminator.
    return count > 0 ? count : kEndOfFile;
}

}  // namespace vantrel
