#include "widgets/chart/ReadingsPlottable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"

QColor ColorOfBgr(int32_t bgr) {
    const auto u = static_cast<uint32_t>(bgr);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

ReadingsPlottable::ReadingsPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setAntialiased(true);
}

TPointMarkerStyle ReadingsPlottable::MarkerStyle() const {
    if (running_ || !mKeyAxis) return RunningMarkerStyle();
    return StoppedMarkerStyle(mKeyAxis->range().size());
}

double ReadingsPlottable::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange ReadingsPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    size_t n = 0;
    if (store_) {
        std::lock_guard<std::mutex> lock(RecordingStoreLock());
        if (const TSensorRecording* s = store_->CurrentSensor()) n = s->Points.size();
    }
    foundRange = n > 0;
    return QCPRange(0, n > 0 ? double(n - 1) : 0);
}

QCPRange ReadingsPlottable::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = valueMax_ > valueMin_;
    return QCPRange(valueMin_, valueMax_);
}

void ReadingsPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(QPen(ColorOfBgr(kPlainReadingColor), 2));
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

namespace {

// Lines to draw, gathered per colour so each colour is one drawLines call.
class LineBatches {
public:
    QVector<QLineF>& For(int32_t color) {
        if (color == lastColor_ && last_) return *last_;
        lastColor_ = color;
        last_ = &batches_[color];
        return *last_;
    }
    void Draw(QPainter* painter, double width) {
        for (auto& [color, lines] : batches_) {
            if (lines.isEmpty()) continue;
            QPen pen(ColorOfBgr(color), width);
            pen.setCapStyle(Qt::FlatCap);
            painter->setPen(pen);
            painter->drawLines(lines);
        }
    }

private:
    std::unordered_map<int32_t, QVector<QLineF>> batches_;
    int32_t lastColor_ = 0;
    QVector<QLineF>* last_ = nullptr;
};

}  // namespace

void ReadingsPlottable::draw(QCPPainter* painter) {
    if (!store_ || !mKeyAxis || !mValueAxis) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    const QCPRange keys = keyAxis->range();
    const QRect area = keyAxis->axisRect()->rect();
    if (area.width() <= 0 || keys.size() <= 0) return;

    // Pixel positions are linear in index and value: x = x0 + i * dx, y = y0 + v * dy.
    const double x0 = keyAxis->coordToPixel(0);
    const double dx = keyAxis->coordToPixel(1) - x0;
    const double y0 = valueAxis->coordToPixel(0);
    const double dy = valueAxis->coordToPixel(1) - y0;

    std::lock_guard<std::mutex> lock(RecordingStoreLock());
    const TSensorRecording* slot = store_->CurrentSensor();
    if (!slot || slot->Points.empty()) return;
    const std::vector<TRecordingPoint>& pts = slot->Points;
    const size_t n = pts.size();
    // One point either side, so lines leave the plot area instead of ending short.
    const double lo = std::floor(keys.lower) - 1, hi = std::ceil(keys.upper) + 1;
    if (hi < 0 || lo > double(n - 1)) return;
    const size_t first = lo < 0 ? 0 : size_t(lo);
    const size_t last = std::min(n - 1, size_t(hi));
    TShownColorWalker colors(pts, SeriesColorFor(pts));
    const TPointMarkerStyle style = MarkerStyle();
    auto isGap = [&](size_t i) { return std::isnan(pts[i].Value); };

    LineBatches lines;
    const size_t visible = last - first + 1;
    if (visible > size_t(area.width())) {
        // Dense: one vertical run from min to max per pixel column, joined to
        // the next column unless a gap lies between.
        painter->setAntialiasing(false);
        bool prevAny = false, gapSincePrev = false;
        double prevX = 0, prevLast = 0;
        // Points of column c: from ceil((c - x0) / dx) up to the next column's first.
        const double perPixel = 1 / dx;
        // The colour walk runs inline here: colour of the point before, and
        // whether that point breaks a run.
        int32_t shown = colors.ColorAt(first);
        bool breaks = colors.PreviousBreaksRun();
        size_t i = first;
        long column = long(std::floor(x0 + double(first) * dx));
        while (i <= last) {
            const double nextStart = std::ceil((double(column + 1) - x0) * perPixel);
            size_t end = nextStart <= double(i) ? i + 1 : size_t(nextStart);
            if (end > last + 1) end = last + 1;
            double cMin = 0, cMax = 0, cFirst = 0, cLast = 0;
            int32_t cColor = 0;
            bool cAny = false, gapAfterLast = false;
            for (; i < end; ++i) {
                const double v = pts[i].Value;
                if (i != first) shown = TShownColorWalker::NextColor(pts[i], shown, breaks);
                if (v != v) {  // a gap
                    if (cAny) gapAfterLast = true;
                    else gapSincePrev = true;
                    continue;
                }
                if (!cAny) {
                    cMin = cMax = cFirst = v;
                    cAny = true;
                } else {
                    cMin = std::min(cMin, v);
                    cMax = std::max(cMax, v);
                }
                // A gap inside one column is drawn over by the column's run.
                gapAfterLast = false;
                cLast = v;
                cColor = shown;
            }
            if (cAny) {
                const double x = double(column) + 0.5;
                const double yTop = y0 + cMax * dy, yBottom = y0 + cMin * dy;  // pixel y grows downwards
                QVector<QLineF>& batch = lines.For(cColor);
                if (prevAny && !gapSincePrev) batch.append(QLineF(prevX, y0 + prevLast * dy, x, y0 + cFirst * dy));
                batch.append(QLineF(x, yTop, x, std::max(yBottom, yTop + 1)));
                prevAny = true;
                prevX = x;
                prevLast = cLast;
                gapSincePrev = gapAfterLast;
            }
            ++column;
        }
        lines.Draw(painter, 1);
        return;
    }

    // Sparse: one segment per pair of neighbouring readings, in the colour of
    // the point it ends at; circles where the style puts them.
    applyDefaultAntialiasingHint(painter);
    QVector<QPointF> circles;
    QVector<int32_t> circleColors;
    bool prevValid = false;
    double px = 0, py = 0;
    for (size_t i = first; i <= last; ++i) {
        const int32_t color = colors.ColorAt(i);
        if (isGap(i)) {
            prevValid = false;
            continue;
        }
        const double x = x0 + double(i) * dx, y = y0 + pts[i].Value * dy;
        if (prevValid) lines.For(color).append(QLineF(px, py, x, y));
        if (style.EveryPoint || IsIsolatedReading(i, n, isGap)) {
            circles.append(QPointF(x, y));
            circleColors.append(color);
        }
        prevValid = true;
        px = x;
        py = y;
    }
    lines.Draw(painter, style.LineWidth);
    const double r = style.Size;
    for (int k = 0; k < circles.size(); ++k) {
        const QColor c = ColorOfBgr(circleColors[k]);
        if (style.WhiteFill) {
            painter->setPen(QPen(c, 1));
            painter->setBrush(Qt::white);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c);
        }
        painter->drawEllipse(circles[k], r, r);
    }
}
