// The readings chart on the offscreen platform, driven by mouse and key
// events: zoom, undo, scroll bar, panning, read-out, markers, streaming,
// statistics, image export and what the readings look like when drawn.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "tests/support/WaitUntil.h"
#include "widgets/chart/ReadingsChart.h"

namespace {

// A NaN value is a gap in the recording.
const double kGap = std::nan("");

// Sends one mouse event as the window system would.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // sendEvent delivers the event at once, so the chart has handled it before Mouse returns.
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, keys);
    QApplication::sendEvent(w, &e);
}

// A left-button drag from a to b through a few moves.
void Drag(QWidget* w, QPoint a, QPoint b, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, a, button, button);
    // The moves land at one third, two thirds and the end of the way. They report the held button
    // in the buttons state and no button as their cause, as moves do.
    for (int k = 1; k <= 3; ++k) Mouse(w, QEvent::MouseMove, a + (b - a) * k / 3, Qt::NoButton, button);
    Mouse(w, QEvent::MouseButtonRelease, b, button, Qt::NoButton);
}

void Fill(TRecordingStore& store, const std::vector<double>& values, int32_t color = kPlainReadingColor) {
    // Each fill starts from an emptied store. Gaps go through the two-argument AddPoint, and
    // readings get zero and three false flags.
    store.CleanBeforeDataReceive();
    store.SetCurrentDiap(50);
    for (double v : values) {
        if (std::isnan(v)) store.AddPoint(color, v);
        else store.AddPoint(color, v, 0, false, false, false);
    }
}

std::vector<double> Ramp(size_t n) {
    std::vector<double> v;
    // A saw-tooth from 0 to 19, so the value span is 0..19 for any length over 19.
    for (size_t i = 0; i < n; ++i) v.push_back(double(i % 20));
    return v;
}

}  // namespace

class ReadingsChartTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TRecordingStore> store_;
    std::unique_ptr<ReadingsChart> chart_;

    QCustomPlot* Plot() { return chart_->Plot(); }
    QPoint Pixel(double x, double y) {
        // Data coordinates are mapped to plot pixels, rounded to the nearest pixel.
        return QPoint(int(std::lround(Plot()->xAxis->coordToPixel(x))),
                      int(std::lround(Plot()->yAxis->coordToPixel(y))));
    }
    void Make(const std::vector<double>& values, ReadingsChartOptions options = {}) {
        store_ = std::make_unique<TRecordingStore>(true);
        Fill(*store_, values);
        // Every chart here gets a 5 ms display interval, whatever options are passed.
        options.displayIntervalMs = 5;
        chart_ = std::make_unique<ReadingsChart>(options);
        chart_->resize(700, 450);
        chart_->SetStore(store_.get());
        chart_->show();
        // Waiting until the chart is exposed gives the plot a real layout, so pixel mappings such
        // as Pixel() are valid.
        QVERIFY(QTest::qWaitForWindowExposed(chart_.get()));
        Plot()->replot();
    }

