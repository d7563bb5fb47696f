#pragma once
// A text file read one line at a time, as the download streams S-record files.

#include <cstddef>
#include <cstdio>
#include <string>

namespace vantrel {

inline constexpr int kEndOfFile = -2;
inline constexpr int kFileReadError = -1;

class TextLineFile {
public:
    TextLineFile() = default;
    ~TextLineFile() { Close(); }
    TextLineFile(const TextLineFile&) = delete;
    TextLineFile& operator=(const TextLineFile&) = delete;

    // Opens the file read-only; false when it cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Reads the next line into buffer without its LF or CR LF; gives its length (0 for an
    // empty line), kEndOfFile at the end, kFileReadError on a read error or a file that
    // is not open. A line longer than maxCount comes in pieces of maxCount characters,
    // one per call; a terminator right after a full piece belongs to that piece.
    int ReadLine(char* buffer, int maxCount);

private:
    int Get();
    void Unget(int c);
    // Takes an LF or CR LF that follows; a lone CR stays where it is.
    bool TakeTerminator();

    std::FILE* file_ = nullptr;
    // Characters looked at and given back, the next one last.
    int backlog_[2] = {};
    int backlogCount_ = 0;
};

}  // namespace vantrel
