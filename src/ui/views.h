#pragma once
// The controls that the core's operations read and fill, seen through the core's views.

#include <QObject>
#include <cstdint>

#include "operations/panel_settings_file.h"
#include "operations/project_files.h"
#include "ui/com_selector.h"
#include "ui/text_codec.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QAbstractButton;
class QWidget;

namespace vantrel {

// The update panel's selectors and backup-file display, and the main window's place.
class UpdatePanelView final : public PanelSettingsView {
public:
    // lister: the ports the COM selector offers when it is opened; without one it shows
    // only the number it holds.
    UpdatePanelView(QWidget* mainPanel, QWidget* updatePanel, ComPortLister lister = {});

    std::uint16_t ComPort() const override;
    std::uint16_t BaudIndex() const override;
    void SetComPort(std::uint16_t port) override;
    // Lists the ports that exist now, keeping the chosen number.
    void RefreshComPorts();
    void SetBaudIndex(std::uint16_t index) override;
    int MainPanelLeft() const override;
    int MainPanelTop() const override;
    void SetMainPanelPos(int top, int left) override;
    void ShowEepromTransferFile(const std::string& path) override;
    bool VerifyRestoredPages() const override;
    void SetVerifyRestoredPages(bool on) override;

private:
    QWidget* mainPanel_;
    ComSelector* comPort_;  // owned by its combo box
    QComboBox* baudRate_;
    QLineEdit* transferFile_;
    QAbstractButton* verifyRestore_;
};

// A switch shows on exactly for 1. A value it was given that is neither 0 nor 1 comes back
// as it was for as long as the switch is not turned.
class RememberedSwitch {
public:
    // Whether the switch shows on for the value.
    bool Give(std::int32_t value) {
        value_ = value;
        shownOn_ = value == 1;
        return shownOn_;
    }
    std::int32_t Take(bool on) const {
        if (on == shownOn_) return value_;
        return on ? 1 : 0;
    }

private:
    std::int32_t value_ = 0;
    bool shownOn_ = false;
};

// The controls of the project editor panel.
class EditorPanelView final : public QObject, public ProjectEditorView {
public:
    explicit EditorPanelView(QWidget* editorPanel);

    void EmptyComment() override;
    void AppendComment(const std::string& text) override;
    std::string Comment() const override;
    std::int32_t MicrocontrollerNumber() const override;
    void SetMicrocontrollerNumber(std::int32_t number) override;
    std::int32_t ProgramMemoryFirst() const override;
    void SetProgramMemoryFirst(std::int32_t value) override;
    std::int32_t CreateEepromBackup() const override;
    void SetCreateEepromBackup(std::int32_t value) override;
    std::string ProgramMemoryFileName() const override;
    void SetProgramMemoryFileName(const std::string& name) override;
    std::string FirmwareFileName() const override;
    void SetFirmwareFileName(const std::string& name) override;
    std::int32_t PageSelection(int column) const override;
    void SetPageSelection(int column, std::int32_t value) override;
    void ShowProjectFile(const std::string& path) override;

    // Row 1 shows the page numbers and is written only here, at start-up.
    void FillPageNumbers();
    // A cell still being typed into takes its value, as when the operator presses Enter.
    void TakeTypedCell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks the targets the restore could not act on, for the number now selected.
    void MarkPageTargets();
    void FitPagesToWidth();

    QPlainTextEdit* comment_;
    QSpinBox* microcontroller_;
    QAbstractButton* programMemoryFirst_;
    QAbstractButton* createEepromBackup_;
    QLineEdit* programMemoryFile_;
    QLineEdit* firmwareFile_;
    QTableWidget* pages_;
    QWidget* pagesViewport_ = nullptr;
    QLineEdit* projectFile_;
    RememberedSwitch programMemoryFirstValue_;
    RememberedSwitch createEepromBackupValue_;
    RememberedBytes commentBytes_;
    RememberedBytes programMemoryFileBytes_;
    RememberedBytes firmwareFileBytes_;
    bool marking_ = false;
};

}  // namespace vantrel
