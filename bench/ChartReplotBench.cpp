// Replot time of the readings chart against QCustomPlot's own QCPGraph on
// the same values, offscreen, same size: 1 and 10 million points with gaps
// and per-point colours (a third of them adjusted, so colours alternate),
// the whole recording in view and zoomed to 1 % of it. Counters give the
// bytes per point of the store and of what each plot keeps beside it.

#include <QApplication>

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "widgets/chart/ChartDemoWindow.h"
#include "widgets/chart/ReadingsPlottable.h"

namespace {

constexpr int kWidth = 800, kHeight = 450;

struct Fixture {
    TRecordingStore store{true};
    QCustomPlot chart, plain;
    ReadingsPlottable* readings = nullptr;
    QCPGraph* graph = nullptr;
};

Fixture& FixtureFor(size_t n) {
    static std::map<size_t, std::unique_ptr<Fixture>> cache;
    auto& f = cache[n];
    if (f) return *f;
    f = std::make_unique<Fixture>();
    FillDemoRecording(f->store, n);
    f->readings = new ReadingsPlottable(f->chart.xAxis, f->chart.yAxis);
    f->readings->SetStore(&f->store);
    f->graph = f->plain.addGraph();
    f->graph->setPen(QPen(Qt::red, 1));
    {
        QSharedPointer<QCPGraphDataContainer> data(new QCPGraphDataContainer);
        QVector<QCPGraphData> v;
        v.reserve(int(n));
        const auto& pts = f->store.CurrentSensor()->Points;
        for (size_t i = 0; i < n; ++i) v.append(QCPGraphData(double(i), pts[i].Value));
        data->set(v, true);
        f->graph->setData(data);
    }
    for (QCustomPlot* p : {&f->chart, &f->plain}) {
        p->resize(kWidth, kHeight);
        p->yAxis->setRange(-10, 40);
        p->show();
    }
    return *f;
}

void Replot(benchmark::State& state, bool ours, double viewFraction) {
    const size_t n = size_t(state.range(0));
    Fixture& f = FixtureFor(n);
    QCustomPlot& p = ours ? f.chart : f.plain;
    const double span = double(n - 1) * viewFraction;
    const double start = double(n - 1) * 0.5 - span / 2;
    p.xAxis->setRange(start, start + span);
    p.replot(QCustomPlot::rpImmediateRefresh);
    for (auto _ : state) p.replot(QCustomPlot::rpImmediateRefresh);
    const double storeBytes = double(f.store.CurrentSensor()->Points.capacity() * sizeof(TRecordingPoint)) / double(n);
    state.counters["store_B_per_point"] = storeBytes;
    // The readings series keeps nothing per point; QCPGraph keeps its own copy.
    state.counters["plot_B_per_point"] = ours ? 0.0 : double(sizeof(QCPGraphData));
}

void BM_ReadingsChart_All(benchmark::State& s) { Replot(s, true, 1.0); }
void BM_PlainGraph_All(benchmark::State& s) { Replot(s, false, 1.0); }
void BM_ReadingsChart_Zoomed1pc(benchmark::State& s) { Replot(s, true, 0.01); }
void BM_PlainGraph_Zoomed1pc(benchmark::State& s) { Replot(s, false, 0.01); }

BENCHMARK(BM_ReadingsChart_All)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGraph_All)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadingsChart_Zoomed1pc)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGraph_Zoomed1pc)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
