#pragma once
// The readings chart of the stream tab, the Ethernet window and the
// saved-readings window: a plot of one recording store's current slot with
// rubber-band zoom, undo, scroll bar, panning, wheel zoom, a cross-hair
// read-out, two marker lines, a statistics line and image export.
//
// How a window uses it:
//   SetStore(&store)          the store whose current slot is drawn (read under
//                             RecordingStoreLock(), never copied)
//   SetStreamRunning(true)    a stream runs: the mouse does nothing, the view
//                             follows the newest 101 points;
//   SetStreamRunning(false)   stopped: the view is interactive, the scroll bar set
//   PointsAdded()             points were appended; the chart repaints on its
//                             own display timer, never once per point
//   RecordingReplaced()       the slot was loaded, cut or emptied: fit everything
//   SetMarkers(m1, m2, shown) the marker edits' texts and "Labels:" at creation;
//                             markerTextStored / labelsToggled say what to keep
//                             under "mark1" / "mark2" / "MetkiChecked"
//   readoutTaken(readout)     Shift + left button snapped to a stored reading
//   StatisticsText()          the line under the chart (also statisticsChanged)
//
// The windows differ only in the options below.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "chart/ChartRules.h"

class QCheckBox;
class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QLabel;
class QScrollBar;
class QTimer;
class TKeyFilterEdit;
class TRecordingStore;
class ReadingsPlottable;

struct ReadingsChartOptions {
    // Drag cursors are set for the whole application (Ethernet window)
    // rather than on the chart alone (stream tab, saved readings).
    bool applicationCursor = false;
    // Text after the reference in a read-out of a reading whose reference came
    // from the sensor: " mm (from the sensor)" in the stream tab, " mm (from a
    // sensor)" in the Ethernet and saved-readings windows.
    QString fromSensorSuffix = QStringLiteral(" mm (from the sensor)");
    char decimalSeparator = '.';
    bool showMarkerEdits = true;  // the "Labels:" box and the two marker edits
    bool showStatistics = true;   // the statistics line
    int displayIntervalMs = 33;   // repaint timer while points come in
};

// What a read-out found: the stored reading and how it was adjusted.
struct ChartReadout {
    size_t Index = 0;
    double Value = 0;
    int32_t Color = 0;       // stored colour, 0x00BBGGRR
    uint8_t Flags = 0;       // kPointInverted | kPointDerivative | kPointBaseFromSensor
    double Base = 0;
    QString ValueText;       // with the recording's range's decimals, + " mm"
    QString PropertyLines;   // "•" lines: derivative, inverted, shifted
    bool Inverted = false;
    int ReferenceChoice = 0; // 0 no reference, 1 from the sensor, 2 arbitrary (Base)
    QString ReferenceText;   // for choice 1: Base + the options' suffix
};

class ReadingsChart : public QWidget {
    Q_OBJECT
public:
    explicit ReadingsChart(const ReadingsChartOptions& options = {}, QWidget* parent = nullptr);
    ~ReadingsChart() override;

    void SetStore(const TRecordingStore* store);
    void SetStreamRunning(bool running);
    bool StreamRunning() const { return running_; }
    void PointsAdded();
    void RecordingReplaced();

    void SetMarkers(const QString& mark1, const QString& mark2, bool shown);
    QString MarkerText(int marker) const;  // marker 1 or 2
    bool MarkersShown() const;

    std::optional<ChartReadout> Readout() const { return readout_; }
    TSpanStatistics VisibleStatistics() const;
    QString StatisticsText() const;

    // Zooms the bottom axis to X a..b (and the value axis when given), as a drag would.
    void ZoomTo(double a, double b, std::optional<std::pair<double, double>> values = std::nullopt);
    void UndoZoom();
    // PNG or SVG (by the file's suffix) of what is shown, at the chart's size
    // or scaled to the given width.
    bool SaveImage(const QString& path, int width = 0);

    QCustomPlot* Plot() const { return plot_; }
    QScrollBar* ScrollBar() const { return scrollBar_; }
    TScrollBarState ScrollState() const { return scroll_; }
    TValueAxisFormat ValueFormat() const { return valueFormat_; }
    // The plot area in the plot widget's pixels.
    QRect PlotArea() const;

signals:
    void readoutTaken(const ChartReadout& readout);
    void markerTextStored(int marker, const QString& text);
    void labelsToggled(bool shown);
    void statisticsChanged(const QString& text);
    void viewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnDisplayTimer();
    void MarkDirty();
    void TakeNewPoints();
    void MousePress(QMouseEvent* e);
    void MouseMove(QMouseEvent* e);
    void MouseRelease(QMouseEvent* e);
    void Wheel(QWheelEvent* e);
    void RubberBand(Qt::MouseButton button, bool pressed, const QPoint& at);
    void MouseCross(const QPoint& at);
    void AfterZoom();
    // The view moved (zoom, scroll, undo): cross-hair hidden, scroll bar,
    // repaint, statistics, viewChanged.
    void AfterViewMoved();
    void OperScrollNow();
    void ScrollTo(int position);
    void ApplyValueFormat(const TValueAxisFormat& f);
    void SetDragCursor(TDragCursor c);
    void ShowMarker(int marker, bool edited = false);
    void UpdateStatistics();
    void FitStatisticsRow();
    void ShowContextMenu(const QPoint& at);
    void Replot();
    size_t PointCount() const;

    ReadingsChartOptions options_;
    const TRecordingStore* store_ = nullptr;
    bool running_ = false;

    QCustomPlot* plot_ = nullptr;
    ReadingsPlottable* readings_ = nullptr;
    QCPGraph* markerLine_[2] = {nullptr, nullptr};
    QCPItemText* markerLabel_[2] = {nullptr, nullptr};
    QCPItemRect* band_ = nullptr;
    QCPItemStraightLine* crossV_ = nullptr;
    QCPItemStraightLine* crossH_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QCheckBox* labelsBox_ = nullptr;
    QWidget* markerEdits_ = nullptr;
    TKeyFilterEdit* markerEdit_[2] = {nullptr, nullptr};
    QWidget* statisticsRow_ = nullptr;
    QLabel* statistics_ = nullptr;
    int statisticsLines_ = 1;
    QTimer* displayTimer_ = nullptr;

    // Rubber-band zoom state.
    QPoint dragStart_;
    bool upMove_ = false;
    bool outRect_ = false;
    bool undoZoomer_ = false;
    // Right-button panning.
    bool panning_ = false;
    bool panMoved_ = false;
    QPoint panStart_;
    double panX0_ = 0, panX1_ = 0, panY0_ = 0, panY1_ = 0;

    bool dirty_ = false;
    size_t seen_ = 0;  // points already taken into the extremes
    TRunningExtremes extremes_;
    TScrollBarState scroll_;
    TValueAxisFormat valueFormat_;
    std::optional<ChartReadout> readout_;
    QString statisticsText_;
    bool applicationCursorSet_ = false;
};
