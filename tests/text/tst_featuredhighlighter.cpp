// The featured editor's highlighter: which characters count as blank runs, and that runs get the faint theme text
// colour (replacing the library's format) only while whitespace display is on.
#include "support/testsupport.h"
#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"
#include "syntax/definition.h"
#include "syntax/repository.h"
#include "viewers/text/texthighlighting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <utility>

using Runs = QList<std::pair<int, int>>;

namespace {

// The format the highlighter left on one character of a block (an empty format when none covers it).
QTextCharFormat formatAt(const QTextBlock& block, int pos)
{
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange& r : ranges) {
        if (pos >= r.start && pos < r.start + r.length)
            return r.format;
    }
    return {};
}

QColor faint(QColor c)
{
    c.setAlpha(76);
    return c;
}

// 262,144 characters on one line, made by repeating a text with its line breaks turned into spaces.
QString oneLongLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString line;
    while (!text.isEmpty() && line.size() < 262144)
        line += text;
    line.truncate(262144);
    return line;
}

// Milliseconds of processor time the process has used: a busy machine that merely preempts the test stretches the
// wall-clock gaps between two turns of the event loop, not these.
qint64 cpuMs()
{
    return qint64(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

} // namespace

class TstFeaturedHighlighter : public QObject {
    Q_OBJECT
private slots:
    void whitespaceRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("empty") << QString() << Runs{};
        QTest::newRow("only blanks and tabs") << QStringLiteral(" \t \t") << Runs{{0, 4}};
        QTest::newRow("letter tab two spaces letter") << QStringLiteral("a\t  b") << Runs{{1, 3}};
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("a\u00a0b\u3000c") << Runs{};
        QTest::newRow("several runs, one at each end")
            << QStringLiteral(" a  b\tc \t") << Runs{{0, 1}, {2, 2}, {5, 1}, {7, 2}};
        QTest::newRow("line break is not a run") << QStringLiteral("a\nb") << Runs{};
    }
    void whitespaceRuns()
    {
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        Runs seen;
        FeaturedSyntaxHighlighter::forEachWhitespaceRun(text, [&](int s, int l) { seen.append({s, l}); });
        QCOMPARE(seen, runs);
    }

    // With the flag off the formats are exactly the library's; with it on only the blank runs change, also inside
    // a string literal, and the rest keeps the library's formats.
    void blankRunsReplaceLibraryFormats_data()
    {
        QTest::addColumn<bool>("withTheme");
        QTest::newRow("GitHub Light") << true;
        QTest::newRow("no theme: palette text colour") << false;
    }
    void blankRunsReplaceLibraryFormats()
    {
        QFETCH(bool, withTheme);
        auto& repo = glim_text::highlighting::repository();
        const KSyntaxHighlighting::Definition cpp = repo.definitionForFileName(QStringLiteral("a.cpp"));
        QVERIFY(cpp.isValid());
        const KSyntaxHighlighting::Theme theme = repo.theme(QStringLiteral("GitHub Light"));
        QVERIFY(theme.isValid());
        const QString text = QStringLiteral("int x = 1;\n\tconst char* s = \"a b\";  \n\n");

        QTextDocument plainDoc(text);
        KSyntaxHighlighting::SyntaxHighlighter plain(&plainDoc);
        QTextDocument doc(text);
        FeaturedSyntaxHighlighter featured(&doc);
        QVERIFY(!featured.showWhitespace());
        for (KSyntaxHighlighting::SyntaxHighlighter* h :
             {&plain, static_cast<KSyntaxHighlighting::SyntaxHighlighter*>(&featured)}) {
            if (withTheme)
                h->setTheme(theme);
            h->setDefinition(cpp);
            h->rehighlight();
        }

        const auto sameAsLibrary = [&](int blockNo, int pos) {
            return formatAt(doc.findBlockByNumber(blockNo), pos) == formatAt(plainDoc.findBlockByNumber(blockNo), pos);
        };
        const QTextBlock second = doc.findBlockByNumber(1);
        for (int i = 0; i < second.length() - 1; ++i)
            QVERIFY2(sameAsLibrary(1, i), qPrintable(QString::number(i)));

        featured.setShowWhitespace(true);
        QVERIFY(featured.showWhitespace());
        featured.rehighlight();
        const QColor expected = withTheme ? faint(QColor::fromRgba(theme.textColor(KSyntaxHighlighting::Theme::Normal)))
                                          : faint(QGuiApplication::palette().color(QPalette::Text));
        const QString line = second.text();
        const int inString = int(line.indexOf(QStringLiteral("a b"))) + 1;
        if (withTheme) // the string has its own colour, which the run replaces
            QVERIFY(formatAt(plainDoc.findBlockByNumber(1), inString).hasProperty(QTextFormat::ForegroundBrush));
        for (int i = 0; i < line.size(); ++i) {
            const bool blank = line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t');
            const QTextCharFormat f = formatAt(second, i);
            if (!blank) {
                QVERIFY2(sameAsLibrary(1, i), qPrintable(QString::number(i)));
                continue;
            }
            QCOMPARE(f.foreground().color(), expected);
            QCOMPARE(f.foreground().style(), Qt::SolidPattern);
            QCOMPARE(f.properties().size(), 1); // only the foreground: the string's own format is gone
        }
        // The empty block gets nothing.
        QVERIFY(doc.findBlockByNumber(2).layout()->formats().isEmpty());
    }

    // Until a definition is set the library leaves the text plain, but blank runs are still coloured.
    void runsWithoutDefinition()
    {
        QTextDocument doc(QStringLiteral("a  b"));
        FeaturedSyntaxHighlighter h(&doc);
        h.setShowWhitespace(true);
        h.rehighlight();
        const QList<QTextLayout::FormatRange> ranges = doc.firstBlock().layout()->formats();
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(ranges.first().start, 1);
        QCOMPARE(ranges.first().length, 2);
        QCOMPARE(ranges.first().format.foreground().color(), faint(QGuiApplication::palette().color(QPalette::Text)));
    }

    // Highlighting a long text leaves the event loop turning: a timer every 20 ms never waits more than 200 ms,
    // while an ordinary text is still highlighted to its last line and a hostile definition gives up.
    void longTextKeepsEventLoopTurning_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("givesUp");
        QString cpp;
        for (int i = 0; cpp.size() < 2000000; ++i)
            cpp += QStringLiteral("static int f%1(int x) { return x * 2 + 0x1f; } // \"note\" %1\n").arg(i);
        cpp += QStringLiteral("int last = 1;");
        QTest::newRow("ordinary C++, 2 MB") << QStringLiteral("C++") << cpp << false;
        QString shortLines;
        while (shortLines.size() < 300000)
            shortLines += QString(79, QLatin1Char('p')) + QLatin1Char('\n');
        QTest::newRow("hand-over by look-ahead, 300 KB of short lines")
            << QStringLiteral("GlimPingPong") << shortLines << true;
        // The longest line the view keeps whole.
        QTest::newRow("hand-over by look-ahead, one line of 256 K characters")
            << QStringLiteral("GlimPingPong") << QString(262144, QLatin1Char('p')) << true;
    }
    void longTextKeepsEventLoopTurning()
    {
        QFETCH(QString, definition);
        QFETCH(QString, text);
        QFETCH(bool, givesUp);
        glim_syntax::Repository hostileRepo;
        hostileRepo.addCustomSearchPath(glimtest::sourceDir() + QStringLiteral("/tests/syntax/hostile"));
        const KSyntaxHighlighting::Definition def =
            givesUp ? hostileRepo.definitionForName(definition)
                    : glim_text::highlighting::repository().definitionForName(definition);
        QVERIFY(def.isValid());
        if (givesUp)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("GlimPingPong.*plain")));

        QTextDocument doc(text);
        FeaturedSyntaxHighlighter h(static_cast<QObject*>(nullptr));
        h.setTheme(glim_text::highlighting::repository().theme(QStringLiteral("GitHub Light")));
        h.setDefinition(def);

        // A stall is measured in processor time between two turns of the loop: a chunk of work too long for one
        // turn burns it, while a busy machine that merely preempts the test only stretches the wall-clock gaps.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 lastCpu = cpuMs();
        qint64 longestGap = 0;
        qint64 longestWall = 0;
        int ticks = 0;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            const qint64 nowCpu = cpuMs();
            longestWall = std::max(longestWall, now - last);
            longestGap = std::max(longestGap, nowCpu - lastCpu);
            last = now;
            lastCpu = nowCpu;
            ++ticks;
        });
        clock.start();
        tick.start();
        h.setDocument(&doc); // highlights at the next turn of the event loop, as the view attaches it
        const QTextBlock lastBlock = doc.lastBlock();
        QTRY_VERIFY_WITH_TIMEOUT(!h.isHighlighting() && ticks >= 5, 60000);
        longestWall = std::max(longestWall, clock.elapsed() - last);
        longestGap = std::max(longestGap, cpuMs() - lastCpu);
        QCOMPARE(h.gaveUp(), givesUp);
        if (!givesUp) {
            QVERIFY(lastBlock.text().startsWith(QStringLiteral("int")));
            QVERIFY(!lastBlock.layout()->formats().isEmpty());
        }
        qInfo() << "longest wait of the event loop" << longestGap << "ms of processor time," << longestWall << "ms";
        QVERIFY2(longestGap <= 200, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
    }

    // An ordinary minified bundle, a generated JSON document and a base64-heavy line, each 256 K characters on one
    // line, are coloured whole, and alike on every run: the bound on the work is a count, so neither the load of
    // the machine nor its speed decides how far the colours reach.
    void ordinaryLongLinesColouredWholeAndAlike_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("text");
        QFile jquery(QStringLiteral("/usr/share/javascript/jquery/jquery.min.js")); // Debian's libjs-jquery
        QVERIFY2(jquery.open(QIODevice::ReadOnly), "libjs-jquery is missing: run scripts/install-deps");
        QTest::newRow("jquery.min.js") << QStringLiteral("JavaScript")
                                       << oneLongLine(QString::fromUtf8(jquery.readAll()));
        QString json = QStringLiteral("[");
        for (int i = 0; json.size() < 262144; ++i)
            json += QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"a\",\"b%2\"],\"value\":%1.25,"
                                   "\"ok\":%3,\"nested\":{\"x\":null,\"y\":[1,2,3]}},")
                        .arg(i)
                        .arg(i % 7)
                        .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
        QTest::newRow("generated JSON") << QStringLiteral("JSON") << oneLongLine(json);
        QByteArray bytes;
        quint32 seed = 1;
        while (bytes.size() < 200000) {
            seed = seed * 1103515245u + 12345u;
            bytes.append(char(seed >> 24));
        }
        QTest::newRow("base64 in a string")
            << QStringLiteral("JavaScript")
            << oneLongLine(QStringLiteral("var data=\"") + QString::fromLatin1(bytes.toBase64()) +
                           QStringLiteral("\";"));
    }
    void ordinaryLongLinesColouredWholeAndAlike()
    {
        QFETCH(QString, definition);
        QFETCH(QString, text);
        QCOMPARE(text.size(), 262144);
        const KSyntaxHighlighting::Definition def = glim_text::highlighting::repository().definitionForName(definition);
        QVERIFY(def.isValid());
        QList<QTextLayout::FormatRange> first;
        for (int run = 0; run < 10; ++run) {
            QTextDocument doc(text);
            FeaturedSyntaxHighlighter h(static_cast<QObject*>(nullptr));
            h.setTheme(glim_text::highlighting::repository().theme(QStringLiteral("GitHub Light")));
            h.setDefinition(def);
            h.setDocument(&doc);
            h.rehighlight();
            QVERIFY(!h.gaveUp());
            const QList<QTextLayout::FormatRange> ranges = doc.firstBlock().layout()->formats();
            QVERIFY(!ranges.isEmpty());
            if (run == 0) {
                first = ranges;
                // Coloured to the end: the last character has the format of the construct it belongs to.
                QVERIFY(formatAt(doc.firstBlock(), int(text.size()) - 1).foreground().style() != Qt::NoBrush);
            }
            QVERIFY2(ranges == first, qPrintable(QStringLiteral("run %1 differs").arg(run)));
        }
    }

    // A user's definition in the data folder's "syntax" folder with a rule that backtracks without end on every
    // line: highlighting ends after a bounded count (the rest plain, one log line) and the event loop keeps turning.
    void backtrackingUserDefinitionKeepsViewResponsive()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("syntax")));
        QVERIFY(QFile::copy(glimtest::sourceDir() + QStringLiteral("/tests/syntax/hostile/syntax/backtracking.xml"),
                            data.filePath(QStringLiteral("syntax/backtracking.xml"))));
        auto holder = glim_text::highlighting::makeRepositoryHolder(data.path() + QLatin1Char('/'));
        const KSyntaxHighlighting::Definition def =
            glim_text::highlighting::repository().definitionForFileName(QStringLiteral("hostile.backtracking"));
        QCOMPARE(def.name(), QStringLiteral("GlimBacktracking"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("GlimBacktracking.*more work than its text allows")));

        const QString line = QStringLiteral("b") + QString(1000, QLatin1Char('a')) + QStringLiteral("cb");
        QTextDocument doc(QStringList(50, line).join(QLatin1Char('\n')));
        FeaturedSyntaxHighlighter h(static_cast<QObject*>(nullptr));
        h.setTheme(glim_text::highlighting::repository().theme(QStringLiteral("GitHub Light")));
        h.setDefinition(def);
        qint64 lastCpu = cpuMs();
        qint64 longestGap = 0;
        int zeroTimers = 0;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&] {
            const qint64 now = cpuMs();
            longestGap = std::max(longestGap, now - lastCpu);
            lastCpu = now;
            ++zeroTimers;
        });
        tick.start();
        h.setDocument(&doc);
        QTRY_VERIFY_WITH_TIMEOUT(!h.isHighlighting() && zeroTimers >= 5, 60000);
        longestGap = std::max(longestGap, cpuMs() - lastCpu);
        QVERIFY(h.gaveUp());
        // The first line keeps the colour of its first "b"; from where the rule gave up, plain.
        QVERIFY(formatAt(doc.firstBlock(), 0).foreground().style() != Qt::NoBrush);
        QCOMPARE(formatAt(doc.firstBlock(), int(line.size()) - 1).foreground().style(), Qt::NoBrush);
        QCOMPARE(formatAt(doc.lastBlock(), 0).foreground().style(), Qt::NoBrush);
        qInfo() << "longest wait of the event loop" << longestGap << "ms of processor time";
        QVERIFY2(longestGap <= 200, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
    }
};

GLIM_TEST_CLASS(TstFeaturedHighlighter)
#include "tst_featuredhighlighter.moc"
