/*
 * Draws one recording store's current slot in a QCustomPlot and adds zoom, scrolling, panning, a
 * cross-hair read-out, marker lines and a statistics line around it. Every read of the slot takes
 * RecordingStoreLock() for just that read. TakeNewPoints folds only the points past seen_ into the
 * running extremes, and those extremes size the axes both while streaming and when the view is
 * fitted. New points only set a dirty flag, and the display timer turns that flag into at most one
 * replot per tick. While no stream runs, the plot's mouse and wheel events come through the event
 * filter. Every zoom, undo, scroll or wheel step ends in AfterViewMoved, which resets the scroll
 * bar, replots, recomputes the statistics and emits viewChanged.
 */
#include "widgets/chart/ReadingsChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "text/NumberText.h"
#include "widgets/KeyFilterEdit.h"
#include "widgets/KeyFilters.h"
#include "widgets/chart/ReadingsPlottable.h"

namespace {

// One colour per marker, index 0 for mark1 and 1 for mark2. Each goes through ColorOfBgr for the
// line, and, darkened for the second marker, for the edit's text and the label.
constexpr int32_t kMarkerColor[2] = {0xFF00FF, 0x00FF00};
// Marker lines live on the hidden top axis with this fixed range. A line from 0 to this end spans
// the full width however the bottom axis is zoomed, and the label sits at its right end.
constexpr double kMarkerAxisEnd = 1000;

// Value-axis ticks in the format and step the zoom rule chose.
class ValueTicker : public QCPAxisTicker {
public:
    // Starts with the format for a span of 100, the same one SetStreamRunning(true) applies. The
    // separator is fixed for the ticker's life.
    explicit ValueTicker(char separator) : separator_(separator) { format_ = ValueAxisFormat(100); }
    void SetFormat(const TValueAxisFormat& f) { format_ = f; }

protected:
    // Example: with Step 0.5, a span of 50 gives 100 ticks, which is within 200, so 0.5 is kept. A
    // span of 200 would give 400 ticks, so QCustomPlot picks the step itself.
    double getTickStep(const QCPRange& range) override {
        // A fixed step meant for a narrow span falls back to automatic on a wide one.
        if (!format_.AutoStep && format_.Step > 0 && range.size() / format_.Step <= 200) return format_.Step;
        return QCPAxisTicker::getTickStep(range);
    }
    // The locale and the number-format arguments are ignored: labels follow the zoom rule's format
    // and the chart's own decimal separator.
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return QString::fromStdString(AxisLabelText(tick, format_, separator_));
    }

private:
    TValueAxisFormat format_;
    char separator_;
};

// The zoom cursors: a magnifier with a plus or a minus.
QCursor MagnifierCursor(bool plus) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is drawn first with a 4-pixel white pen and then with a 2-pixel black one, so a
    // white outline keeps the black magnifier visible on dark and light backgrounds.
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QPointF(9, 9), 7, 7);
    p.drawLine(QPointF(14, 14), QPointF(22, 22));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(9, 9), 7, 7);
    p.drawLine(QPointF(14, 14), QPointF(22, 22));
    p.drawLine(QPointF(5.5, 9), QPointF(12.5, 9));
    if (plus) p.drawLine(QPointF(9, 5.5), QPointF(9, 12.5));
    p.end();
    // The hotspot is the centre of the lens.
    return QCursor(pm, 9, 9);
}

}  // namespace

