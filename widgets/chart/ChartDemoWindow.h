#pragma once
// A window that shows the readings chart over simulated readings, to try the
// chart before a stream window uses it: a moving target with noise, single
// and long gaps, a stretch shifted by a reference value and a stretch of
// derivative results.

#include <QWidget>

#include <memory>

class QLabel;
class ReadingsChart;
class TRecordingStore;

// Fills the store's current slot (a new record when it has none) with n
// simulated readings, range 50 mm. The store takes its lock itself: the
// caller does not hold it.
void FillDemoRecording(TRecordingStore& store, size_t n);

class ChartDemoWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartDemoWindow(size_t pointCount, QWidget* parent = nullptr);
    ~ChartDemoWindow() override;
    ReadingsChart* Chart() const { return chart_; }

private:
    std::unique_ptr<TRecordingStore> store_;
    ReadingsChart* chart_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* properties_ = nullptr;
};
