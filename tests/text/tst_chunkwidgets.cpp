// The chunked view's widgets offscreen: layout passes and the highlighting catch-up, hit and selection ranges,
// copy limits, the double-click word rule, coarse scrolling above a billion pixels, search through the panel,
// remembered positions, the preferred size and the minimap's clicks.
#include "framework/viewevent.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "support/workerwatch.h"
#include "text/textuifixture.h"
#include "viewers/text/ChunkView/chunkminimapwidget.h"
#include "viewers/text/ChunkView/chunkviewport.h"
#include "viewers/text/ChunkView/textviewer4chunk.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/clusterslices.h"
#include "viewers/text/textviewer.h"

#include "support/workerthreads.h"
#include "uikit/widgets/findbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A chunked view on a file, shown and parsed.
struct ShownView {
    std::unique_ptr<ViewerContext> ctx;
    std::unique_ptr<TextViewer4Chunk> view;
    TextViewPanel4Chunk* panel = nullptr;
    ChunkViewport* viewport = nullptr;

    bool open(const QString& path, bool mainWnd = true, QSize size = QSize(800, 600))
    {
        ctx = textui::context(path, mainWnd);
        view = std::make_unique<TextViewer4Chunk>(ctx.get());
        QSignalSpy cmd(view.get(), &TextViewerBase::sigCmd);
        view->load(nullptr);
        view->resize(size);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return false;
        // The load report may already have come while the window was exposed.
        if (cmd.isEmpty() && !cmd.wait(30000))
            return false;
        panel = view->panel();
        viewport = panel->chunkViewport();
        QCoreApplication::processEvents();
        return cmd.last().at(1).toInt() == 1;
    }
};

QByteArray numberedLines(int count, const char* prefix = "line")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(prefix) + ' ' + QByteArray::number(i) + '\n';
    return out;
}

QList<QTextLayout::FormatRange> rangesOf(const ChunkViewport* vp, int index)
{
    return vp->layoutAt(index)->formats();
}

} // namespace