// Built top to bottom: the marker row, the plot, the scroll bar, then the statistics row. The
// display timer is created here but only MarkDirty starts it.
ReadingsChart::ReadingsChart(const ReadingsChartOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    markerEdits_ = new QWidget(this);
    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(4, 0, 4, 0);
    labelsBox_ = new QCheckBox(QStringLiteral("Labels:"), this);
    marks->addWidget(labelsBox_);
    auto* editsLayout = new QHBoxLayout(markerEdits_);
    editsLayout->setContentsMargins(0, 0, 0, 0);
    // Captured by value into each edit's key filter.
    const char sep = options_.decimalSeparator;
    for (int m = 0; m < 2; ++m) {
        markerEdit_[m] = new TKeyFilterEdit([sep](char& k) { DecimalSeparatorKey(k, sep); }, markerEdits_);
        markerEdit_[m]->setObjectName(m == 0 ? QStringLiteral("mark1") : QStringLiteral("mark2"));
        markerEdit_[m]->setMaximumWidth(110);
        QFont f = markerEdit_[m]->font();
        f.setBold(true);
        markerEdit_[m]->setFont(f);
        QPalette pal = markerEdit_[m]->palette();
        // A darker() factor of 100 leaves the first marker's colour unchanged, and 140 darkens the
        // second. The label below uses the same pair.
        pal.setColor(QPalette::Text, ColorOfBgr(kMarkerColor[m]).darker(m == 0 ? 100 : 140));
        markerEdit_[m]->setPalette(pal);
        editsLayout->addWidget(markerEdit_[m]);
        // User edits redraw the marker with edited set, so parsable text is reported through
        // markerTextStored. SetMarkers blocks this signal while it restores texts.
        connect(markerEdit_[m], &QLineEdit::textChanged, this, [this, m] { ShowMarker(m, true); });
    }
    marks->addWidget(markerEdits_);
    marks->addStretch(1);
    // Hidden until the box is checked. The toggle shows the edits and redraws both markers,
    // because ShowMarker draws a line only while the box is checked.
    markerEdits_->setVisible(false);
    connect(labelsBox_, &QCheckBox::toggled, this, [this](bool on) {
        markerEdits_->setVisible(on);
        ShowMarker(0);
        ShowMarker(1);
        emit labelsToggled(on);
    });
    // Without marker edits the row never enters the layout and the box is hidden. The edits still
    // exist, so MarkerText, SetMarkers and ShowMarker keep working on them.
    if (options_.showMarkerEdits) layout->addLayout(marks);
    else labelsBox_->hide();

    plot_ = new QCustomPlot(this);
    // QCustomPlot's own drag and zoom are switched off, and so is its context menu. All mouse
    // handling goes through eventFilter, and a right click without a move opens this chart's menu
    // on release.
    plot_->setInteractions({});
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setContextMenuPolicy(Qt::NoContextMenu);
    plot_->setMinimumSize(200, 120);
    plot_->installEventFilter(this);
    plot_->setMouseTracking(true);
    // The plot fills its whole area with its white background, so a repaint
    // need not paint the tab page and its frame underneath first: without
    // this, every display tick also repaints the widgets behind the chart.
    plot_->setBackground(QBrush(Qt::white));
    plot_->setAttribute(Qt::WA_OpaquePaintEvent);
    layout->addWidget(plot_, 1);

    // The axis holds the ticker through the shared pointer. ApplyValueFormat static_casts the y
    // axis's ticker back to ValueTicker, so it must stay the y axis's ticker.
    auto ticker = QSharedPointer<ValueTicker>::create(sep);
    plot_->yAxis->setTicker(ticker);
    plot_->xAxis->setLabel(QString());
    plot_->xAxis2->setRange(0, kMarkerAxisEnd);
    plot_->xAxis2->setVisible(false);

    // Draws the readings on the main axes; SetStore later hands it the store.
    readings_ = new ReadingsPlottable(plot_->xAxis, plot_->yAxis);
    for (int m = 0; m < 2; ++m) {
        // Each marker is a two-point graph on the top axis and the value axis, so a single value v
        // gives a horizontal line.
        markerLine_[m] = plot_->addGraph(plot_->xAxis2, plot_->yAxis);
        markerLine_[m]->setPen(QPen(ColorOfBgr(kMarkerColor[m]), 1));
        markerLabel_[m] = new QCPItemText(plot_);
        markerLabel_[m]->position->setAxes(plot_->xAxis2, plot_->yAxis);
        // Right and bottom alignment puts the text just above the line, ending at the right edge.
        markerLabel_[m]->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        markerLabel_[m]->setColor(ColorOfBgr(kMarkerColor[m]).darker(m == 0 ? 100 : 140));
        markerLabel_[m]->setVisible(false);
    }

    // Rubber band and cross-hair live on the buffered overlay layer, so
    // drawing them does not redraw the readings.
    band_ = new QCPItemRect(plot_);
    // The band's corners are absolute pixel positions, set straight from mouse points. The overlay
    // layer's mode is switched in SetStreamRunning.
    band_->setLayer(QStringLiteral("overlay"));
    band_->setPen(QPen(Qt::black, 1));
    band_->topLeft->setType(QCPItemPosition::ptAbsolute);
    band_->bottomRight->setType(QCPItemPosition::ptAbsolute);
    band_->setVisible(false);
    crossV_ = new QCPItemStraightLine(plot_);
    crossH_ = new QCPItemStraightLine(plot_);
    for (QCPItemStraightLine* line : {crossV_, crossH_}) {
        line->setLayer(QStringLiteral("overlay"));
        line->setPen(QPen(Qt::black, 1, Qt::DotLine));
        // The cross-hair uses plot coordinates and is clipped to the axis rectangle, so its
        // infinite lines stop at the plot's frame.
        line->setClipToAxisRect(true);
        line->setVisible(false);
    }

    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setVisible(false);
    // OperScrollNow sets the bar with its signals blocked, so only a user's move reaches ScrollTo.
    connect(scrollBar_, &QScrollBar::valueChanged, this, &ReadingsChart::ScrollTo);
    layout->addWidget(scrollBar_);

    // The statistics line changes at display rate while a stream runs. It sits
    // in a row of its own that has no layout, so a new text repaints the line
    // without laying out the whole window again; the row's height follows the
    // number of lines. A long line is cut at the chart's width rather than
    // widening the window.
    statisticsRow_ = new QWidget(this);
    // An ignored horizontal policy keeps a long text from widening the window. The fixed vertical
    // height comes from FitStatisticsRow.
    statisticsRow_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statisticsRow_->setVisible(options_.showStatistics);
    // The row has no layout, so eventFilter sizes the label to the row on each resize.
    statisticsRow_->installEventFilter(this);
    statistics_ = new QLabel(statisticsRow_);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label is still empty here, so the row starts one line high.
    FitStatisticsRow();
    layout->addWidget(statisticsRow_);

    displayTimer_ = new QTimer(this);
    displayTimer_->setInterval(options_.displayIntervalMs);
    connect(displayTimer_, &QTimer::timeout, this, &ReadingsChart::OnDisplayTimer);
}

