// The PDF engine's speed targets: a 1,000-page document opened with all page sizes (<= 500 ms), one page rendered at
// 1080p (<= 300 ms, with pdftoppm rendering the same page in the same run as the reference) and a stop request
// honoured during a long render (<= 100 ms), also when the page's content is 1.5 GB of blank space.

#include "viewers/pdf/pdfium/qpdfium.h"

#include "pdf/pdffixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString fixture(const QString& name, const pdffix::Document& doc)
{
    const QString path = workDir().path() + QLatin1Char('/') + name;
    if (!QFile::exists(path))
        pdffix::writeFile(path, pdffix::build(doc));
    return path;
}

// The page the render benchmarks draw: a real document's first page when Debian ships one, else a text page.
QString renderDocument()
{
    const QString real = QStringLiteral("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf");
    if (QFile::exists(real))
        return real;
    return fixture(QStringLiteral("pages40.pdf"), pdffix::numberedPages(40));
}

QSize size1080(QPdfium& pdf)
{
    const QSize pts = pdf.pageSize(0);
    return QSize(pts.width() * 1080 / pts.height(), 1080);
}

void BM_Open1000Pages(benchmark::State& state)
{
    const QString path = fixture(QStringLiteral("pages1000.pdf"), pdffix::numberedPages(1000));
    for (auto _ : state) {
        QPdfium pdf(QLatin1String("[bench]"));
        pdf.prepare();
        if (pdf.loadFile(path, QString()) != QPdfium::Success) {
            state.SkipWithError("load failed");
            return;
        }
        const QList<QSize> sizes = pdf.pageSizeAll();
        benchmark::DoNotOptimize(sizes.size());
    }
}
BENCHMARK(BM_Open1000Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderPage1080p(benchmark::State& state)
{
    QPdfium pdf(QLatin1String("[bench]"));
    pdf.prepare();
    if (pdf.loadFile(renderDocument(), QString()) != QPdfium::Success) {
        state.SkipWithError("load failed");
        return;
    }
    const QSize size = size1080(pdf);
    for (auto _ : state) {
        const QImage image = pdf.page(0, size, true, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}
BENCHMARK(BM_RenderPage1080p)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reference: pdftoppm renders the same page at the same height into a PPM file (its whole run, as a user
// would see it: start, open and render).
void BM_Pdftoppm1080p(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        state.SkipWithError("pdftoppm not installed");
        return;
    }
    const QString out = workDir().path() + QStringLiteral("/ref");
    for (auto _ : state) {
        QProcess p;
        p.start(tool, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                       QStringLiteral("-scale-to-y"), QStringLiteral("1080"), QStringLiteral("-scale-to-x"),
                       QStringLiteral("-1"), QStringLiteral("-aa"), QStringLiteral("yes"), renderDocument(), out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
    }
}
BENCHMARK(BM_Pdftoppm1080p)->Unit(benchmark::kMillisecond)->Iterations(10);

// Ours under the same conditions as the reference: open the document and render the page.
void BM_OpenAndRender1080p(benchmark::State& state)
{
    for (auto _ : state) {
        QPdfium pdf(QLatin1String("[bench]"));
        pdf.prepare();
        if (pdf.loadFile(renderDocument(), QString()) != QPdfium::Success) {
            state.SkipWithError("load failed");
            return;
        }
        const QImage image = pdf.page(0, size1080(pdf), true, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OpenAndRender1080p)->Unit(benchmark::kMillisecond)->Iterations(10);

std::atomic<bool> gRenderStarted{false};

void watchRenderStart(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (msg.contains(QLatin1String("page render start")))
        gRenderStarted = true;
}

// From the stop request to the render's return, on a page that takes seconds to draw: arg 0 draws many curves, arg 1
// is 1.5 GB of blank content (the library's own stop check, between operators, never runs there).
void BM_StopLatency(benchmark::State& state)
{
    pdffix::Document doc;
    pdffix::Page page;
    if (state.range(0) == 0) {
        page.content = pdffix::heavyContent(400000);
    } else {
        page.content = pdffix::blankContent(4 * 1024 * 1024);
        page.contentRepeat = 375;
    }
    page.compress = true;
    doc.pages = {page};
    const QString path = fixture(state.range(0) == 0 ? QStringLiteral("heavy.pdf") : QStringLiteral("blank.pdf"), doc);
    QLoggingCategory::setFilterRules(QStringLiteral("glim.pdf.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(&watchRenderStart);
    QPdfium pdf(QLatin1String("[bench]"));
    pdf.prepare();
    if (pdf.loadFile(path, QString()) != QPdfium::Success) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        gRenderStarted = false;
        QImage result;
        QThread* thread = QThread::create([&] { result = pdf.page(0, QSize(1920, 1080), true, 0); });
        thread->start();
        while (!gRenderStarted)
            QThread::yieldCurrentThread();
        // Well inside the drawing.
        QThread::msleep(50);
        QElapsedTimer timer;
        timer.start();
        thread->requestInterruption();
        thread->wait();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete thread;
        // A render that ran to its end instead of stopping gives a picture.
        state.counters["stopped"] = result.isNull() ? 1 : 0;
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}
BENCHMARK(BM_StopLatency)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("glim.pdf.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
