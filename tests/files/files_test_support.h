#pragma once
// Scratch directories, byte-exact file helpers and fake editor/panel controls.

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
#include "files/project_file.h"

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
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-files-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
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

class FakeProjectEditor : public ProjectEditorView {
public:
    void EmptyComment() override { comment.clear(); }
    void AppendComment(const std::string& text) override { comment += text; }
    std::string Comment() const override { return comment; }
    std::int32_t MicrocontrollerNumber() const override { return microcontroller; }
    void SetMicrocontrollerNumber(std::int32_t number) override { microcontroller = number; }
    std::int32_t ProgramMemoryFirst() const override { return programMemoryFirst; }
    void SetProgramMemoryFirst(std::int32_t value) override { programMemoryFirst = value; }
    std::int32_t CreateEepromBackup() const override { return createBackup; }
    void SetCreateEepromBackup(std::int32_t value) override { createBackup = value; }
    std::string ProgramMemoryFileName() const override { return programMemoryFile; }
    void SetProgramMemoryFileName(const std::string& name) override { programMemoryFile = name; }
    std::string FirmwareFileName() const override { return firmwareFile; }
    void SetFirmwareFileName(const std::string& name) override { firmwareFile = name; }
    std::int32_t PageSelection(int column) const override {
        return pages.at(static_cast<std::size_t>(column - 1));
    }
    void SetPageSelection(int column, std::int32_t value) override {
        pages.at(static_cast<std::size_t>(column - 1)) = value;
    }

    void SelectAllPages() {
        for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<std::int32_t>(i);
    }
    void SelectNoPages() { pages.fill(-1); }

    std::string comment;
    std::int32_t microcontroller = 0;
    std::int32_t programMemoryFirst = 0;
    std::int32_t createBackup = 0;
    std::string programMemoryFile;
    std::string firmwareFile;
    std::array<std::int32_t, 64> pages{};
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
