#pragma once
// The few file-system operations the program's files need; file_system_posix.cpp and
// file_system_win32.cpp give them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel {

// Closes the descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (a delayed write error) can be seen.
    bool Close();

private:
    int fd_;
};

// Writes all of the text, going on after interruptions; false on a write error.
bool WriteAll(int fd, std::string_view text);

// Whether a regular file is at the path; false too when the system cannot tell.
bool RegularFileExists(const std::string& path);

enum class FileRead { kRead, kMissing, kNotARegularFile, kTooLarge, kFailed };

// The content of a regular file of at most maxBytes. A FIFO or device is refused without
// being waited on. For kMissing and kFailed reason (when given) receives the system's text
// for why, or stays empty when the system gave none; contents is emptied unless the result
// is kRead.
FileRead ReadRegularFile(const std::string& path, std::string& contents, std::size_t maxBytes,
                         std::string* reason = nullptr);

// The whole content of a regular file; false (contents emptied) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// The names of the temporary files the writes below make beside their target. A process
// killed in the middle of a write leaves one behind.
inline constexpr std::string_view kTemporaryFilePrefix = ".vtmp-";

// Replaces the file by the contents through a synced temporary file in the same directory
// that is renamed over it. On failure the file keeps its old content and no temporary file
// is left.
Result ReplaceFileContents(const std::string& path, std::string_view contents);

// Writes the contents as a new file in an existing directory, under the first of the names
// nameFor(0), nameFor(1), ... that is free: through a synced temporary file that is then
// linked under that name, so that an existing file is never replaced and the file is never
// seen half written. An empty name ends the attempts. Gives the new file's path; on failure
// no file is left behind.
ResultOf<std::string> WriteNewFile(const std::string& directory, std::string_view contents,
                                   const std::function<std::string(int)>& nameFor);

// The check ReplaceFileContents makes before it writes: whether the file (the one a link at
// the path leads to) may be replaced, or an absent one created. Asked before a sensor is
// touched, so that the write cannot then be refused.
Result FileReplaceable(const std::string& path);

// Whether this user may make new files in the folder.
Result FolderTakesNewFiles(const std::string& folder);

// What the file-system calls below give as a reason for an error number; kNotARegularFile
// stands for a device, a pipe or a socket where a file is to be replaced ("not a regular
// file"), which the system has no error number of its own for.
inline constexpr int kNotARegularFile = -1;
std::string FileErrorText(int error);

// Whether two paths name the same place once written in one normal form ("a//b/./c" is
// "a/b/c"); links are not followed.
bool SamePath(const std::string& a, const std::string& b);

// Removes the file; true also when there was none to remove.
bool RemoveFileIfPresent(const std::string& path);

// Writes the contents as a new file at the path, whole or not at all; fails (the system's
// "File exists") when something is there already, even if it came a moment ago.
Result CreateNewFile(const std::string& path, std::string_view contents);

}  // namespace vantrel