private slots:
    void cleanup() {
        // The chart is destroyed before the store, because it was handed only a raw pointer to the
        // store.
        chart_.reset();
        store_.reset();
    }

    void dragZoomsAndUpperLeftUndoes() {
        Make(Ramp(200));
        QCOMPARE(Plot()->xAxis->range().lower, 0.0);
        QCOMPARE(Plot()->xAxis->range().upper, 199.0);
        QVERIFY(!chart_->ScrollBar()->isVisible());
        // Value axis after undo: extremes 0..19 (first point 0 keeps both at 0) plus 5 %.
        QCOMPARE(Plot()->yAxis->range().lower, -0.95);
        QCOMPARE(Plot()->yAxis->range().upper, 19.95);

        const QPoint a = Pixel(50.2, 15), b = Pixel(99.6, 5);
        // The zoom lands on the pixels converted back to data, not on 50.2 and 99.6, so the
        // expected limits are taken from the same conversion.
        const double ax = Plot()->xAxis->pixelToCoord(a.x()), bx = Plot()->xAxis->pixelToCoord(b.x());
        Drag(Plot(), a, b);  // to the lower right
        QCOMPARE(Plot()->xAxis->range().lower, ax);
        QCOMPARE(Plot()->xAxis->range().upper, bx);
        QVERIFY(std::abs(Plot()->xAxis->range().lower - 50.2) < 0.6);
        QVERIFY(std::abs(Plot()->yAxis->range().upper - 15) < 0.2);
        QVERIFY(chart_->ScrollBar()->isVisible());
        const TScrollBarState s = chart_->ScrollState();
        QCOMPARE(chart_->ScrollBar()->value(), s.Position);
        // The bar's position is the first whole X in view, the ceiling of the lower limit.
        QCOMPARE(s.Position, int(std::ceil(Plot()->xAxis->range().lower)));
        // The value axis spans about 10: wide format.
        QCOMPARE(QString::fromStdString(chart_->ValueFormat().Pattern), QString("###0.#######"));

        // A second drag towards the upper right also zooms, to a narrow value span.
        const QCPRange before = Plot()->xAxis->range();
        // Raising the end 10 pixels makes this drag go up and to the right. Its value span is
        // small, so the step is no longer left to the axis.
        Drag(Plot(), Pixel(60, 8), Pixel(80, 8.2) + QPoint(0, -10));
        QVERIFY(Plot()->xAxis->range().size() < before.size());
        QVERIFY(!chart_->ValueFormat().AutoStep);

        // Drags of 5 pixels in either direction do nothing.
        const QCPRange x = Plot()->xAxis->range(), y = Plot()->yAxis->range();
        const QPoint c = Plot()->axisRect()->rect().center();
        Drag(Plot(), c, c + QPoint(5, 60));
        Drag(Plot(), c, c + QPoint(-60, -5));
        QCOMPARE(Plot()->xAxis->range(), x);
        QCOMPARE(Plot()->yAxis->range(), y);

        // Upper left undoes.
        Drag(Plot(), c, c + QPoint(-6, -6));
        QCOMPARE(Plot()->xAxis->range().lower, 0.0);
        QCOMPARE(Plot()->xAxis->range().upper, 199.0);
        QVERIFY(!chart_->ScrollBar()->isVisible());
    }

    void dragFromOutsideThePlotAreaDoesNothing() {
        Make(Ramp(200));
        const QRect area = chart_->PlotArea();
        const QCPRange x = Plot()->xAxis->range();
        // A press left of the plot area, or on its top edge, starts no zoom.
        Drag(Plot(), QPoint(area.left() - 3, area.center().y()), area.center() + QPoint(100, 50));
        Drag(Plot(), QPoint(area.center().x(), area.top()), area.center() + QPoint(100, 50));  // on the edge
        QCOMPARE(Plot()->xAxis->range(), x);
    }

    void dragCursorsOnTheChartOrTheWholeApplication() {
        for (bool application : {false, true}) {
            ReadingsChartOptions o;
            o.applicationCursor = application;
            Make(Ramp(200), o);
            const QPoint c = chart_->PlotArea().center();
            // Reads the override cursor in application mode, where no override means the arrow;
            // otherwise it reads the plot's own cursor.
            auto shown = [&]() -> Qt::CursorShape {
                if (application) return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                                       : Qt::ArrowCursor;
                return Plot()->cursor().shape();
            };
            Mouse(Plot(), QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
            Mouse(Plot(), QEvent::MouseMove, c + QPoint(5, 30), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(shown(), Qt::ArrowCursor);  // still too short
            Mouse(Plot(), QEvent::MouseMove, c + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(shown(), Qt::BitmapCursor);  // plus
            const QImage plus = application ? QApplication::overrideCursor()->pixmap().toImage()
                                            : Plot()->cursor().pixmap().toImage();
            Mouse(Plot(), QEvent::MouseMove, c + QPoint(-30, -30), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(shown(), Qt::BitmapCursor);  // minus
            const QImage minus = application ? QApplication::overrideCursor()->pixmap().toImage()
                                             : Plot()->cursor().pixmap().toImage();
            // The plus and minus cursors are told apart by their bitmaps, since both report
            // BitmapCursor.
            QVERIFY(plus != minus);
            Mouse(Plot(), QEvent::MouseButtonRelease, c + QPoint(-30, -30), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(shown(), Qt::ArrowCursor);
            // On release, application mode removes the override entirely rather than setting an
            // arrow.
            if (application) QVERIFY(!QApplication::overrideCursor());
        }
    }

    void scrollBarPagesThroughTheReadings() {
        Make(Ramp(200));
        chart_->ZoomTo(50, 99);
        const TScrollBarState s = chart_->ScrollState();
        QVERIFY(s.Visible);
        QCOMPARE(s.Maximum, 150);
        QCOMPARE(s.Nv, 49);
        QCOMPARE(chart_->ScrollBar()->value(), 50);
        QScrollBar* bar = chart_->ScrollBar();
        // A click near the right end hits the arrow, which moves the view by one reading.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));  // right arrow
        QCOMPARE(Plot()->xAxis->range().lower, 51.0);
        QCOMPARE(Plot()->xAxis->range().upper, 100.0);
        // End jumps to the maximum of 150, which shows the last 50 points, 150..199.
        QTest::keyClick(chart_->ScrollBar(), Qt::Key_End);
        QCOMPARE(Plot()->xAxis->range().lower, 150.0);
        QCOMPARE(Plot()->xAxis->range().upper, 199.0);
        QCOMPARE(chart_->ScrollBar()->value(), 150);
    }

    void rightButtonPansAndTheScrollBarFollows() {
        Make(Ramp(200));
        chart_->ZoomTo(50, 99);
        const QPoint c = chart_->PlotArea().center();
        // The data width of one pixel: the range size over the plot area's width.
        const double perPixel = Plot()->xAxis->range().size() / chart_->PlotArea().width();
        Drag(Plot(), c, c + QPoint(-100, 0), Qt::RightButton);
        // Dragging 100 pixels to the left moves the view 100 pixels' worth of data to the right.
        QVERIFY(std::abs(Plot()->xAxis->range().lower - (50 + 100 * perPixel)) < 1e-6);
        QCOMPARE(chart_->ScrollBar()->value(), int(std::ceil(Plot()->xAxis->range().lower)));
    }

    void wheelZoomsTheBottomAxisAroundTheMouse() {
        Make(Ramp(200));
        const QPoint at = Pixel(150, 10);
        const double centre = Plot()->xAxis->pixelToCoord(at.x());
        // A delta of 120 is one notch forward.
        QWheelEvent e(QPointF(at), QPointF(Plot()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Plot(), &e);
        const QCPRange r = Plot()->xAxis->range();
        QVERIFY(r.size() < 199);
        // The data X under the mouse stays put while the bottom axis narrows around it.
        QVERIFY(std::abs(Plot()->xAxis->pixelToCoord(at.x()) - centre) < 1e-6);
        QVERIFY(chart_->ScrollBar()->isVisible());
    }

    void shiftLeftReadsOutTheNearestStoredReading() {
        std::vector<double> v = Ramp(40);
        v[10] = kGap;
        Make(v);
        {  // the store takes its lock itself
            // Point 40 goes straight into the store, so RecordingReplaced is needed for the chart
            // to see it.
            store_->AddPoint(0x00B0FB, 7.5, 2.5, true, true, true);  // point 40
        }
        chart_->RecordingReplaced();
        QSignalSpy taken(chart_.get(), &ReadingsChart::readoutTaken);
        // Slightly off the point's X still snaps to it.
        const QPoint at = Pixel(39.7, 3);
        Mouse(Plot(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        Mouse(Plot(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QCOMPARE(taken.count(), 1);
        const ChartReadout r = chart_->Readout().value();
        QCOMPARE(r.Index, size_t(40));
        QCOMPARE(r.Color, 0x00B0FB);
        QCOMPARE(r.ValueText, QString("7.500 mm"));
        QVERIFY(r.Inverted);
        // The readout names the sensor reference for point 40, unlike the plain readings checked
        // below, which report 0.
        QCOMPARE(r.ReferenceChoice, 1);
        QCOMPARE(r.ReferenceText, QString("2.5 mm (from the sensor)"));
        QVERIFY(r.PropertyLines.contains("derivative"));
        // The drag that began with Shift held did not zoom.
        QCOMPARE(Plot()->xAxis->range().upper, 40.0);

        // Moving with Shift + left follows; a gap shows nothing new.
        Mouse(Plot(), QEvent::MouseButtonPress, Pixel(5, 3), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(chart_->Readout()->Index, size_t(5));
        // 10.2 rounds onto the gap at 10, so the readout stays at 5 and no signal follows.
        Mouse(Plot(), QEvent::MouseMove, Pixel(10.2, 3), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(chart_->Readout()->Index, size_t(5));
        QCOMPARE(taken.count(), 2);
        Mouse(Plot(), QEvent::MouseMove, Pixel(11, 3), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(chart_->Readout()->Index, size_t(11));
        QCOMPARE(chart_->Readout()->ReferenceChoice, 0);
        Mouse(Plot(), QEvent::MouseButtonRelease, Pixel(11, 3), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    }

    void markerEditsDrawLinesAndSayWhatToKeep() {
        ReadingsChartOptions o;
        o.decimalSeparator = ',';
        Make(Ramp(50), o);
        QSignalSpy stored(chart_.get(), &ReadingsChart::markerTextStored);
        QSignalSpy toggled(chart_.get(), &ReadingsChart::labelsToggled);
        auto* labels = chart_->findChild<QCheckBox*>();
        QVERIFY(labels);
        QTest::mouseClick(labels, Qt::LeftButton, {}, QPoint(5, labels->height() / 2));
        QCOMPARE(toggled.count(), 1);
        QVERIFY(chart_->MarkersShown());
        auto* m1 = chart_->findChild<QLineEdit*>("mark1");
        QVERIFY(m1 && m1->isVisible());
        // With a comma separator the typed point is stored as a comma, and markerTextStored
        // carries the marker number and its text.
        QTest::keyClicks(m1, "12.5");  // the typed point enters the comma
        QCOMPARE(m1->text(), QString("12,5"));
        QCOMPARE(stored.last().at(0).toInt(), 1);
        QCOMPARE(stored.last().at(1).toString(), QString("12,5"));
        QCPGraph* line = nullptr;
        for (int g = 0; g < Plot()->graphCount(); ++g)
            if (Plot()->graph(g)->keyAxis() == Plot()->xAxis2 && !Plot()->graph(g)->data()->isEmpty())
                line = Plot()->graph(g);
        QVERIFY(line);
        // The marker is drawn as a graph on the top axis, at the marker's value.
        QCOMPARE(line->data()->at(0)->value, 12.5);
        QCOMPARE(line->data()->at(1)->key, 1000.0);

        const int before = stored.count();
        m1->clear();
        QTest::keyClicks(m1, "abc");
        // Neither the empty text nor any prefix of "abc" is stored, and the line is emptied.
        QVERIFY(stored.count() == before);  // "" and "a".."abc" are no numbers
        QVERIFY(line->data()->isEmpty());

        // Both markers set: statistics of the band between them as well.
        QTest::keyClicks(chart_->findChild<QLineEdit*>("mark2"), "4");
        m1->clear();
        QTest::keyClicks(m1, "9");
        // Ramp(50) runs 0..19 twice, then 0..9. Each run holds the six values 4..9, so n is 18.
        QVERIFY(chart_->StatisticsText().contains("between markers: n 18 "));  // 4..9, three times

        QTest::mouseClick(labels, Qt::LeftButton, {}, QPoint(5, labels->height() / 2));
        QVERIFY(!chart_->MarkersShown());
        // With markers hidden, every graph of the plot is empty.
        for (int g = 0; g < Plot()->graphCount(); ++g) QVERIFY(Plot()->graph(g)->data()->isEmpty());
    }

    void whileStreamingTheMouseDoesNothingAndTheViewFollows() {
        Make({});
        chart_->SetStreamRunning(true);
        std::vector<double> v;
        {  // the store takes its lock itself
            // Values run 10..16. The first value widens the low limit to 9.9, the span 6.1 gets 10
            // % (0.61), and the view holds the newest 101 points, 49..149.
            for (int i = 0; i < 150; ++i) store_->AddPoint(kPlainReadingColor, 10.0 + (i % 7), 0, false, false, false);
        }
        chart_->PointsAdded();
        QVERIFY(WaitUntil([&] { return Plot()->xAxis->range().lower == 49.0; }, 3000));
        QCOMPARE(Plot()->xAxis->range().upper, 149.0);
        QVERIFY(std::abs(Plot()->yAxis->range().lower - (9.9 - 0.61)) < 1e-9);
        const QCPRange x = Plot()->xAxis->range();
        const QPoint c = chart_->PlotArea().center();
        // While the stream runs, neither the drag nor the shift press changes the view or takes a
        // readout.
        Drag(Plot(), c, c + QPoint(80, 60));
        Mouse(Plot(), QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(Plot()->xAxis->range(), x);
        QVERIFY(!chart_->Readout());
        chart_->SetStreamRunning(false);
        // Once stopped, the bar shows with the 49 points left of the view, and dragging zooms
        // again.
        QVERIFY(chart_->ScrollBar()->isVisible());  // 49 points out of view
        QCOMPARE(chart_->ScrollBar()->value(), 49);
        Drag(Plot(), c, c + QPoint(80, 60));
        QVERIFY(Plot()->xAxis->range().size() < x.size());
    }

    void statisticsFollowTheView() {
        std::vector<double> v = {1, 2, kGap, 4, 5, 6, 7, 8, 9, 10};
        Make(v);
        // Nine readings sum to 52, so the mean is 5.778.
        QVERIFY(chart_->StatisticsText().startsWith("n 9  missing 1  mean 5.778"));
        chart_->ZoomTo(1, 3);
        // The view 1..3 holds 2, a gap and 4: mean 3, σ = sqrt(2) = 1.414.
        QVERIFY(chart_->StatisticsText().startsWith("n 2  missing 1  mean 3.000  \u03c3 1.414"));
    }

    void statisticsLineGrowsForTheSpanBetweenMarkers() {
        Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        auto statisticsLabel = [&]() -> QLabel* {
            for (QLabel* l : chart_->findChildren<QLabel*>())
                if (l->text() == chart_->StatisticsText()) return l;
            return nullptr;
        };
        QLabel* label = statisticsLabel();
        QVERIFY(label);
        const int oneLine = label->height();
        QVERIFY(oneLine >= label->sizeHint().height());
        // Markers at 2 and 8 add a second line for the readings 2..8 on the same label.
        chart_->SetMarkers("2", "8", true);
        QVERIFY(chart_->StatisticsText().contains("\nbetween markers: n 7"));
        QCOMPARE(statisticsLabel(), label);
        // Both lines are shown in full, and the plot gave up the room.
        QVERIFY(WaitUntil(
            [&] {
                return label->height() >= label->sizeHint().height() &&
                       label->mapTo(chart_.get(), QPoint(0, label->height())).y() <= chart_->height();
            },
            3000));
        QVERIFY(label->height() > oneLine);
        // With false, the band line goes away and the label shrinks back to one line.
        chart_->SetMarkers("2", "8", false);
        QVERIFY(WaitUntil([&] { return label->height() == oneLine; }, 3000));
    }

    void savesPngAndSvg() {
        Make(Ramp(300));
        // The temporary folder and both files are removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString png = dir.filePath("chart.png"), svg = dir.filePath("chart.svg");
        QVERIFY(chart_->SaveImage(png, 1200));
        QImage image(png);
        // The PNG comes out at the requested width of 1200 pixels.
        QCOMPARE(image.width(), 1200);
        QVERIFY(chart_->SaveImage(svg));
        QFile f(svg);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.size() > 2000);
    }

    void readingsAreDrawnInTheirColoursWithGapsUnjoined() {
        // 0..39 plain, 40..59 gaps, 60..99 derivative colour, all at 5.
        store_ = std::make_unique<TRecordingStore>(true);
        {  // the store takes its lock itself
            store_->SetCurrentDiap(50);
            for (int i = 0; i < 100; ++i) {
                if (i >= 40 && i < 60) store_->AddPoint(kPlainReadingColor, kGap);
                else if (i < 40) store_->AddPoint(kPlainReadingColor, 5.0, 0, false, false, false);
                else store_->AddPoint(kDerivativeReadingColor, 5.0, 0, true, false, false);
            }
        }
        chart_ = std::make_unique<ReadingsChart>();
        chart_->resize(700, 450);
        chart_->SetStore(store_.get());
        chart_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart_.get()));
        // The value axis is fixed at 0..10, so the line at 5 sits on a known row.
        chart_->ZoomTo(0, 99, std::make_pair(0.0, 10.0));
        Plot()->replot();
        const QImage img = Plot()->toPixmap().toImage();
        // Whether the column at x holds a pixel of that kind within 3 rows of
        // the line (edges are blended with the background and the grid).
        const int row = int(std::lround(Plot()->yAxis->coordToPixel(5)));
        // The colour checks are loose, because line edges are blended.
        auto red = [](QColor c) { return c.red() > 200 && c.green() < 110 && c.blue() < 110; };
        auto lightBlue = [](QColor c) { return c.red() < 110 && c.green() > 120 && c.blue() > 200; };
        auto has = [&](double x, auto kind) {
            const int col = int(std::lround(Plot()->xAxis->coordToPixel(x)));
            for (int y = row - 3; y <= row + 3; ++y)
                if (kind(img.pixelColor(col, y))) return true;
            return false;
        };
        QVERIFY(has(23, red));
        QVERIFY(!has(23, lightBlue));
        QVERIFY(has(77, lightBlue));
        QVERIFY(!has(77, red));
        // No column over the gaps shows either colour, so the readings on both sides are not
        // joined.
        for (double x : {42.0, 47.0, 53.0, 58.0}) QVERIFY(!has(x, red) && !has(x, lightBlue));

        // Zoomed to a span under 6, every reading is a white circle on the line.
        chart_->ZoomTo(20, 24, std::make_pair(0.0, 10.0));
        Plot()->replot();
        const QImage near = Plot()->toPixmap().toImage();
        const QPoint p = Pixel(22, 5);
        // At a span of 4, each reading's marker has a white centre, while the line between 22 and
        // 23 still passes the red check.
        QCOMPARE(near.pixelColor(p), QColor(Qt::white));
        QVERIFY(red(near.pixelColor(int(std::lround(Plot()->xAxis->coordToPixel(22.5))), p.y())));
    }

    void denseViewKeepsASingleSpikeVisible() {
        // 200000 points on a 700-pixel chart put hundreds of readings in each pixel column, yet
        // the one spike must still reach 8.8.
        std::vector<double> v(200000, 1.0);
        v[123457] = 9.0;
        Make(v);
        chart_->ZoomTo(0, 199999, std::make_pair(0.0, 10.0));
        Plot()->replot();
        const QImage img = Plot()->toPixmap().toImage();
        const int x = int(std::floor(Plot()->xAxis->coordToPixel(123457)));
        const QPoint top = Pixel(123457, 8.8);
        auto red = [](QColor c) { return c.red() > 200 && c.green() < 110 && c.blue() < 110; };
        QVERIFY(red(img.pixelColor(x, top.y())));
        // The red found at the spike's column is absent 3 pixels to its right, so it comes from
        // the spike alone.
        QVERIFY(!red(img.pixelColor(x + 3, top.y())));
    }
};

// QTEST_MAIN creates the application and runs each private slot, with cleanup after each one.
QTEST_MAIN(ReadingsChartTest)
#include "ReadingsChartTest.moc"