class TstChunkWidgets : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { textui::settings(); }

    void layoutPassOffsets()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("offsets.txt"), numberedLines(1000))));
        const int h = v.viewport->lineHeight();
        v.viewport->renewTextLayouts(qint64(40) * h);
        QCOMPARE(v.viewport->firstVisibleLine(), qint64(40));
        QCOMPARE(v.viewport->firstLineTop(), 0);
        v.viewport->renewTextLayouts(qint64(40) * h + 5);
        QCOMPARE(v.viewport->firstVisibleLine(), qint64(40));
        QCOMPARE(v.viewport->firstLineTop(), -5);
        QCOMPARE(v.viewport->layoutAt(0)->text(), QStringLiteral("line 40"));
        QCOMPARE(v.view->panel()->sidebar()->firstLine(), qint64(40));
        QCOMPARE(v.view->panel()->sidebar()->endLine(), 40 + v.viewport->visibleLineCount());
    }

    void passStopsAtTheLastLine()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("three.txt"), "a\nb\nc")));
        QSignalSpy width(v.viewport, &ChunkViewport::sigUpdatedContentWidth);
        QSignalSpy renewed(v.viewport, &ChunkViewport::sigTextLayoutRenewed);
        v.viewport->renewTextLayouts(0);
        QCOMPARE(v.viewport->visibleLineCount(), 3);
        QCOMPARE(width.size(), 1);
        QCOMPARE(renewed.size(), 1);
        QVERIFY(v.panel->verticalScrollBar()->isHidden());

        // Without a line index a pass changes nothing and says nothing.
        TextViewPanel4Chunk fresh;
        fresh.setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0);
        QSignalSpy none(fresh.chunkViewport(), &ChunkViewport::sigTextLayoutRenewed);
        fresh.chunkViewport()->renewTextLayouts(100);
        QCOMPARE(none.size(), 0);
        QCOMPARE(fresh.chunkViewport()->visibleLineCount(), 0);
    }

    // A letter with thousands of marks is one cluster: each layout, first made or made again for a selection or a
    // hit, shapes it in slices of the bound at most, with the line's text unchanged and the hit drawn over them.
    void longClustersAreShapedInSlices()
    {
        const QString line = QStringLiteral("word a") + QString(3000, QChar(0x0301)) + QStringLiteral(" word");
        QByteArray bytes;
        for (int i = 0; i < 6; ++i)
            bytes += line.toUtf8() + '\n';
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("marks.txt"), bytes)));
        QCOMPARE(v.viewport->visibleLineCount(), 7); // and the empty last line
        // The longest slice of a cluster any of the lines hands over, and whether their texts are the file's.
        const auto longest = [&] {
            qsizetype most = 0;
            for (qsizetype i = 0; i < 6; ++i) {
                const QTextLayout* layout = v.viewport->layoutAt(i);
                if (layout->text() != line)
                    return qsizetype(-1);
                most = std::max(most, textui::longestShapedCluster(*layout));
            }
            return most;
        };
        const qsizetype bound = glim_text::kLongestShapedCluster;
        QCOMPARE_GE(longest(), qsizetype(1));
        QCOMPARE_LE(longest(), bound);
        v.viewport->setSelection({1, 2}, {2, 100});
        QCOMPARE_GE(longest(), qsizetype(1));
        QCOMPARE_LE(longest(), bound);
        v.viewport->setMatches({{3, 0, 4}}, 0, true);
        QCOMPARE_GE(longest(), qsizetype(1));
        QCOMPARE_LE(longest(), bound);
        QCOMPARE(rangesOf(v.viewport, 3).last().format.background().color(), QColor(255, 140, 0, 200));
    }

    void whitespaceAndHitRanges()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("ws.txt"), "    \tx ab ab\nnext\n")));
        v.panel->setShowWhitespace(true);
        const auto formats = v.viewport->lineFormatsAt(0);
        QVERIFY(std::any_of(formats.begin(), formats.end(),
                            [](const QTextLayout::FormatRange& r) { return r.start == 0 && r.length == 5; }));
        v.viewport->setMatches({{0, 7, 2}, {0, 10, 2}}, 1, true);
        const auto ranges = rangesOf(v.viewport, 0);
        QCOMPARE(ranges.size(), formats.size() + 2);
        const QColor other = ranges[ranges.size() - 2].format.background().color();
        const QColor active = ranges.last().format.background().color();
        QCOMPARE(other, QColor(255, 255, 0, 100));
        QCOMPARE(active, QColor(255, 140, 0, 200));
        QSignalSpy renewed(v.viewport, &ChunkViewport::sigTextLayoutRenewed);
        v.viewport->setActiveMatch(1, true); // unchanged: nothing
        v.viewport->clearMatches();
        v.viewport->clearMatches(); // already empty: nothing
        QCOMPARE(renewed.size(), 1);
    }

    void highlightingCatchUp()
    {
        // A block comment opened on line 60 and never closed: a pass whose catch-up starts below it shows line 100
        // as code; one that continues from a cached state above it shows line 100 as comment.
        QByteArray src;
        for (int i = 0; i < 300; ++i)
            src += i == 60 ? QByteArray("/* open") + '\n' : QByteArray("int x") + QByteArray::number(i) + " = 1;\n";
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("catchup.cpp"), src)));
        QVERIFY(v.panel->syntaxDefinition().isValid());
        const int h = v.viewport->lineHeight();
        v.viewport->renewTextLayouts(qint64(100) * h); // fresh from line 68
        QCOMPARE(v.viewport->stateCacheLine(), qint64(100));
        const auto fresh = rangesOf(v.viewport, 0);
        v.viewport->renewTextLayouts(qint64(90) * h);  // one line back: fresh from 58, sees the comment open
        v.viewport->renewTextLayouts(qint64(100) * h); // 10 forward: continues from the cache
        const auto cached = rangesOf(v.viewport, 0);
        QVERIFY(!fresh.isEmpty() && !cached.isEmpty());
        // In the comment the whole line is one run; as code it has several.
        QCOMPARE(cached.size(), 1);
        QVERIFY(fresh.size() > 1);
        // A theme change empties the cache.
        v.panel->setTheme(1);
        v.viewport->renewTextLayouts(qint64(101) * h);
        QVERIFY(rangesOf(v.viewport, 0).size() > 1);
    }

    void longLineIsNotHighlightedAndGetsABadge()
    {
        QByteArray src = "int a = 1;\n" + QByteArray(3000, 'b') + "\nint c = 2;\n" + QByteArray(30000, 'd') + "\n";
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("long.cpp"), src)));
        QVERIFY(v.viewport->lineFormatsAt(1).isEmpty());
        QVERIFY(!v.viewport->lineFormatsAt(2).isEmpty());
        QCOMPARE(v.viewport->truncatedLines().size(), 1);
        QCOMPARE(v.viewport->truncatedLines().value(3), qint64(20001)); // 20000 d and the LF
        QCOMPARE(v.viewport->truncationMarks().size(), 1);
        QVERIFY(v.viewport->contentWidth() > v.viewport->layoutAt(3)->boundingRect().width());
    }

    void selectionAndCopy()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("sel.txt"), numberedLines(10))));
        v.viewport->setSelection({3, 5}, {5, 0});
        QCOMPARE(v.viewport->selectedText(1000), QStringLiteral("3\nline 4\n"));
        v.viewport->setSelection({5, 0}, {3, 5});
        QCOMPARE(v.viewport->selectedText(1000), QStringLiteral("3\nline 4\n"));
        QCOMPARE(v.viewport->selectedText(1), QStringLiteral("3")); // the limit falls on the line boundary
        v.view->onCopyTriggered();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3\nline 4\n"));
        // Only the changed layouts carry the selection range.
        const QColor hl = v.viewport->palette().color(QPalette::Highlight);
        auto selected = [&](int i) {
            const auto r = rangesOf(v.viewport, i);
            return std::any_of(r.begin(), r.end(), [&](const auto& f) { return f.format.background().color() == hl; });
        };
        QVERIFY(!selected(2));
        QVERIFY(selected(3));
        QVERIFY(selected(4));
        QVERIFY(!selected(5));
        v.viewport->clearSelection();
        QVERIFY(!selected(3));
        QVERIFY(!v.viewport->hasSelection());
    }

    void surrogatePairAtTheLimit()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("pair.txt"), QString::fromUtf8("ab\U0001F600c\n").toUtf8())));
        v.viewport->setSelection({0, 0}, {0, 5});
        QCOMPARE(v.viewport->selectedText(4), QStringLiteral("ab")); // the pair needs 4 more bytes
        QCOMPARE(v.viewport->selectedText(6), QString::fromUtf8("ab\U0001F600"));
    }

    void shiftClickAndDoubleClick()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("words.txt"), "foo_bar1 baz\nx  y\n" + numberedLines(5))));
        const QTextLine first = v.viewport->layoutAt(0)->lineAt(0);
        const int h = v.viewport->lineHeight();
        auto at = [&](int line, int column) {
            const QTextLine tl = v.viewport->layoutAt(line)->lineAt(0);
            return QPoint(int(tl.cursorToX(column) + (tl.cursorToX(column + 1) - tl.cursorToX(column)) / 3 + 0.5),
                          line * h + h / 2);
        };
        QTest::mouseDClick(v.viewport, Qt::LeftButton, Qt::NoModifier, at(0, 5)); // on "a"
        QCOMPARE(v.viewport->anchor(), (ChunkTextPos{0, 0}));
        QCOMPARE(v.viewport->cursor(), (ChunkTextPos{0, 8}));
        QTest::mouseDClick(v.viewport, Qt::LeftButton, Qt::NoModifier, at(0, 8)); // on the space after the word
        QCOMPARE(v.viewport->anchor(), (ChunkTextPos{0, 0}));
        QCOMPARE(v.viewport->cursor(), (ChunkTextPos{0, 8}));
        QTest::mouseDClick(v.viewport, Qt::LeftButton, Qt::NoModifier, at(1, 2)); // the second of two spaces
        QVERIFY(!v.viewport->hasSelection());
        const int pastEnd = int(first.naturalTextWidth()) + 3 * v.viewport->fontMetrics().averageCharWidth();
        v.viewport->setSelection({0, 0}, {0, 3});
        QTest::mouseDClick(v.viewport, Qt::LeftButton, Qt::NoModifier, QPoint(pastEnd, h / 2));
        QVERIFY(!v.viewport->hasSelection());

        // No double-click from the clicks above: this one lands two lines away, and the test clock spaces each
        // press from the last release by more than the double-click interval.
        QVERIFY(QTest::mouseDoubleClickInterval > QApplication::doubleClickInterval());
        QTest::mouseClick(v.viewport, Qt::LeftButton, Qt::NoModifier, QPoint(0, 2 * h + h / 2));
        QCOMPARE(v.viewport->anchor(), (ChunkTextPos{2, 0}));
        QTest::mouseClick(v.viewport, Qt::LeftButton, Qt::ShiftModifier, at(4, 3));
        QCOMPARE(v.viewport->anchor(), (ChunkTextPos{2, 0}));
        QCOMPARE(v.viewport->cursor(), (ChunkTextPos{4, 3}));
        // Points above the first or below the last laid-out line map to those lines.
        QCOMPARE(v.viewport->positionAt(QPointF(1, -50)).line, qint64(0));
        QCOMPARE(v.viewport->positionAt(QPointF(1, 5000)).line, v.viewport->visibleLineCount() - 1);
    }

    void coarseScrollingAboveABillionPixels()
    {
        // 80 million empty lines: far more than a billion pixels of content.
        const QString path = glimtest::privateRoot() + QStringLiteral("/empty-lines.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(1 << 20, '\n');
            for (int i = 0; i < 80; ++i)
                f.write(block);
        }
        ShownView v;
        QVERIFY(v.open(path));
        QVERIFY(v.panel->isLargeOffsetMode());
        QScrollBar* bar = v.panel->verticalScrollBar();
        QCOMPARE(bar->maximum(), 100000000);
        QVERIFY(v.panel->overflow() > 1000000000);
        const int h = v.viewport->lineHeight();
        v.panel->setScrollRatio(0.5);
        const qint64 before = v.viewport->verticalOffset();
        QVERIFY(qAbs(before - v.panel->overflow() / 2) < v.panel->overflow() / 100000000 + 1);
        const int value = bar->value();
        v.panel->scrollBy(-h); // one line down: the coarse value may stay, the text moves exactly one line
        QCOMPARE(v.viewport->verticalOffset(), before + h);
        QVERIFY(qAbs(bar->value() - value) <= 1);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(v.viewport, &down);
        QCOMPARE(v.viewport->verticalOffset(), before + 2 * h);
        v.panel->setScrollRatio(1.0);
        QCOMPARE(v.viewport->verticalOffset(), v.panel->overflow());
        QCOMPARE(v.viewport->firstVisibleLine() + v.viewport->visibleLineCount(), v.panel->lineCount());
        v.panel->setScrollRatio(1.5);
        v.panel->setScrollRatio(-0.2);
        QCOMPARE(v.viewport->verticalOffset(), v.panel->overflow());
        v.view.reset();
        QFile::remove(path);
    }

    void searchThroughThePanel()
    {
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += i % 100 == 7 ? "x needle y needle\n" : "plain line\n";
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("search.txt"), text)));
        QSignalSpy status(v.panel, &TextViewPanel4Chunk::sigSearchFinished);
        const int h = v.viewport->lineHeight();
        v.panel->verticalScrollBar()->setValue(150 * h); // first visible line 150
        v.view->search(QStringLiteral("needle"), true);
        QVERIFY(status.wait(10000));
        QCOMPARE(v.panel->searchMatches().size(), 8);
        QCOMPARE(v.panel->activeMatchIndex(), 4); // the first hit at or below line 150 (line 207)
        QCOMPARE(status.last().at(1).toInt(), 5);
        QCOMPARE(status.last().at(2).toInt(), 8);
        QCOMPARE(v.viewport->firstVisibleLine(), qint64(207));
        v.panel->findPrev();
        QCOMPARE(v.panel->activeMatchIndex(), 3);
        for (int i = 0; i < 5; ++i)
            v.panel->findNext();
        QCOMPARE(v.panel->activeMatchIndex(), 0); // wrapped past the last
        v.panel->findPrev();
        QCOMPARE(v.panel->activeMatchIndex(), 7);

        // Two requests in a row: only the second one's hits arrive.
        status.clear();
        v.view->search(QStringLiteral("needle"), true);
        v.view->search(QStringLiteral("plain"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        // Both requests have had their turn on the search thread: a report of the first would have been delivered.
        int searchThreads = 0;
        for (QThread* thread : v.panel->findChildren<QThread*>()) {
            if (thread->isRunning()) {
                QVERIFY(glimtest::flushThread(thread));
                ++searchThreads;
            }
        }
        QVERIFY(searchThreads > 0);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("plain"));
        QCOMPARE(v.panel->searchMatches().size(), 396);

        v.view->endSearch();
        QCOMPARE(status.last().at(0).toString(), QString());
        QCOMPARE(status.last().at(1).toInt(), 0);
        QCOMPARE(status.last().at(2).toInt(), 0);
        QVERIFY(v.viewport->matches().isEmpty());
    }

    void rememberedPositions()
    {
        SettingsHelper* s = textui::settings();
        QVariantList others;
        for (int i = 0; i < 64; ++i)
            others << QVariantMap{{QStringLiteral("path"), QStringLiteral("/other/%1").arg(i)},
                                  {QStringLiteral("pos_v"), 0.25}};
        s->setIni(QStringLiteral("Text/recent_list"), others);
        const QString path = textui::writeFile(QStringLiteral("recent.txt"), numberedLines(2000));
        {
            ShownView v;
            QVERIFY(v.open(path));
            v.panel->setScrollRatio(1.0);
        }
        QVariantList list = s->getIni(QStringLiteral("Text/recent_list")).toList();
        QCOMPARE(list.size(), 64);
        QCOMPARE(list.first().toMap().value(QStringLiteral("path")).toString(), path);
        QCOMPARE(list.first().toMap().value(QStringLiteral("pos_v")).toDouble(), 1.0);
        QCOMPARE(list.last().toMap().value(QStringLiteral("path")).toString(), QStringLiteral("/other/62"));
        {
            ShownView v;
            QVERIFY(v.open(path));
            v.view->onPostLoaded();
            QCOMPARE(v.panel->scrollRatio(), 1.0);
            v.view->restoreFromRecent({{QStringLiteral("pos_v"), 1.5}});
            QCOMPARE(v.panel->scrollRatio(), 1.0);
            v.view->restoreFromRecent({{QStringLiteral("pos_v"), 0.0}});
            QCOMPARE(v.panel->scrollRatio(), 1.0); // 0 is not applied
            v.panel->setScrollRatio(0.5);
        }
        list = s->getIni(QStringLiteral("Text/recent_list")).toList();
        QCOMPARE(list.size(), 64);
        QCOMPARE(list.first().toMap().value(QStringLiteral("pos_v")).toDouble(), 0.5);
        QCOMPARE(list[1].toMap().value(QStringLiteral("path")).toString(), QStringLiteral("/other/0"));
        {
            ShownView v; // a separate window stores nothing
            QVERIFY(v.open(path, false));
            v.panel->setScrollRatio(0.75);
        }
        QCOMPARE(s->getIni(QStringLiteral("Text/recent_list")).toList().first().toMap().value("pos_v").toDouble(), 0.5);
        s->setIni(QStringLiteral("Text/recent_list"), QVariantList());
    }

    void preferredSizeAndProperties()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("pref.txt"), "a\nb\nc")));
        const QFontMetricsF fm(v.panel->viewport()->font());
        const QSize size = v.view->getPreferredSize();
        QCOMPARE(size.height(), 7 * int(fm.height()));
        QCOMPARE(size.width(), qRound(fm.horizontalAdvance(QString(60 + 15 + 5, QLatin1Char('M')))));
        QSignalSpy cmd(v.view.get(), &TextViewerBase::sigCmd);
        v.view->appendProperties();
        QCOMPARE(cmd.size(), 1);
        const auto rows = cmd.first().at(1).value<QList<std::pair<QString, QString>>>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().first, QStringLiteral("Line count"));
        QCOMPARE(rows.first().second, QLocale::system().toString(3));
    }

    void closedWhileParsing()
    {
        // A view closed while its 256 MiB file is still being indexed: the parser stops, nothing arrives late.
        const QString path = textui::writeLog(QStringLiteral("closing.log"), qint64(256) << 20);
        QVERIFY(!path.isEmpty());
        glimtest::WorkerWatch parsers("TextParser");
        for (int i = 0; i < 3; ++i) {
            auto ctx = textui::context(path);
            auto view = std::make_unique<TextViewer4Chunk>(ctx.get());
            view->load(nullptr);
            // Closed at different points: at once, and after one or two turns of the event loop.
            for (int turn = 0; turn < i; ++turn)
                QVERIFY(glimtest::flushPostedEvents());
            view.reset();
        }
        // Every parser stops and goes; what it posted before going is delivered here (a late report would crash).
        QCOMPARE(parsers.started(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(parsers.allEnded(), 30000);
        QVERIFY(glimtest::flushPostedEvents());
        QFile::remove(path);
    }

    void findBarDrivesTheSearch()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("findbar.txt"), numberedLines(50, "word"))));
        QVERIFY(!v.view->findBar()); // made when first opened
        QSignalSpy status(v.panel, &TextViewPanel4Chunk::sigSearchFinished);
        v.view->action(TextViewerBase::Find)->trigger();
        QVERIFY(v.view->findBar());
        QTRY_VERIFY(v.view->findBar()->isOpen());
        v.view->search(QStringLiteral("word 4"), false); // what the bar's text change asks for
        QVERIFY(status.wait(10000));
        QCOMPARE(v.panel->searchMatches().size(), 11); // word 4 and word 40..49
        emit v.view->findBar()->closed();
        QVERIFY(v.panel->searchMatches().isEmpty());
        QVERIFY(v.panel->searchQuery().isEmpty());
    }

    // Another program cuts the file short before the search has read it: the user is told why, and the find bar
    // says so in place of a count instead of showing the answer as "no results".
    void searchOverAFileCutShortSaysWhy()
    {
        QByteArray text = "a needle first\n";
        while (text.size() < (1 << 20))
            text += "plain line of text that holds nothing to find\n";
        text += "the needle last\n";
        const QString path = textui::writeFile(QStringLiteral("cut.txt"), text);
        ShownView v;
        QVERIFY(v.open(path));
        v.view->action(TextViewerBase::Find)->trigger();
        QVERIFY(v.view->findBar());
        QVERIFY(QFile::resize(path, 8192));
        QSignalSpy status(v.panel, &TextViewPanel4Chunk::sigSearchFinished);
        QSignalSpy cmd(v.view.get(), &TextViewerBase::sigCmd);
        v.view->search(QStringLiteral("needle"), true);
        const auto toast = [&cmd] {
            for (const auto& args : cmd)
                if (args.at(0).toInt() == VCT_ShowToastMsg)
                    return args.at(1).toString();
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!toast().isEmpty(), 10000);
        QVERIFY(toast().contains(QStringLiteral("cut short")));
        QVERIFY(status.isEmpty());
        QVERIFY(v.panel->searchMatches().isEmpty());
        FindBar* bar = v.view->findBar();
        QCOMPARE(bar->currentStatusText(), QStringLiteral("File is shorter"));
        QCOMPARE(bar->statusWidget()->text(), QStringLiteral("File is shorter"));
        QCOMPARE(bar->statusWidget()->toolTip(), toast());
        QVERIFY(!bar->nextFindButton()->isEnabled());
        QVERIFY(!bar->previousButton()->isEnabled());
        v.view.reset();
        QFile::remove(path);
    }

    // Shown, then cut short by another program: scrolled past the new end, the view says the file is shorter and
    // where it now ends instead of showing nothing; above it the lines are read as before.
    void fileCutShortWhileShownSaysSo()
    {
        QByteArray text = numberedLines(3000, "row");
        const QString path = textui::writeFile(QStringLiteral("shrinking.txt"), text);
        ShownView v;
        QVERIFY(v.open(path));
        QVERIFY(v.viewport->shortenedNotice().isEmpty());
        const qint64 keep = text.indexOf("row 100\n"); // rows 0..99 stay
        QVERIFY(QFile::resize(path, keep));
        const int h = v.viewport->lineHeight();
        v.viewport->renewTextLayouts(0);
        QVERIFY(v.viewport->visibleLineCount() > 0);
        QVERIFY(v.viewport->shortenedNotice().isEmpty()); // the page is within what is left

        v.viewport->renewTextLayouts(qint64(2000) * h);
        QCOMPARE(v.viewport->visibleLineCount(), 0);
        const QString notice = v.viewport->shortenedNotice();
        QVERIFY2(notice.contains(QStringLiteral("shorter")) && notice.contains(QStringLiteral(" 101")),
                 qPrintable(notice));
        // Drawn, not a blank page: more than the background's colour.
        const QImage page = v.viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = v.viewport->colors().background.rgb();
        bool drawn = false;
        for (int y = 0; y < std::min(page.height(), 2 * h) && !drawn; ++y)
            for (int x = 0; x < page.width() && !drawn; ++x)
                drawn = page.pixel(x, y) != background;
        QVERIFY(drawn);

        // Rows 95..99 and the empty line at the new end, then the notice.
        v.viewport->renewTextLayouts(qint64(95) * h);
        QCOMPARE(v.viewport->visibleLineCount(), 6);
        QCOMPARE(v.viewport->layoutAt(4)->text(), QStringLiteral("row 99"));
        QCOMPARE(v.viewport->shortenedNotice(), notice);
        v.view.reset();
        QFile::remove(path);
    }

    void minimapCellsBandAndHover()
    {
        ShownView v;
        QByteArray text = QByteArray(200, 'w') + "\n" + QByteArray("a b\tc\n").repeated(3000);
        QVERIFY(v.open(textui::writeFile(QStringLiteral("cells.txt"), text)));
        v.view->onPostLoaded();
        ChunkMinimapWidget* map = v.panel->minimap();
        QVERIFY(map);
        QTRY_VERIFY(map->width() > 0);
        QImage picture(map->size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        {
            QPainter p(&picture);
            glim_text::MinimapGeometry g;
            map->renderLines(p, g);
            QCOMPARE(g.bandTop, 0.0); // scrolled to the top
        }
        // The first row has at most 90 cells: nothing is drawn beyond 90 cell widths.
        const int y = 1;
        const int beyond = int(90 * map->cellWidth()) + 1;
        for (int x = beyond; x < picture.width(); ++x)
            QCOMPARE(picture.pixelColor(x, y), QColor(Qt::white));
        QVERIFY(picture.pixelColor(1, y) != QColor(Qt::white));
        // Blanks leave gaps in the second row: "a b\tc" draws cells 0, 2 and 4.
        const int y2 = int(map->geometry().pitch) + 1;
        QVERIFY(picture.pixelColor(int(0.5 * map->cellWidth()), y2) != QColor(Qt::white));
        QCOMPARE(picture.pixelColor(int(1.5 * map->cellWidth()), y2), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(int(3.5 * map->cellWidth()), y2), QColor(Qt::white));

        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(map, &enter);
        QTRY_COMPARE(map->hoverLevel(), 1.0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(map, &leave);
        QTRY_COMPARE(map->hoverLevel(), 0.0);
    }

    void truncationBadgeTooltip()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("badge.txt"), QByteArray(10100, 'q') + "\nshort\n")));
        const auto marks = v.viewport->truncationMarks();
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.first().omittedBytes, qint64(101));
        // Far away from the badge: the event is consumed and the shared tooltip stays hidden.
        QHelpEvent away(QEvent::ToolTip, QPoint(1, 1), v.viewport->mapToGlobal(QPoint(1, 1)));
        QVERIFY(QCoreApplication::sendEvent(v.viewport, &away));
    }

    void postLoadedEventRestoresThePosition()
    {
        SettingsHelper* s = textui::settings();
        const QString path = textui::writeFile(QStringLiteral("restore.txt"), numberedLines(300000)); // 3.6 MB
        s->setIni(QStringLiteral("Text/recent_list"),
                  QVariantList{QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("pos_v"), 1.0}}});
        auto ctx = textui::context(path, false);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* viewer = new TextViewer(&host);
        layout->addWidget(viewer);
        host.resize(800, 600);
        host.show();
        QSignalSpy cmd(viewer, &ViewerBase::sigCommand);
        QHBoxLayout bar;
        attachViewerContext(viewer, &bar, ctx.get());
        // The host reports "loaded" before the text is ready; the position follows once it is.
        QCoreApplication::postEvent(viewer, new ViewEvent(3, {}));
        QTRY_VERIFY_WITH_TIMEOUT(cmd.size() >= 2, 20000);
        auto* chunkView = qobject_cast<TextViewer4Chunk*>(viewer->view());
        QVERIFY(chunkView);
        QTRY_COMPARE(chunkView->panel()->scrollRatio(), 1.0);
        s->setIni(QStringLiteral("Text/recent_list"), QVariantList());
        while (bar.count())
            bar.takeAt(0);
    }

    void minimapClicks()
    {
        ShownView v;
        QVERIFY(v.open(textui::writeFile(QStringLiteral("map.txt"), numberedLines(5000))));
        v.view->onPostLoaded();
        ChunkMinimapWidget* map = v.panel->minimap();
        QVERIFY(map);
        QTRY_VERIFY(map->width() > 0);
        QScrollBar* bar = v.panel->verticalScrollBar();
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(5, map->height() - 1));
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(5, map->height()));
        QCOMPARE(bar->value(), bar->maximum());
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
        QCOMPARE(bar->value(), 0);
        v.panel->setMinimapVisible(false);
        QVERIFY(map->isHidden());
    }
};

GLIM_TEST_CLASS(TstChunkWidgets)
#include "tst_chunkwidgets.moc"
