/*
 * Fills a recording store with a repeatable simulated run and shows it in a ReadingsChart under
 * two labels that show the readout the chart reports. The window owns the store, hands the chart a
 * raw pointer to it, and deletes the chart first on destruction.
 */
#include "widgets/chart/ChartDemoWindow.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>
#include <random>

#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "widgets/chart/ReadingsChart.h"
#include "widgets/chart/ReadingsPlottable.h"

void FillDemoRecording(TRecordingStore& store, size_t n) {
    if (!store.CurrentSensor()) store.AddEmptyRecord();
    store.CleanBeforeDataReceive();
    store.SetCurrentDiap(50);
    store.SetCurrentNearBorder(30);
    store.SetCurrentSN(12345);
    // The fixed seed makes every run produce the same readings.
    std::mt19937 rng(20240601);
    std::normal_distribution<double> noise(0, 0.04);
    std::uniform_real_distribution<double> unit(0, 1);
    // The adjusted stretch is the third fifth, the derivative stretch the last.
    const size_t adjustedFrom = n * 2 / 5, adjustedTo = n * 3 / 5;
    const size_t derivativeFrom = n * 4 / 5;
    const double reference = 20;
    size_t longGap = n / 4;  // a run of 4 % of the readings without data
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(std::max<size_t>(n, 1));
        const bool inLongGap = i >= longGap && i < longGap + std::max<size_t>(n / 25, 3);
        // The first reading always has data; elsewhere about 1 % of readings are randomly missing.
        if (i > 0 && (inLongGap || unit(rng) < 0.01)) {
            store.AddPoint(kPlainReadingColor, MissingReading());
            continue;
        }
        double v = 25 + 8 * std::sin(t * 12.0) + 3 * std::sin(t * 71.0) + noise(rng);
        // Spikes fall at i = 500, 1497, 2494 and so on.
        if (i % 997 == 500) v += 6;  // a lone spike that must stay visible when dense
        if (i >= derivativeFrom) {
            v = 4 * std::cos(t * 40.0) + noise(rng);
            store.AddPoint(kDerivativeReadingColor, v, 0, true, false, false);
        } else if (i >= adjustedFrom && i < adjustedTo) {
            // The adjusted stretch stores each value as its offset from the reference 20 and
            // passes the reference along.
            store.AddPoint(0x00B0FB, v - reference, reference, false, false, false);
        } else {
            store.AddPoint(kPlainReadingColor, v, 0, false, false, false);
        }
    }
}

ChartDemoWindow::ChartDemoWindow(size_t pointCount, QWidget* parent)
    : QWidget(parent), store_(std::make_unique<TRecordingStore>(true)) {
    setWindowTitle(QStringLiteral("Readings chart - %1 simulated readings").arg(pointCount));
    FillDemoRecording(*store_, pointCount);
    auto* layout = new QVBoxLayout(this);
    readout_ = new QLabel(QStringLiteral("Shift + left button: read out a reading"), this);
    QFont f = readout_->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    readout_->setFont(f);
    properties_ = new QLabel(this);
    layout->addWidget(readout_);
    layout->addWidget(properties_);
    ReadingsChartOptions options;
    const QString sep = QLocale::system().decimalPoint();
    // The system decimal point is used when it is one ASCII character, otherwise '.'.
    options.decimalSeparator = sep.size() == 1 && sep[0].unicode() < 128 ? char(sep[0].unicode()) : '.';
    chart_ = new ReadingsChart(options, this);
    layout->addWidget(chart_, 1);
    chart_->SetStore(store_.get());
    chart_->SetMarkers(QStringLiteral("33"), QStringLiteral("17"), true);
    connect(chart_, &ReadingsChart::readoutTaken, this, [this](const ChartReadout& r) {
        readout_->setText(r.ValueText);
        QPalette pal = readout_->palette();
        pal.setColor(QPalette::WindowText, ColorOfBgr(r.Color));
        readout_->setPalette(pal);
        QString lines = r.PropertyLines;
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // A newline is added only when there are property lines.
        properties_->setText(QStringLiteral("point %1%2%3").arg(r.Index).arg(lines.isEmpty() ? "" : "\n", lines.trimmed()));
    });
    resize(900, 560);
}

ChartDemoWindow::~ChartDemoWindow() {
    // Members are destroyed before QWidget's destructor deletes children, so without this the
    // chart would outlive store_.
    delete chart_;  // before the store it reads
}
