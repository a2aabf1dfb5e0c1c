// Highlighting throughput of glim_syntax on a few MB of generated C++, and of Debian's kate-syntax-highlighter (a
// separate Qt 5 program) on the same file; the ratio is printed at the end.

#include "syntax/abstracthighlighter.h"
#include "syntax/repository.h"
#include "syntax/syntaxhighlighter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

const char* const kUnit = R"CPP(// Generated translation unit %1
#include <vector>
#include <string>
#define SQUARE_%1(x) ((x) * (x))
#if 0
disabled code %1
#endif

/**
 * Documented class number %1.
 * @param value the value
 */
namespace demo%1 {
template <typename T>
class Box%1 final : public Base<T> {
public:
    explicit Box%1(T value) noexcept : m_value(std::move(value)) {}
    ~Box%1() override = default;
    T get() const { return m_value; } // trailing comment
    static constexpr int kLimit = 0x7fff'ffff;
    double ratio = 3.14159e-10 + .5 + 1.f + 0b1011 + 0777 + 42ul;

private:
    T m_value;
    /* block
       comment */
};

auto lambda%1 = [&](int a, const char* s) -> bool {
    const char c = '\n', d = 'x';
    const char* text = "tab\there \"quoted\" \\ end %1";
    auto raw = R"delim(raw "string" with ) inside)delim";
    if (a > 0 && s != nullptr) {
        for (int i = 0; i < a; ++i) {
            switch (i % 3) {
            case 0: continue;
            default: break;
            }
        }
        return true;
    }
    return false; // TODO: handle the rest
};
} // namespace demo%1
)CPP";

struct Input {
    QString text;
    QStringList lines;
    qint64 bytes = 0;
    QString path;
    QTemporaryDir dir;
};

Input& input()
{
    static Input in = [] {
        Input i;
        QString all;
        for (int n = 0; all.size() < 4 * 1024 * 1024; ++n)
            all += QString::fromUtf8(kUnit).arg(n);
        i.text = all;
        i.lines = all.split(u'\n');
        const QByteArray utf8 = all.toUtf8();
        i.bytes = utf8.size();
        i.path = i.dir.filePath(QStringLiteral("bench.cpp"));
        QFile f(i.path);
        if (f.open(QIODevice::WriteOnly))
            f.write(utf8);
        return i;
    }();
    return in;
}

class CountingHighlighter : public glim_syntax::AbstractHighlighter {
public:
    qint64 runs = 0;
    qint64 regions = 0;
    glim_syntax::State line(QStringView text, const glim_syntax::State& state) { return highlightLine(text, state); }

protected:
    void applyFormat(int, int, const glim_syntax::Format&) override { ++runs; }
    void applyFolding(int, int, glim_syntax::FoldingRegion) override { ++regions; }
};

void BM_GlimSyntaxCpp(benchmark::State& st)
{
    static glim_syntax::Repository repo;
    Input& in = input();
    CountingHighlighter h;
    h.setDefinition(repo.definitionForName(QStringLiteral("C++")));
    for (auto _ : st) {
        glim_syntax::State state;
        for (const QString& line : std::as_const(in.lines))
            state = h.line(line, state);
        benchmark::DoNotOptimize(state);
    }
    st.SetBytesProcessed(st.iterations() * in.bytes);
    st.counters["runs/pass"] = double(h.runs) / double(st.iterations());
}
BENCHMARK(BM_GlimSyntaxCpp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the repository (the headers of every built-in definition and all themes) and then loading the C++
// definition with everything it includes: what the first featured view pays on the user-interface thread.
void BM_RepositoryAndCppDefinition(benchmark::State& st)
{
    for (auto _ : st) {
        glim_syntax::Repository repo;
        CountingHighlighter h;
        h.setDefinition(repo.definitionForName(QStringLiteral("C++")));
        benchmark::DoNotOptimize(h.line(QStringLiteral("int x = 0;"), glim_syntax::State()));
    }
}
BENCHMARK(BM_RepositoryAndCppDefinition)->Unit(benchmark::kMillisecond);

// The featured view's path: a QTextDocument of 1 MB of C++ with the SyntaxHighlighter attached.
void BM_SyntaxHighlighterDocument(benchmark::State& st)
{
    static glim_syntax::Repository repo;
    const QString text = input().text.left(1024 * 1024);
    for (auto _ : st) {
        QTextDocument doc;
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        auto* h = new glim_syntax::SyntaxHighlighter(&doc);
        h->setTheme(repo.theme(QStringLiteral("Breeze Light")));
        h->setDefinition(repo.definitionForName(QStringLiteral("C++")));
        QTextCursor(&doc).insertText(text);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    st.SetBytesProcessed(st.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_SyntaxHighlighterDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a whole kate-syntax-highlighter run (start-up included) writing ANSI, its fastest output, to
// /dev/null.
void BM_KateSyntaxHighlighterCpp(benchmark::State& st)
{
    Input& in = input();
    if (QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter")).isEmpty()) {
        st.SkipWithError("kate-syntax-highlighter not installed");
        return;
    }
    for (auto _ : st) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("kate-syntax-highlighter"),
                {QStringLiteral("-s"), QStringLiteral("C++"), QStringLiteral("-f"), QStringLiteral("ansi"), in.path});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            st.SkipWithError("kate-syntax-highlighter failed");
            return;
        }
    }
    st.SetBytesProcessed(st.iterations() * in.bytes);
}
BENCHMARK(BM_KateSyntaxHighlighterCpp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the throughput of both so the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rates[r.run_name.function_name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.rates["BM_GlimSyntaxCpp"];
    const double kate = reporter.rates["BM_KateSyntaxHighlighterCpp"];
    if (ours > 0)
        std::printf("glim_syntax C++ throughput: %.1f MB/s (target 5 MB/s)\n", ours / 1e6);
    if (ours > 0 && kate > 0)
        std::printf("kate-syntax-highlighter: %.1f MB/s; ratio glim_syntax / kate-syntax-highlighter = %.2f\n",
                    kate / 1e6, ours / kate);
    benchmark::Shutdown();
    return 0;
}
