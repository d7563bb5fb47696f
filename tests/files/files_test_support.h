/*
 * Gives file tests a directory of their own and reads and writes files there without changing a
 * byte. SetUp fills dir_, on which PathIn builds, and TearDown removes the directory with all it
 * holds. A derived fixture with its own SetUp must call this one first.
 */
#pragma once
// Scratch directories and byte-exact file helpers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/result.h"
#include "support/temporary_directory.h"

namespace vantrel::testing {

// A failed result names its reason in the test's output.
inline ::testing::AssertionResult Done(const Result& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.Reason();
}

inline std::string GoldenPath(const std::string& name) {
    return std::string(VANTREL_GOLDEN_DIR) + "/" + name;
}

inline std::string ReadBytes(const std::string& path) {
    // Binary mode keeps \r\n as it is. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh directory per test, removed afterwards.
class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::MakeTemporaryDirectory("vantrel-files-");
        // A fatal failure here makes the framework skip the test body, so no test works with paths
        // built on an empty directory name.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string PathIn(const std::string& name) const { return dir_ + "/" + name; }
    std::set<std::string> EntriesOf(const std::string& directory) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string dir_;
};

}  // namespace vantrel::testing
