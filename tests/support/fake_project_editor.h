/*
 * Implements ProjectEditorView in memory, so a test can preset what the code under test reads and
 * inspect what it wrote. Setters store into public fields and getters return them unchanged, with
 * no range check except on the page column.
 */
#pragma once
// The project editor's controls as plain fields.

#include <array>
#include <cstdint>
#include <string>

#include "operations/project_files.h"

namespace vantrel::testing {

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
        // Columns count from 1: column 1 is pages[0] and column 64 is pages[63]. Column 0 wraps to
        // a huge index, so at() throws std::out_of_range, as it does for 65.
        return pages.at(static_cast<std::size_t>(column - 1));
    }
    void SetPageSelection(int column, std::int32_t value) override {
        pages.at(static_cast<std::size_t>(column - 1)) = value;
    }

    // Gives each column its own zero-based index, so column 1 holds 0 and column 64 holds 63.
    void SelectAllPages() {
        for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<std::int32_t>(i);
    }
    // -1 can't be confused with a selected page, since SelectAllPages stores 0 to 63.
    void SelectNoPages() { pages.fill(-1); }

    std::string comment;
    std::int32_t microcontroller = 0;
    std::int32_t programMemoryFirst = 0;
    std::int32_t createBackup = 0;
    std::string programMemoryFile;
    std::string firmwareFile;
    // Starts as all zeros, which matches neither SelectAllPages nor SelectNoPages.
    std::array<std::int32_t, 64> pages{};
};

}  // namespace vantrel::testing