ReadingsChart::~ReadingsChart() {
    // Pops the magnifier if a drag left it pushed, so the application's cursor stack is not left
    // with it.
    if (applicationCursorSet_) QApplication::restoreOverrideCursor();
}

size_t ReadingsChart::PointCount() const {
    if (!store_) return 0;
    std::lock_guard<std::mutex> lock(RecordingStoreLock());
    const TSensorRecording* s = store_->CurrentSensor();
    return s ? s->Points.size() : 0;
}

QRect ReadingsChart::PlotArea() const { return plot_->axisRect()->rect(); }

// A queued replot is done once in the event loop, however many times it was requested before.
void ReadingsChart::Replot() { plot_->replot(QCustomPlot::rpQueuedReplot); }

// ---- Store and stream ----------------------------------------------------------

void ReadingsChart::SetStore(const TRecordingStore* store) {
    // A null store is allowed: TakeNewPoints then does nothing, PointCount is 0 and UndoZoom fits
    // empty axes.
    store_ = store;
    readings_->SetStore(store);
    RecordingReplaced();
}

void ReadingsChart::PointsAdded() { MarkDirty(); }

// The display timer runs only while there is something new to show: an idle
// chart does not wake the program 30 times a second.
void ReadingsChart::MarkDirty() {
    dirty_ = true;
    if (!displayTimer_->isActive()) displayTimer_->start();
}

void ReadingsChart::RecordingReplaced() {
    // Clearing seen_ and the extremes makes TakeNewPoints rescan every point of the slot before
    // UndoZoom fits the view to them.
    seen_ = 0;
    extremes_ = {};
    readout_.reset();
    TakeNewPoints();
    UndoZoom();
}

// Incremental: with seen_ at 100 and 150 stored points, only points 100 to 149 are added. If the
// slot then holds 40 points, fewer than seen_, the scan restarts from 0.
void ReadingsChart::TakeNewPoints() {
    if (!store_) return;
    {
        std::lock_guard<std::mutex> lock(RecordingStoreLock());
        const TSensorRecording* s = store_->CurrentSensor();
        const size_t n = s ? s->Points.size() : 0;
        if (n < seen_) {  // a new recording in the same store
            seen_ = 0;
            extremes_ = {};
        }
        for (; seen_ < n; ++seen_) extremes_.Add(s->Points[seen_].Value);
    }
    // Called after the lock is released. With no points it passes the reset extremes.
    readings_->SetValueRange(extremes_.Min, extremes_.Max);
}

