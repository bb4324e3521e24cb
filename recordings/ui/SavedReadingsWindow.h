#pragma once
// SavedReadingsWindow, "Working with saved readings": lists the recordings
// found beside the program in a table (side panel "Data"), draws the one
// double-clicked on the chart, and lets the operator cut a piece out of it
// and save the result into the "Data" folder.
//
// The list is filled by a folder scan on the first show and on "Update the
// list"; rows arrive one by one while the window stays usable. The table's
// column order and sort, the side panel and the window geometry are kept in
// section "SDMForm" of the settings file.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "recordings/RecordingStore.h"
#include "recordings/SavedTableLayout.h"
#include "shell/Settings.h"

class QCheckBox;
class QCPGraph;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class TCaptionProgressBar;
class TRadioGroup;
class TRecordingFolderScan;
class TWindowGeometry;
class ReadingsChart;
struct ChartReadout;
struct TRecordingScanRow;

namespace SavedFormKeys {
inline constexpr const char* Section = "SDMForm";
inline constexpr const char* GridWidth = "Grid_Width";
inline constexpr const char* GridShown = "Grid_Shown";
inline constexpr const char* AutoWidth = "Grid_ColumnsAutoWidth";
inline constexpr const char* GridColumns = "GridColumns";
inline constexpr const char* Mark1 = "mark1";
inline constexpr const char* Mark2 = "mark2";
inline constexpr const char* MetkiChecked = "MetkiChecked";
}  // namespace SavedFormKeys

struct SavedReadingsWindowOptions {
    // The program's folder: it and its subfolders are scanned, "Settings.ini"
    // is there, and recordings are saved into its "Data" folder.
    QString programFolder;
    // Screen size for the geometry restore; empty = the primary screen.
    QSize screenSize;
    // Shows a message that needs the operator; default: a modal box with OK.
    std::function<void(const QString&)> presentMessage;
};

class SavedReadingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SavedReadingsWindow(const SavedReadingsWindowOptions& options, QWidget* parent = nullptr);
    ~SavedReadingsWindow() override;

    // Every control carries its member name as object name.

    // "Update the list": empties the list and the chart and scans again.
    void Rescan();
    bool Scanning() const;
    // Opens the recording of table row `row` (as a double click does).
    void OpenRow(int row);
    // A left click on reading i of the chart: sets a cut boundary in cut mode.
    void ClickReading(size_t i);
    // Leaves cut mode (a right click on the chart).
    void LeaveCutMode();
    // The chart, and the readings the cut marker draws (index, value; NaN for a gap).
    ReadingsChart* Chart() const { return chart; }
    QVector<QPointF> CutMarkerPoints() const;
    // "X": removes the marked readings.
    void CutMarked();
    // "Save changes".
    void SaveChanges();

    TCutMode CutMode() const { return cutMode_; }
    std::optional<TCutSpan> CutMarker() const { return marker_; }
    const TSavedTableLayout& TableLayout() const { return layout_; }
    const TRecordingStore& Store() const { return store_; }
    // The line under the chart (what was opened, or why nothing is shown).
    QString StatusText() const;
    TWindowGeometry& Geometry() { return *geometry_; }
    bool PanelCollapsed() const { return collapsed_; }
    void SetPanelCollapsed(bool collapsed);

signals:
    // The scan has delivered every row (the table is sorted and usable).
    void scanFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildSidePanel();
    QWidget* BuildChartSide();
    void RestoreSettings();
    void ApplyLayoutToHeader();
    void FillHeadRow();
    void WriteLayout();
    void WritePanelState();

    void OnProgress(int percent);
    void OnRow(const TRecordingScanRow& row);
    void OnScanFinished();
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void OnSectionClicked(int logical);
    void OnCutButton(TCutMode mode, bool down);
    void ResetCutState();
    void ShowRecording(bool resetZoom);
    void ShowMessage(const QString& text);
    int OpenedRow() const;
    void DrawCutMarker();
    void ShowReadout(const ChartReadout& readout);
    void ChartMouse(QEvent* event);
    void UpdateCutCursor();

    SavedReadingsWindowOptions options_;
    TSettings settings_;
    TWindowGeometry* geometry_ = nullptr;
    TRecordingStore store_;
    TRecordingFolderScan* scan_ = nullptr;
    TSavedTableLayout layout_;

    // --- Controls ---
    QSplitter* splitter = nullptr;
    QFrame* dataPanel = nullptr;           // "Data"
    QLabel* dataCaption = nullptr;
    QToolButton* collapseButton = nullptr;  // "<" / ">"
    QTableWidget* fileTable = nullptr;
    TCaptionProgressBar* scanProgressBar = nullptr;
    QWidget* panelButtons = nullptr;
    QPushButton* rescanButton = nullptr;      // "Update the list"
    QCheckBox* autoWidthBox = nullptr;        // "Autofit a columns"
    ReadingsChart* chart = nullptr;
    QCPGraph* cutMarkerGraph = nullptr;     // the marked readings, drawn over in fuchsia
    TRadioGroup* referenceGroup = nullptr;    // " Reference value: "
    QLineEdit* referenceEdit = nullptr;       // read-only, "..." when empty
    QLabel* readingLabel = nullptr;           // the reading under the cursor
    QLabel* propertiesLabel = nullptr;        // its properties
    QLabel* statusLabel = nullptr;
    QGroupBox* editingGroup = nullptr;        // " Editing the data array "
    QToolButton* leftCutButton = nullptr;     // "["
    QToolButton* rightCutButton = nullptr;    // "]"
    QPushButton* cutButton = nullptr;         // "X"
    QPushButton* saveChangesButton = nullptr; // "Save changes"

    TCutMode cutMode_ = TCutMode::None;
    std::optional<TCutSpan> marker_;
    // The path cell of the row whose recording is open (rows move when sorted).
    QTableWidgetItem* openedItem_ = nullptr;
    bool recordingShown_ = false;
    int reportedReference_ = -1;  // the reference choice of the reading read out; -1 none
    bool firstShown_ = false;
    bool tableReady_ = false;     // the first scan has ended: moving and sorting allowed
    bool applyingLayout_ = false;
    bool collapsed_ = false;
    bool panelSettled_ = false;
    // Mouse on the chart: where a button went down, whether it moved since
    // (a drag, not a click), and whether the right button was pressed.
    QPoint pressAt_;
    bool dragged_ = false;
    bool rightPressed_ = false;   // settings read: panel changes are written from now on
    int rememberedWidth_ = 350;   // the panel width while collapsed
    int writtenWidth_ = -1;
    int writtenShown_ = -1;
};
