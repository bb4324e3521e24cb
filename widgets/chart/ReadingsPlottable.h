#pragma once
// The readings series of a chart: draws the current slot of a recording
// store straight from its point list (no copy), X = the point's index.
// Each point is drawn in the colour of the segment ending at it; gaps are
// neither drawn nor joined. With more points in view than pixel columns it
// draws one min/max run per column, so a one-reading spike stays visible;
// otherwise segments batched per colour, with circles as the marker style says.

#include <qcustomplot.h>

#include <cstdint>

#include "chart/ChartRules.h"

class TRecordingStore;

class ReadingsPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    ReadingsPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // The store whose current slot is drawn; nullptr draws nothing.
    void SetStore(const TRecordingStore* store) { store_ = store; }
    // While a stream runs, circles mark isolated readings only, whatever the span.
    void SetStreamRunning(bool running) { running_ = running; }
    // Value range reported to the axes (the recording's extremes).
    void SetValueRange(double min, double max) { valueMin_ = min; valueMax_ = max; }
    // The marker style drawing uses for the current view.
    TPointMarkerStyle MarkerStyle() const;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    const TRecordingStore* store_ = nullptr;
    bool running_ = false;
    double valueMin_ = 0, valueMax_ = 0;
};

// 0x00BBGGRR as a colour.
QColor ColorOfBgr(int32_t bgr);