void ReadingsChart::SetStreamRunning(bool running) {
    // A repeated call returns at once, so it cannot reset the extremes of a stream that is already
    // running.
    if (running == running_) return;
    running_ = running;
    readings_->SetStreamRunning(running);
    // Ends any band drag or pan that was in progress.
    upMove_ = panning_ = false;
    band_->setVisible(false);
    crossV_->setVisible(false);
    crossH_->setVisible(false);
    SetDragCursor(TDragCursor::Arrow);
    // The overlay (rubber band, cross-hair) needs a picture of its own only
    // while the mouse can draw it; during a stream it shares the readings'
    // one, which saves clearing and blending a second full-size picture on
    // every display tick.
    plot_->layer(QStringLiteral("overlay"))->setMode(running ? QCPLayer::lmLogical : QCPLayer::lmBuffered);
    if (running) {
        // A stream starts a recording: its extremes start afresh.
        seen_ = 0;
        extremes_ = {};
        readout_.reset();
        TakeNewPoints();
        // The same format the ticker starts with; ApplyValueFormat takes it only if its Changed
        // flag is set.
        ApplyValueFormat(ValueAxisFormat(100));
        scrollBar_->setVisible(false);
        scroll_ = {};
        MarkDirty();
    } else {
        // On stop, the last points are taken in, the scroll bar is set from the current view, and
        // the chart is replotted and its statistics recomputed.
        TakeNewPoints();
        OperScrollNow();
        Replot();
        UpdateStatistics();
    }
}

// The first tick with nothing new stops the timer. So after the last PointsAdded, the timer runs
// one more interval (33 ms by default) and then goes quiet.
void ReadingsChart::OnDisplayTimer() {
    if (!dirty_) {
        displayTimer_->stop();
        return;
    }
    dirty_ = false;
    TakeNewPoints();
    const size_t n = PointCount();
    if (running_ && n > 0) {
        // The streaming axes come from the extremes and the last index, n - 1.
        const TStreamingAxes a = StreamingAxes(extremes_, n - 1);
        // An empty value range (every reading 0 so far) still needs an axis.
        if (a.ValueMax > a.ValueMin) plot_->yAxis->setRange(a.ValueMin, a.ValueMax);
        else plot_->yAxis->setRange(a.ValueMin - 1, a.ValueMax + 1);
        // The X range is at least one wide: a single point with XMin = XMax = 0 gives 0 to 1.
        plot_->xAxis->setRange(a.XMin, std::max(a.XMax, a.XMin + 1));
    }
    Replot();
    UpdateStatistics();
}

// ---- Zoom, undo, scroll ------------------------------------------------------------

void ReadingsChart::ZoomTo(double a, double b, std::optional<std::pair<double, double>> values) {
    // The ends may come in either order. A span under 1e-9 leaves the view unchanged.
    if (b < a) std::swap(a, b);
    if (b - a < 1e-9) return;
    plot_->xAxis->setRange(a, b);
    if (values) {
        auto [lo, hi] = *values;
        if (hi < lo) std::swap(lo, hi);
        // A zero value span leaves the value axis as it was, so only the bottom axis zooms.
        if (hi - lo > 0) plot_->yAxis->setRange(lo, hi);
    }
    AfterZoom();
}

void ReadingsChart::AfterZoom() {
    // The tick format follows the new value span. A format that reports no change keeps the
    // current ticks.
    ApplyValueFormat(ValueAxisFormat(plot_->yAxis->range().size()));
    AfterViewMoved();
}

void ReadingsChart::AfterViewMoved() {
    // The cross-hair belonged to the old view.
    crossV_->setVisible(false);
    crossH_->setVisible(false);
    OperScrollNow();
    Replot();
    UpdateStatistics();
    emit viewChanged();
}

void ReadingsChart::UndoZoom() {
    // The flag tells OperScrollNow, reached through AfterViewMoved, to hide the scroll bar rather
    // than compute it for the fitted view.
    undoZoomer_ = true;
    const size_t n = PointCount();
    const TStreamingAxes a = FittedAxes(extremes_, n);
    plot_->xAxis->setRange(a.XMin, std::max(a.XMax, a.XMin + 1));
    // When all values are equal, say 5, the axis shows 4 to 6.
    if (a.ValueMax > a.ValueMin) plot_->yAxis->setRange(a.ValueMin, a.ValueMax);
    else plot_->yAxis->setRange(a.ValueMin - 1, a.ValueMax + 1);
    ApplyValueFormat(ValueAxisFormat(a.ValueMax - a.ValueMin));
    AfterViewMoved();
}

void ReadingsChart::ApplyValueFormat(const TValueAxisFormat& f) {
    if (!f.Changed) return;
    // valueFormat_ therefore always matches what the ticker shows.
    valueFormat_ = f;
    static_cast<ValueTicker*>(plot_->yAxis->ticker().data())->SetFormat(f);
}

