#pragma once
// What the firmware download tests share: S-record files made by binutils objcopy from
// bytes the test writes, a watch on whether a file was opened and closed, and a recorded
// progress.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress.h"

namespace vantrel::testing {

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under the system's temporary directory, removed with its content.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = std::filesystem::temp_directory_path() / "vantrel-download-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Bytes that differ from address to address, so that a misplaced record shows.
inline std::string ImageBytes(std::size_t count, std::uint32_t seed = 7) {
    std::string bytes(count, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

struct SrecordOptions {
    int recordLength = 32;      // data bytes per record (--srec-len)
    bool forceS3 = false;       // S3/S7 whatever the addresses
    std::uint32_t address = 0;  // where the image starts
};

// Runs objcopy on the image file; the S-record file's text, empty when objcopy failed.
inline std::string MakeSrecords(const std::string& imagePath, const std::string& srecPath,
                                const SrecordOptions& options) {
    std::vector<std::string> args{"objcopy", "-I",
                                  "binary",  "-O",
                                  "srec",    "--srec-len=" + std::to_string(options.recordLength)};
    if (options.forceS3) args.emplace_back("--srec-forceS3");
    if (options.address != 0) {
        args.emplace_back("--change-addresses=" + std::to_string(options.address));
    }
    args.push_back(imagePath);
    args.push_back(srecPath);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    return ReadFileBytes(srecPath);
}

// The lines of a text without their LF or CR LF.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
    std::string text;
    for (const auto& line : lines) text += line + std::string(end);
    return text;
}

// Whether this process opened and closed a file, seen through inotify.
class FileWatch {
public:
    explicit FileWatch(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    int Opens() {
        Collect();
        return opens_;
    }
    int Closes() {
        Collect();
        return closes_;
    }

private:
    void Collect() {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t length = read(fd_, buffer.data(), buffer.size());
            if (length <= 0) return;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if ((event->mask & IN_OPEN) != 0) ++opens_;
                if ((event->mask & IN_CLOSE) != 0) ++closes_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_ = -1;
    int opens_ = 0;
    int closes_ = 0;
};

class RecordingProgress : public Progress {
public:
    void Start(std::string_view stepName, std::string_view unitName, int count) override {
        step = stepName;
        unit = unitName;
        total = count;
        advanced = 0;
        ++starts;
    }
    void Advance() override { ++advanced; }
    void Finish() override { ++finishes; }

    std::string step;
    std::string unit;
    int total = -1;
    int advanced = 0;
    int starts = 0;
    int finishes = 0;
};

}  // namespace vantrel::testing
