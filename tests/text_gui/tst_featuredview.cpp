// The featured text view on a real display: the panel reading its file in steps with progress, the line numbers'
// column, CRLF across pieces and cut lines.
#include "featuredviewkit.h"
#include "support/workerthreads.h"
#include "viewers/text/clusterslices.h"

using namespace featuredkit;

class TstFeaturedView : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { textui::settings(); }

    // The line numbers' column has its width for the whole file when the view reports ready, before the first text
    // goes in: the text is laid out at its final width once, not again when the numbers widen the column.
    void numberColumnIsWideEnoughBeforeTheText()
    {
        SettingsHelper* s = textui::settings();
        const QVariant numbers = s->getIni(QStringLiteral("Text/line_num"));
        s->setIni(QStringLiteral("Text/line_num"), true);
        QByteArray text;
        for (int i = 0; i < 12345; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        Host host(textui::writeFile(QStringLiteral("numbers.txt"), text));
        TextViewPanel4Feature* source = host.view->sourcePanel();
        int widthAtReady = -1;
        int charsAtReady = -1;
        QObject::connect(host.view, &TextViewerBase::sigCmd, host.view, [&](view_command_type type, const QVariant& v) {
            if (type == VCT_StateChange && v.toInt() == 1 && widthAtReady < 0) {
                widthAtReady = source->sidebar()->width();
                charsAtReady = source->featuredViewport()->document()->characterCount();
            }
        });
        QVERIFY(host.loadFully());
        s->setIni(QStringLiteral("Text/line_num"), numbers);
        QCOMPARE(charsAtReady, 1); // an empty document holds one paragraph separator
        QCOMPARE(widthAtReady, source->sidebar()->width());
        QVERIFY(widthAtReady > 0);
    }

    // A file above the whole-file size goes in by 500 lines a step; a smaller one in one step, so the window's first
    // frame holds all of it.
    void readsInStepsOf500Lines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("progress");
        QTest::newRow("one line") << 1 << 0 << QList<int>{100};
        QTest::newRow("499 lines") << 499 << 200 << QList<int>{100};
        QTest::newRow("500 lines") << 500 << 200 << QList<int>{100};
        QTest::newRow("501 lines") << 501 << 200 << QList<int>{99, 100};
        QTest::newRow("1001 lines") << 1001 << 200 << QList<int>{49, 99, 100};
        QTest::newRow("1001 short lines, 12 KB: whole") << 1001 << 0 << QList<int>{100};
        QTest::newRow("640 lines of 100 bytes, within the size: whole") << 640 << 100 << QList<int>{100};
        QTest::newRow("660 lines of 100 bytes, above it") << 660 << 100 << QList<int>{75, 100};
    }
    void readsInStepsOf500Lines()
    {
        QFETCH(int, lines);
        QFETCH(int, width);
        QFETCH(QList<int>, progress);
        const QByteArray bytes = numberedLines(lines, width);
        const bool whole = bytes.size() <= TextViewPanel4Feature::kWholeFirstStepBytes;
        const QString path = textui::writeFile(QStringLiteral("steps-%1.txt").arg(lines), bytes);
        TextViewPanel4Feature panel;
        panel.setCommonProperties(true, false, 1.0, 12, 10000, true, 1.0);
        panel.resize(600, 400);
        panel.show();
        QSignalSpy ready(&panel, &TextViewPanelBase::sigReady2Show);
        QSignalSpy steps(&panel, &TextViewPanel4Feature::sigLoadProgress);
        QSignalSpy done(&panel, &TextViewPanel4Feature::sigFullyLoaded);
        QVERIFY(panel.startParsing(path));
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.first().first().toBool(), true);
        QCOMPARE(panel.lineCount(), lines);
        QCOMPARE(panel.featuredViewport()->document()->characterCount(), 1); // nothing read before the host asks

        panel.readingFile();
        // Only the first step ran synchronously; the rest follow on the event loop.
        QCOMPARE(panel.linesRead(), quint64(whole ? lines : std::min(lines, 500)));
        QCOMPARE(steps.size(), 1);
        QCOMPARE(done.size(), progress.size() == 1 ? 1 : 0);
        QVERIFY(done.size() == 1 || done.wait(10000));
        QList<int> seen;
        for (const auto& s : steps)
            seen << s.first().toInt();
        QCOMPARE(seen, progress);

        QCOMPARE(panel.loadState(), quint8(2));
        QVERIFY(!panel.mappedData()); // the mapping is released once the text is in
        QCOMPARE(panel.featuredViewport()->toPlainText(), QString::fromLatin1(bytes));
        QCOMPARE(panel.featuredViewport()->blockCount(), lines);
        QCOMPARE(panel.charCount(), qint64(bytes.size()));
        QVERIFY(!panel.hasTruncatedLines());
        QVERIFY(panel.minimap() && panel.minimap()->isVisible());

        // A further call reads nothing but reports completion again.
        panel.readingFile();
        QCOMPARE(done.size(), 2);
        QCOMPARE(steps.last().first().toInt(), 100);
        QCOMPARE(panel.featuredViewport()->blockCount(), lines);
    }

    // The first step leaves the caret and the current line's highlight on the first line, and gives a file that
    // can't fit the page its vertical bar at once: the first frame has the final width, not a second one re-wrapped.
    void firstStepKeepsCaretAndWidth_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<bool>("bar");
        QTest::newRow("fits the page") << 5 << 0 << false;
        QTest::newRow("one step, taller than the page") << 300 << 0 << true;
        QTest::newRow("several steps") << 1200 << 100 << true;
    }
    void firstStepKeepsCaretAndWidth()
    {
        QFETCH(int, lines);
        QFETCH(int, lineWidth);
        QFETCH(bool, bar);
        const QString path =
            textui::writeFile(QStringLiteral("first-step-%1.txt").arg(lines), numberedLines(lines, lineWidth));
        TextViewPanel4Feature panel;
        panel.setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0); // no minimap: the width is the text's
        panel.resize(600, 400);
        panel.show();
        QSignalSpy ready(&panel, &TextViewPanelBase::sigReady2Show);
        QSignalSpy done(&panel, &TextViewPanel4Feature::sigFullyLoaded);
        QVERIFY(panel.startParsing(path));
        QVERIFY(ready.wait(10000));
        QVERIFY(glimtest::flushPostedEvents()); // laid out for its line numbers, as the host's show does
        FeaturedViewport* viewport = panel.featuredViewport();

        panel.readingFile(); // no event loop turn after it: what the first frame shows
        const QTextCursor caret = viewport->textCursor();
        QVERIFY(!caret.isNull());
        QCOMPARE(caret.position(), 0);
        QCOMPARE(caret.anchor(), 0);
        const QList<QTextEdit::ExtraSelection> highlight = viewport->extraSelections();
        QVERIFY(!highlight.isEmpty());
        QCOMPARE(highlight.first().cursor.blockNumber(), 0);
        QCOMPARE(viewport->verticalScrollBar()->isVisible(), bar);
        const int width = viewport->viewport()->width();

        QVERIFY(done.size() == 1 || done.wait(10000));
        // What the bar's appearance would have queued (and the relayout that follows it) has run by now.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(viewport->verticalScrollBar()->isVisible(), bar);
        QCOMPARE(viewport->viewport()->width(), width);
        QCOMPARE(viewport->textCursor().position(), 0);
        QCOMPARE(viewport->extraSelections().first().cursor.blockNumber(), 0);
        QCOMPARE(viewport->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(viewport->toPlainText(), QString::fromLatin1(numberedLines(lines, lineWidth)));
    }

    void stepArithmetic_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("stepBytes");
        QTest::addColumn<qint64>("reserve");
        QTest::newRow("short lines") << qint64(10000) << qint64(2000) << qint64(2001);
        QTest::newRow("limit bounds") << qint64(10000) << qint64(60000000) << qint64(5000000);
        // 500 x 2^31 would overflow 32 bits; the reserve stays bounded.
        QTest::newRow("huge limit") << (qint64(1) << 31) << (qint64(64) << 20)
                                    << TextViewPanel4Feature::kMaxStepReserve;
        QTest::newRow("nothing left") << qint64(10000) << qint64(0) << qint64(1);
    }
    void stepArithmetic()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, stepBytes);
        QTEST(TextViewPanel4Feature::stepReserve(limit, stepBytes), "reserve");
        // Progress of 2^32 + 1 lines: a 32-bit product would wrap.
        const quint64 many = (quint64(1) << 32) + 1;
        QCOMPARE(TextViewPanel4Feature::progressPercent(many - 1, many), 99);
        QCOMPARE(TextViewPanel4Feature::progressPercent(500, 501), 99);
        QCOMPARE(TextViewPanel4Feature::progressPercent(501, 501), 100);
        // A CR LF pair or a surrogate pair at a piece boundary stays whole.
        QCOMPARE(TextViewPanel4Feature::pieceEnd(QStringLiteral("ab\r\ncd"), 0, 3), qsizetype(4));
        QCOMPARE(TextViewPanel4Feature::pieceEnd(QStringLiteral("a\U0001F600b"), 0, 2), qsizetype(3));
        QCOMPARE(TextViewPanel4Feature::pieceEnd(QStringLiteral("abcd"), 0, 2), qsizetype(2));
    }

    void crlfAcrossPieces()
    {
        // 10000-character pieces: a CR LF pair on the boundary must not become an extra empty line.
        QByteArray bytes(9999, 'a');
        bytes += "\r\nsecond\r\nthird";
        const QString path = textui::writeFile(QStringLiteral("crlf-pieces.txt"), bytes);
        Host host(path);
        QVERIFY(host.loadFully());
        QTextDocument* doc = host.view->sourcePanel()->featuredViewport()->document();
        QCOMPARE(doc->blockCount(), 3);
        QCOMPARE(doc->findBlockByNumber(1).text(), QStringLiteral("second"));
    }

    // A file of one long line (minified JSON) is shown whole and can be formatted; only a line past the view's limit
    // is cut, and formatting then reads the whole file.
    void longLinesShowWholeAndFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cutBlock"); // -1: nothing cut
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QByteArray>("lastFormatted"); // the end of the formatted page, before "\n]\n"
        QByteArray minified = "[";
        for (int i = 0; minified.size() < 22 * 1024; ++i)
            minified +=
                "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item number " + QByteArray::number(i) + "\"},";
        minified += "{\"id\":-1,\"name\":\"the end\"}]";
        QTest::newRow("small") << QByteArray("{\"a\": [1, 2]}\n") << -1 << 2 << QByteArray();
        QTest::newRow("22 KB minified") << minified << -1 << 1 << QByteArray("        \"name\": \"the end\"\n    }");
        QTest::newRow("long middle line")
            << ("[\n\"" + QByteArray(12000, 'x') + "\",\n1]\n") << -1 << 4 << QByteArray("    1");
        QTest::newRow("line past the limit")
            << ("[\"" + QByteArray(glim_text::kFeaturedLineLimit + 50000, 'x') + "\", \"tail\"]") << 0 << 1
            << QByteArray("    \"tail\"");
    }
    void longLinesShowWholeAndFormat()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, cutBlock);
        QFETCH(int, blocks);
        QFETCH(QByteArray, lastFormatted);
        const QString path = textui::writeFile(QStringLiteral("long.json"), bytes);
        Host host(path);
        QAction* format = host.view->action(TextViewer4Feature::FormatCode);
        QVERIFY(format && host.view->formatButton());
        QVERIFY(!format->isEnabled()); // disabled until the whole text is in
        QVERIFY(host.loadFully());
        TextViewPanel4Feature* source = host.view->sourcePanel();
        QCOMPARE(source->hasTruncatedLines(), cutBlock >= 0);
        QCOMPARE(source->featuredViewport()->blockCount(), blocks);
        QVERIFY(format->isEnabled());
        QVERIFY(!host.view->formatButton()->isHidden());
        QMenu menu;
        host.view->appendContextMenu(&menu);
        QVERIFY(menu.actions().contains(format));
        if (cutBlock >= 0) {
            const QTextBlock b = source->featuredViewport()->document()->findBlockByNumber(cutBlock);
            QCOMPARE(b.text().size(), glim_text::kFeaturedLineLimit);
        } else {
            const QByteArray shown = source->featuredViewport()->toPlainText().toUtf8();
            QCOMPARE(shown, bytes);
        }
        if (lastFormatted.isEmpty())
            return;
        format->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!host.view->isFormatting(), 30000);
        TextViewPanel4Feature* formatted = host.view->formatPanel();
        QVERIFY(formatted);
        const QString text = formatted->featuredViewport()->toPlainText();
        QVERIFY2(text.endsWith(QString::fromUtf8(lastFormatted + "\n]\n")), qPrintable(text.right(200)));
        if (cutBlock >= 0)
            QVERIFY(text.contains(QString(glim_text::kFeaturedLineLimit + 50000, QLatin1Char('x'))));
    }

    // Which lines hold a run too long to wrap at word boundaries: only a run between two break opportunities counts,
    // in any line of the text, and exactly the bound still wraps between words.
    void unbreakableRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unbreakable");
        const qsizetype bound = FeaturedViewport::kLongestWordToWrap;
        const QString hex = QString(bound + 1, QLatin1Char('f'));
        QString words;
        while (words.size() < 4 * bound)
            words += QStringLiteral("some words ");
        QString cjk;
        while (cjk.size() < 4 * bound)
            cjk += QString::fromUtf8("\u6f22\u5b57\u306e\u6587");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("run at the bound") << QString(bound, QLatin1Char('f')) << false;
        QTest::newRow("run past the bound") << hex << true;
        QTest::newRow("long line of words") << words << false;
        QTest::newRow("ideographs break anywhere") << cjk << false;
        QTest::newRow("long run after words") << words + hex << true;
        QTest::newRow("long run on a later line")
            << words + QLatin1Char('\n') + words + QLatin1Char('\n') + hex << true;
        QTest::newRow("short runs on many lines")
            << (QString(bound, QLatin1Char('f')) + QLatin1Char('\n')).repeated(4) << false;
        QTest::newRow("nested elements") << QStringLiteral("<a>").repeated(bound) << true;
    }
    void unbreakableRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, unbreakable);
        QCOMPARE(FeaturedViewport::hasUnbreakableRun(text), unbreakable);
    }

    // A line without break opportunities wrapped at word boundaries is laid out in the square of its length: a file
    // holding one is laid out wrapping anywhere, from before its text goes in, so each line takes time in its
    // length. What the file shows stays as it is; other files still wrap between words, and no wrap stays no wrap.
    void unbreakableLinesWrapAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("anywhere");
        QByteArray hex;
        while (hex.size() < glim_text::kFeaturedLineLimit + 4096)
            hex += "0123456789abcdef";
        QByteArray words;
        while (words.size() < 300 * 1024)
            words += "dump of words ";
        QByteArray later = featuredkit::numberedLines(TextViewPanel4Feature::kLinesPerStep + 200, 40);
        later += "\n" + QByteArray(2 * FeaturedViewport::kLongestWordToWrap, 'x') + "\nafter\n";
        QTest::newRow("hex dump line past the limit") << hex << true;
        QTest::newRow("one-line nested xml")
            << ("<a>" + QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30001)) << true;
        QTest::newRow("long line of words") << words << false;
        QTest::newRow("long token in a later step") << later << true;
        QTest::newRow("numbered lines") << featuredkit::numberedLines(2000, 60) << false;
    }
    void unbreakableLinesWrapAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, anywhere);
        const QString path = textui::writeFile(QStringLiteral("oneline.xml"), bytes);
        Host host(path);
        QVERIFY(host.loadFully());
        TextViewPanel4Feature* source = host.view->sourcePanel();
        FeaturedViewport* view = source->featuredViewport();
        const QTextOption::WrapMode words = QTextOption::WrapAtWordBoundaryOrAnywhere;
        QCOMPARE(view->wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : words);
        QCOMPARE(view->document()->defaultTextOption().wrapMode(), view->wordWrapMode());
        const QString shown = view->toPlainText();
        if (!source->hasTruncatedLines())
            QCOMPARE(shown.toUtf8(), bytes);
        else
            QCOMPARE(shown, QString::fromUtf8(bytes.left(glim_text::kFeaturedLineLimit)));
        QAction* wrap = host.view->action(TextViewer4Feature::WordWrap);
        QVERIFY(wrap && wrap->isCheckable());
        wrap->setChecked(true);
        wrap->trigger(); // off
        QCOMPARE(view->wordWrapMode(), QTextOption::NoWrap);
        wrap->trigger(); // on again
        QCOMPARE(view->wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : words);
    }

    // A letter with thousands of marks is one cluster, which the document could only lay out and draw whole: it
    // keeps its first units up to the bound, in files read in one step or several, highlighted or not, and in
    // formatted text; the rest of the text is the file's, and the user is told once.
    void longClustersAreCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // the text expected in the document
        QTest::addColumn<bool>("format");
        const QString marks = QStringLiteral("a") + QString(3000, QChar(0x0301));
        const QString kept = marks.left(glim_text::kLongestShapedCluster);
        QString lines, linesShown;
        for (int i = 0; i < 14; ++i) {
            lines += QStringLiteral("line %1 %2 end\n").arg(i).arg(marks);
            linesShown += QStringLiteral("line %1 %2 end\n").arg(i).arg(kept);
        }
        QString steps = QString::fromLatin1(featuredkit::numberedLines(TextViewPanel4Feature::kLinesPerStep + 20, 10));
        QString stepsShown = steps;
        for (int i = 0; i < 30; ++i) {
            steps += QLatin1Char('\n') + marks;
            stepsShown += QLatin1Char('\n') + kept;
        }
        QTest::newRow("plain text") << "marks.txt" << lines.toUtf8() << linesShown << false;
        QTest::newRow("highlighted") << "marks.cpp" << ("// " + lines).toUtf8() << ("// " + linesShown) << false;
        QTest::newRow("in a later step") << "later.txt" << steps.toUtf8() << stepsShown << false;
        QTest::newRow("formatted") << "marks.json" << (QStringLiteral("{\"k\":\"%1\",\"n\":[1,2]}").arg(marks)).toUtf8()
                                   << (QStringLiteral("{\"k\":\"%1\",\"n\":[1,2]}").arg(kept)) << true;
    }
    void longClustersAreCut()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, format);
        Host host(textui::writeFile(name, bytes));
        QVERIFY(host.loadFully());
        TextViewPanel4Feature* panel = host.view->sourcePanel();
        QCOMPARE(panel->featuredViewport()->toPlainText(), shown);
        const auto notes = [&host] {
            int n = 0;
            for (const auto& args : *host.commands)
                n += args.at(0).value<view_command_type>() == VCT_ShowToastMsg &&
                     args.at(1).toString().contains(QLatin1String("only their first few are shown"));
            return n;
        };
        QTRY_COMPARE(notes(), 1);
        if (format) {
            host.view->action(TextViewer4Feature::FormatCode)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!host.view->isFormatting(), 30000);
            panel = host.view->formatPanel();
            QVERIFY(panel);
            const QString formatted = panel->featuredViewport()->toPlainText();
            QVERIFY2(formatted.contains(QStringLiteral("\"%1\"").arg(shown.mid(6, glim_text::kLongestShapedCluster))),
                     qPrintable(formatted.left(200)));
            QCOMPARE_LE(textui::longestShapedCluster(formatted, {}), glim_text::kLongestShapedCluster);
        }
    }
};

GLIM_TEST_CLASS(TstFeaturedView)
#include "tst_featuredview.moc"