void ReadingsChart::OperScrollNow() {
    // The flag is one-shot: the next view move computes the bar normally again.
    if (undoZoomer_) {
        undoZoomer_ = false;
        scroll_ = {};
    } else {
        // OperScroll derives the bar's visibility, maximum, page size (Nv) and position from the
        // point count and the visible X range.
        scroll_ = OperScroll(PointCount(), plot_->xAxis->range().lower, plot_->xAxis->range().upper);
    }
    // Without the blocker, setValue would call ScrollTo and move the view a second time.
    const QSignalBlocker block(scrollBar_);
    if (scroll_.Visible) {
        scrollBar_->setRange(0, scroll_.Maximum);
        scrollBar_->setPageStep(std::max(scroll_.Nv, 1));
        scrollBar_->setValue(scroll_.Position);
    }
    scrollBar_->setVisible(scroll_.Visible);
}

void ReadingsChart::ScrollTo(int position) {
    // Shows Nv points from the bar's position and leaves the value axis alone: position 200 with
    // Nv 100 shows 200 to 300.
    if (running_ || !scroll_.Visible) return;
    plot_->xAxis->setRange(position, position + std::max(scroll_.Nv, 1));
    AfterViewMoved();
}

// ---- Mouse --------------------------------------------------------------------

bool ReadingsChart::eventFilter(QObject* watched, QEvent* event) {
    // Resizes of the statistics row are handled here and still fall through to
    // QWidget::eventFilter, because the row is not the plot.
    if (watched == statisticsRow_ && event->type() == QEvent::Resize)
        statistics_->setGeometry(statisticsRow_->rect());
    if (watched != plot_) return QWidget::eventFilter(watched, event);
    // Every mouse and wheel event of the plot is consumed, even during a stream, so QCustomPlot
    // never handles one itself. Other events pass on.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!running_) MousePress(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        if (!running_) MouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        if (!running_) MouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::Wheel:
        if (!running_) Wheel(static_cast<QWheelEvent*>(event));
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// A right press records where a pan starts and both axis ranges. Every press goes to RubberBand,
// which notes whether it landed inside the plot area, and Shift with the left button takes a
// read-out at once.
void ReadingsChart::MousePress(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        panMoved_ = false;
        panStart_ = at;
        panX0_ = plot_->xAxis->range().lower;
        panX1_ = plot_->xAxis->range().upper;
        panY0_ = plot_->yAxis->range().lower;
        panY1_ = plot_->yAxis->range().upper;
    }
    RubberBand(e->button(), true, at);
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ShiftModifier) MouseCross(at);
}

void ReadingsChart::MouseMove(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const Qt::KeyboardModifiers keys = e->modifiers();
    const Qt::MouseButtons buttons = e->buttons();
    // A move of under 3 pixels (|dx| + |dy|) does not count, so a plain right click still opens
    // the menu. Units per pixel come from the ranges at press time: X 0 to 500 over 250 pixels
    // gives 2, so a 10-pixel drag to the right shows -20 to 480.
    if (panning_ && (buttons & Qt::RightButton)) {
        const QPoint d = at - panStart_;
        if (std::abs(d.x()) + std::abs(d.y()) > 2) panMoved_ = true;
        if (!panMoved_) return;
        const double sx = (panX1_ - panX0_) / std::max(1, PlotArea().width());
        const double sy = (panY1_ - panY0_) / std::max(1, PlotArea().height());
        plot_->xAxis->setRange(panX0_ - d.x() * sx, panX1_ - d.x() * sx);
        plot_->yAxis->setRange(panY0_ + d.y() * sy, panY1_ + d.y() * sy);
        crossV_->setVisible(false);
        crossH_->setVisible(false);
        // Only a replot while dragging; the scroll bar, statistics and viewChanged wait for the
        // release.
        Replot();
        return;
    }
    // Shift with the left button moves the cross-hair while inside the plot area, a plain left
    // drag redraws the band, and any other combination does nothing.
    if (keys == Qt::ShiftModifier && buttons == Qt::LeftButton) {
        if (PlotArea().contains(at)) MouseCross(at);
    } else if (keys == Qt::NoModifier && buttons == Qt::LeftButton) {
        RubberBand(Qt::LeftButton, false, at);
    }
}

