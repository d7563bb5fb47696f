#pragma once
// Scratch directories, byte-exact file helpers and fake panel controls.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "files/panel_settings.h"
#include "support/temporary_directory.h"

namespace vantrel::testing {

inline std::string GoldenPath(const std::string& name) {
    return std::string(VANTREL_GOLDEN_DIR) + "/" + name;
}

inline std::string ReadBytes(const std::string& path) {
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

class FakePanelView : public PanelSettingsView {
public:
    int MainPanelLeft() const override { return left; }
    int MainPanelTop() const override { return top; }
    void SetMainPanelPos(int newTop, int newLeft) override {
        top = newTop;
        left = newLeft;
        ++positionSets;
    }
    std::uint16_t ComPort() const override { return comPort; }
    void SetComPort(std::uint16_t port) override { comPort = port; }
    std::uint16_t BaudIndex() const override { return baudIndex; }
    void SetBaudIndex(std::uint16_t index) override { baudIndex = index; }
    void ShowEepromTransferFile(const std::string& path) override { shownEepromFile = path; }

    // Values the "resource" gives before any settings are loaded.
    int left = 333;
    int top = 222;
    int positionSets = 0;
    std::uint16_t comPort = 7;
    std::uint16_t baudIndex = 1;
    std::string shownEepromFile = "<never shown>";
};

}  // namespace vantrel::testing
