// Whether the syntax engine's own colour-name table pays: a small file coloured by a whole process that only
// highlights (the whole-process highlighting benchmark's side), with the table (glimhighlight) and with
// QColor::fromString, which loads Qt Gui (glimhighlight-qcolor). Glim and GlimViewer load Qt Gui anyway. Pairs in alternating order after a warm-up pair. Counters, medians with
// quartiles:
//   table_ms, qcolor_ms       spawn to exit
//   ratio                     qcolor's time over the table's in each pair (above 1: the table is faster)
//   saved_ms                  qcolor's time less the table's in each pair
//   load                      the load average, the median of its readings after each pair

#include "benchstats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include "benchenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

double (&loadAverage)() = glim_bench::oneMinuteLoad;

double processMs(const QString& program, const QStringList& args)
{
    return glim_bench::processMs(program, args, 60000);
}



void BM_ColourNamesWholeProcess(benchmark::State& st)
{
    const QString table = QStringLiteral(GLIM_BENCH_BIN_DIR "/glimhighlight");
    const QString qcolor = QStringLiteral(GLIM_BENCH_BIN_DIR "/glimhighlight-qcolor");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.cpp"));
    {
        QFile f(path);
        QByteArray text;
        for (int i = 0; i < 40; ++i)
            text += "int f" + QByteArray::number(i) + "(int x) { return x * " + QByteArray::number(i) + "; } // c\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            st.SkipWithError("the input could not be written");
            return;
        }
    }
    // Themes and definitions name their colours: the default theme's and C++'s are read in every run.
    const QStringList args{QStringLiteral("-s"), QStringLiteral("C++"), QStringLiteral("-f"), QStringLiteral("ansi"),
                           path};
    if (processMs(table, args) < 0 || processMs(qcolor, args) < 0) {
        st.SkipWithError("a highlighting program failed");
        return;
    }
    std::vector<double> tableMs, qcolorMs, ratio, saved, load;
    int pair = 0;
    for (auto _ : st) {
        double t = 0;
        double q = 0;
        if (pair++ % 2 == 0) {
            t = processMs(table, args);
            q = processMs(qcolor, args);
        } else {
            q = processMs(qcolor, args);
            t = processMs(table, args);
        }
        if (t < 0 || q < 0) {
            st.SkipWithError("a highlighting process failed");
            return;
        }
        st.SetIterationTime(t / 1000.0);
        tableMs.push_back(t);
        qcolorMs.push_back(q);
        ratio.push_back(q / t);
        saved.push_back(q - t);
        load.push_back(loadAverage());
    }
    using glim_bench::quantile;
    const auto figure = [&st](const std::string& name, const std::vector<double>& v) {
        st.counters[name] = quantile(v, 0.5);
        st.counters[name + "_q1"] = quantile(v, 0.25);
        st.counters[name + "_q3"] = quantile(v, 0.75);
    };
    figure("table_ms", tableMs);
    figure("qcolor_ms", qcolorMs);
    figure("ratio", ratio);
    st.counters["saved_ms"] = quantile(saved, 0.5);
    st.counters["load"] = glim_bench::quantile(load, 0.5);
}
BENCHMARK(BM_ColourNamesWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