void ReadingsChart::MouseRelease(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Clearing upMove_ first makes the RubberBand call below finish the drag instead of drawing
    // the band again.
    SetDragCursor(TDragCursor::Arrow);
    upMove_ = false;
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        if (panMoved_) {
            // Panning moved the view: the scroll bar follows.
            OperScrollNow();
            UpdateStatistics();
            emit viewChanged();
        } else {
            ShowContextMenu(e->globalPosition().toPoint());
        }
    }
    // The drag is finished only when no modifier is held and no button is still down; the button
    // passed is the one just released.
    if (e->modifiers() == Qt::NoModifier && e->buttons() == Qt::NoButton) RubberBand(e->button(), false, at);
}

// A press only records its state. Later calls either redraw the band while upMove_ is set or
// finish the drag. The inside test is strict, so a press on the area's edge counts as outside.
// outRect_ is cleared only by a left press inside the area, and until then every later call does
// nothing.
void ReadingsChart::RubberBand(Qt::MouseButton button, bool pressed, const QPoint& at) {
    const QRect area = PlotArea();
    if (pressed) {
        const bool inside = at.x() > area.left() && at.x() < area.left() + area.width() && at.y() > area.top() &&
                            at.y() < area.top() + area.height();
        if (!inside) {
            outRect_ = true;
            return;
        }
        if (button != Qt::LeftButton) return;
        dragStart_ = at;
        upMove_ = true;
        outRect_ = false;
        return;
    }
    if (outRect_) return;
    // The band is hidden in both branches and shown again only while dragging. Replotting just the
    // overlay layer leaves the readings unpainted.
    const bool wasShown = band_->visible();
    band_->setVisible(false);
    const int dx = at.x() - dragStart_.x(), dy = at.y() - dragStart_.y();
    if (upMove_) {
        band_->topLeft->setCoords(std::min(at.x(), dragStart_.x()), std::min(at.y(), dragStart_.y()));
        band_->bottomRight->setCoords(std::max(at.x(), dragStart_.x()), std::max(at.y(), dragStart_.y()));
        band_->setVisible(true);
        plot_->layer(QStringLiteral("overlay"))->replot();
        SetDragCursor(DragCursor(dx, dy));
        return;
    }
    // On finish, the overlay is replotted only if the band was shown, which erases it.
    if (wasShown) plot_->layer(QStringLiteral("overlay"))->replot();
    if (button != Qt::LeftButton) return;
    // The pixel offsets of the drag decide between undo, zoom and nothing. A zoom converts both
    // corners to axis values, and ZoomTo sorts them, so a drag in either direction works.
    switch (ClassifyZoomDrag(dx, dy)) {
    case TZoomDrag::UndoZoom:
        UndoZoom();
        break;
    case TZoomDrag::Zoom:
        ZoomTo(plot_->xAxis->pixelToCoord(dragStart_.x()), plot_->xAxis->pixelToCoord(at.x()),
               std::make_pair(plot_->yAxis->pixelToCoord(dragStart_.y()), plot_->yAxis->pixelToCoord(at.y())));
        break;
    case TZoomDrag::Nothing:
        break;
    }
    upMove_ = false;
}

// The pointer's X is turned into a coordinate, and ReadoutIndex picks a stored point within the
// visible value range. Only the value text is built under the lock, because it needs the slot's
// range (Diap). The other texts are built from the copied fields after the lock is released.
void ReadingsChart::MouseCross(const QPoint& at) {
    if (!store_ || !PlotArea().contains(at)) return;
    const QCPRange values = plot_->yAxis->range();
    ChartReadout r;
    {
        std::lock_guard<std::mutex> lock(RecordingStoreLock());
        const TSensorRecording* s = store_->CurrentSensor();
        if (!s) return;
        const std::optional<size_t> i =
            ReadoutIndex(s->Points, plot_->xAxis->pixelToCoord(at.x()), values.lower, values.upper);
        if (!i) return;
        const TRecordingPoint& p = s->Points[*i];
        r.Index = *i;
        r.Value = p.Value;
        r.Color = p.Color;
        r.Flags = p.Flags;
        r.Base = p.Base;
        r.ValueText = QString::fromStdString(ResultTextForRange(s->Diap, p.Value, options_.decimalSeparator)) +
                      QStringLiteral(" mm");
    }
    r.PropertyLines = QString::fromStdString(ReadoutPropertyLines(r.Flags, r.Base));
    r.Inverted = r.Flags & kPointInverted;
    // Choice 0 when Base is 0, 1 when the point's flag says its reference came from the sensor,
    // and 2 otherwise. Only choice 1 gets a reference text: Base as RecordingNumberText followed
    // by the options' suffix.
    if (r.Base != 0) {
        r.ReferenceChoice = (r.Flags & kPointBaseFromSensor) ? 1 : 2;
        if (r.ReferenceChoice == 1)
            r.ReferenceText =
                QString::fromStdString(RecordingNumberText(r.Base, options_.decimalSeparator)) + options_.fromSensorSuffix;
    }
    SetDragCursor(TDragCursor::Arrow);
    // Two points at the same X give an infinite vertical line at the reading's index. The
    // horizontal line is built the same way at its value.
    crossV_->point1->setCoords(r.Index, 0);
    crossV_->point2->setCoords(r.Index, 1);
    crossH_->point1->setCoords(0, r.Value);
    crossH_->point2->setCoords(1, r.Value);
    crossV_->setVisible(true);
    crossH_->setVisible(true);
    plot_->layer(QStringLiteral("overlay"))->replot();
    // Kept for Readout() until RecordingReplaced or the start of a stream resets it.
    readout_ = r;
    emit readoutTaken(r);
}

void ReadingsChart::Wheel(QWheelEvent* e) {
    // A notch is 120 units. Each notch scales the span by 0.85 around the pointer: X 0 to 100 with
    // the pointer at 50 gives 7.5 to 92.5, and a notch back scales by 1/0.85.
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0) return;
    const double factor = std::pow(0.85, notches);
    const double centre = plot_->xAxis->pixelToCoord(e->position().x());
    const QCPRange r = plot_->xAxis->range();
    const double lo = centre - (centre - r.lower) * factor, hi = centre + (r.upper - centre) * factor;
    // Only the bottom axis changes.
    if (hi - lo < 2) return;  // no closer than two steps
    plot_->xAxis->setRange(lo, hi);
    AfterViewMoved();
}

void ReadingsChart::SetDragCursor(TDragCursor c) {
    QCursor cursor = c == TDragCursor::Arrow ? QCursor(Qt::ArrowCursor) : MagnifierCursor(c == TDragCursor::Plus);
    if (!options_.applicationCursor) {
        plot_->setCursor(cursor);
        return;
    }
    // The previous override is popped first, so this chart has at most one cursor pushed, and the
    // flag records it for the destructor.
    if (applicationCursorSet_) QApplication::restoreOverrideCursor();
    applicationCursorSet_ = c != TDragCursor::Arrow;
    if (applicationCursorSet_) QApplication::setOverrideCursor(cursor);
}

// ---- Markers ----------------------------------------------------------------------

void ReadingsChart::SetMarkers(const QString& mark1, const QString& mark2, bool shown) {
    // What the window restores is not handed back to it to keep.
    const QSignalBlocker b0(markerEdit_[0]), b1(markerEdit_[1]), b2(labelsBox_);
    markerEdit_[0]->setText(mark1);
    markerEdit_[1]->setText(mark2);
    // With the box's signals blocked, its toggle handler does not run, so the edits' visibility
    // and both markers are set here by hand. ShowMarker runs without edited, so markerTextStored
    // is not emitted.
    labelsBox_->setChecked(shown);
    markerEdits_->setVisible(shown);
    ShowMarker(0);
    ShowMarker(1);
}

// 2 selects the second edit, and any other number the first.
QString ReadingsChart::MarkerText(int marker) const { return markerEdit_[marker == 2 ? 1 : 0]->text(); }

bool ReadingsChart::MarkersShown() const { return labelsBox_->isChecked(); }

// The line is always cleared and drawn again only for parsable text while the box is checked.
// markerTextStored carries the marker number 1 or 2. Statistics are recomputed because the
// between-markers line depends on the markers.
void ReadingsChart::ShowMarker(int m, bool edited) {
    markerLine_[m]->data()->clear();
    markerLabel_[m]->setVisible(false);
    const QString text = markerEdit_[m]->text();
    const std::optional<double> v = MarkerValue(text.toStdString(), options_.decimalSeparator);
    if (v && labelsBox_->isChecked()) {
        markerLine_[m]->addData(0, *v);
        markerLine_[m]->addData(kMarkerAxisEnd, *v);
        markerLabel_[m]->position->setCoords(kMarkerAxisEnd, *v);
        markerLabel_[m]->setText(text);
        markerLabel_[m]->setVisible(true);
    }
    if (v && edited) emit markerTextStored(m + 1, text);
    Replot();
    UpdateStatistics();
}

// ---- Statistics and export ---------------------------------------------------------

TSpanStatistics ReadingsChart::VisibleStatistics() const {
    if (!store_) return {};
    std::lock_guard<std::mutex> lock(RecordingStoreLock());
    const TSensorRecording* s = store_->CurrentSensor();
    if (!s) return {};
    // Computed over the visible X range only.
    return SpanStatistics(s->Points, plot_->xAxis->range().lower, plot_->xAxis->range().upper);
}

QString ReadingsChart::StatisticsText() const { return statisticsText_; }

void ReadingsChart::UpdateStatistics() {
    // Stays -1 when there is no store or no current slot.
    double range = -1;
    TSpanStatistics all, band;
    bool withBand = false;
    if (store_) {
        std::lock_guard<std::mutex> lock(RecordingStoreLock());
        if (const TSensorRecording* s = store_->CurrentSensor()) {
            range = s->Diap;
            const double a = plot_->xAxis->range().lower, b = plot_->xAxis->range().upper;
            all = SpanStatistics(s->Points, a, b);
            const auto m1 = MarkerValue(markerEdit_[0]->text().toStdString(), options_.decimalSeparator);
            const auto m2 = MarkerValue(markerEdit_[1]->text().toStdString(), options_.decimalSeparator);
            if (labelsBox_->isChecked() && m1 && m2) {
                withBand = true;
                // The bounds are sorted, so the markers may be entered in either order.
                band = SpanStatistics(s->Points, a, b, std::min(*m1, *m2), std::max(*m1, *m2));
            }
        }
    }
    // The leading :: calls the free formatting function, not this class's member of the same name.
    QString text = QString::fromStdString(::StatisticsText(all, range, options_.decimalSeparator));
    // The span between the markers gets a line of its own: both on one line
    // do not fit under a chart of the default window width.
    if (withBand)
        text += QStringLiteral("\nbetween markers: ") +
                QString::fromStdString(::StatisticsText(band, range, options_.decimalSeparator));
    // An unchanged text updates nothing and emits nothing, which matters at display rate.
    if (text == statisticsText_) return;
    statisticsText_ = text;
    statistics_->setText(text);
    statistics_->setToolTip(text);
    // Adding the between-markers line turns one line into two, so the row height is refitted.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (lines != statisticsLines_) FitStatisticsRow();
    emit statisticsChanged(text);
}

void ReadingsChart::FitStatisticsRow() {
    // The height follows the label's size hint for its current text.
    statisticsLines_ = int(statistics_->text().count(QLatin1Char('\n'))) + 1;
    statisticsRow_->setFixedHeight(statistics_->sizeHint().height());
}

bool ReadingsChart::SaveImage(const QString& path, int width) {
    // A width of 0 or less keeps the plot's width. Height keeps the aspect ratio: an 800 × 400
    // plot saved at 1600 gives 1600 × 800.
    const int w = width > 0 ? width : plot_->width();
    const int h = std::max(1, plot_->height() * w / std::max(1, plot_->width()));
    // A .svg suffix in any case gives SVG, and any other path gives PNG.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(QSize(w, h));
        svg.setViewBox(QRect(0, 0, w, h));
        svg.setTitle(QStringLiteral("Readings"));
        QCPPainter painter;
        // False when painting into the SVG cannot begin; otherwise the result of ending the
        // painter.
        if (!painter.begin(&svg)) return false;
        plot_->toPainter(&painter, w, h);
        return painter.end();
    }
    return plot_->savePng(path, w, h);
}

void ReadingsChart::ShowContextMenu(const QPoint& globalAt) {
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save chart as image\u2026"));
    // Dismissing the menu returns nothing, so nothing is saved.
    if (menu.exec(globalAt) != save) return;
    QString filter;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart as image"),
                                                      QStringLiteral("chart.png"),
                                                      QStringLiteral("PNG image (*.png);;SVG image (*.svg)"), &filter);
    if (path.isEmpty()) return;
    bool ok = false;
    // Offers the plot's width, between 100 and 20000 pixels. The format follows the path's suffix
    // in SaveImage.
    const int width = QInputDialog::getInt(this, QStringLiteral("Save chart as image"),
                                           QStringLiteral("Width in pixels:"), plot_->width(), 100, 20000, 1, &ok);
    if (!ok) return;
    SaveImage(path, width);
}
