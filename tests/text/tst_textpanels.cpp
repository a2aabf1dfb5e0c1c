// The text viewer's entry, its panel base, the simple panel, the line-number sidebar and the viewer base's
// settings and actions, offscreen on small files with exact bytes.
#include "framework/viewevent.h"
#include "support/testsupport.h"
#include "text/syntaxfixture.h"
#include "text/textuifixture.h"
#include "support/workerthreads.h"
#include "viewers/text/ChunkView/chunksidebar.h"
#include "viewers/text/ChunkView/textviewer4chunk.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/clusterslices.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/simpleview.h"
#include "viewers/text/textviewer.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// A panel that counts its change notifications.
class CountingPanel : public SimpleView {
public:
    // Each counter includes calls made while the panel is being set up, so a test compares with a
    // value noted earlier unless it expects none from the setup.
    int minimap = 0, dpr = 0, theme = 0, lineNum = 0, whitespace = 0;

protected:
    void onMinimapVisibleChanged() override { ++minimap; }
    // Counts and then passes the call on, so the panel still adjusts itself; the theme handler
    // does the same, while the other three handlers only count.
    void onDPRChanged() override
    {
        ++dpr;
        SimpleView::onDPRChanged();
    }
    void onThemeChanged() override
    {
        ++theme;
        SimpleView::onThemeChanged();
    }
    void onLineNumVisibleChanged() override { ++lineNum; }
    void onShowWhitespaceChanged() override { ++whitespace; }
};

// Waits up to 20 seconds for the load report and compares its flag. The spy is connected after
// startParsing, which works because the report arrives through the event loop; a caller must not
// let events run between the two calls, or the report is missed.
bool waitReady(TextViewPanelBase& panel, bool expected = true)
{
    QSignalSpy ready(&panel, &TextViewPanelBase::sigReady2Show);
    if (!ready.wait(20000))
        return false;
    // A wrong flag and a timeout both give false, so callers can't tell them apart.
    return ready.first().first().toBool() == expected;
}

// Gives a panel that has finished loading, or null when loading failed or took too long, so
// callers check the pointer first. The properties go in before parsing because the line limit and
// the font shape what is shown.
std::unique_ptr<SimpleView> parsedPanel(const QString& path, int limit = 10000)
{
    auto panel = std::make_unique<SimpleView>();
    panel->setCommonProperties(true, false, 1.0, 12, limit, false, 1.0);
    panel->startParsing(path);
    if (!waitReady(*panel))
        return nullptr;
    return panel;
}

} // namespace

class TstTextPanels : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and every data row, when the test's local panels
    // and viewers are already destroyed. A worker thread that outlives its panel therefore fails
    // the very test that left it.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { textui::settings(); }

    // The threshold belongs to the unchunked view: 3145728 bytes, which is 3 x 1024 x 1024, still
    // get the featured view and 3145729 get the chunked one. Without a stored value, 4 MB is
    // chunked as well. A size of -1 means that no file is created.
    void viewChoice_data()
    {
        QTest::addColumn<QVariant>("threshold");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("default, at the threshold") << QVariant(3145728) << qint64(3145728) << false;
        QTest::newRow("default, one byte more") << QVariant(3145728) << qint64(3145729) << true;
        QTest::newRow("10 MB threshold, 9 MB") << QVariant(10000000) << qint64(9000000) << false;
        QTest::newRow("10 MB threshold, 11 MB") << QVariant(10000000) << qint64(11000000) << true;
        QTest::newRow("missing setting, 4 MB") << QVariant() << qint64(4000000) << true;
        QTest::newRow("tiny setting, 4 MB") << QVariant(1000000) << qint64(4000000) << true;
        QTest::newRow("no such file") << QVariant(3145728) << qint64(-1) << false;
    }
    void viewChoice()
    {
        QFETCH(QVariant, threshold);
        QFETCH(qint64, fileSize);
        QFETCH(bool, chunked);
        SettingsHelper* s = textui::settings();
        // Kept so that the setting can be put back at the end, since all tests share one settings
        // object.
        const QVariant old = s->getIni(QStringLiteral("Text/view_threshold"));
        // Has to be stored before the viewer gets its context, because the view is chosen at that
        // point.
        s->setIni(QStringLiteral("Text/view_threshold"), threshold);
        // The missing file is only a path that was never written; it must still give a view, which
        // then reports the failure.
        const QString path = fileSize < 0 ? glimtest::privateRoot() + QStringLiteral("/gone.txt")
                                          : textui::writeFile(QStringLiteral("choice.txt"), QByteArray(fileSize, 'a'));
        auto ctx = textui::context(path);
        {
            TextViewer viewer;
            QSignalSpy cmds(&viewer, &ViewerBase::sigCommand);
            QHBoxLayout bar;
            attachViewerContext(&viewer, &bar, ctx.get());
            QVERIFY(viewer.view());
            // Both casts are checked, so a view of some third type would fail as well.
            QCOMPARE(bool(qobject_cast<TextViewer4Chunk*>(viewer.view())), chunked);
            QCOMPARE(bool(qobject_cast<TextViewer4Feature*>(viewer.view())), !chunked);
            QCOMPARE(viewer.getViewerName(), QStringLiteral("Text"));
            // The view's commands reach the host as the viewer's own (a featured view reads and reports its counts
            // right after its ready report).
            const auto lastState = [&] {
                // Searches from the newest command backwards and skips state changes with value 0,
                // so later reports of another kind don't hide the result. 0 means that no result
                // has arrived yet.
                for (qsizetype i = cmds.size() - 1; i >= 0; --i)
                    if (cmds.at(i).at(0).toInt() == int(VCT_StateChange) && cmds.at(i).at(1).toInt() != 0)
                        return cmds.at(i).at(1).toInt();
                return 0;
            };
            QTRY_VERIFY_WITH_TIMEOUT(lastState() != 0, 20000);
            // State 1 stands for a loaded file and 2 for a failed one.
            QCOMPARE(lastState(), fileSize < 0 ? 2 : 1);
            bar.takeAt(0);
        }
        s->setIni(QStringLiteral("Text/view_threshold"), old);
    }

    // This viewer never gets a context, so it has no view. Events, size requests and property
    // updates have to cope with that and must not create one.
    void eventsBeforeLoadChangeNothing()
    {
        TextViewer viewer;
        QCoreApplication::sendEvent(&viewer, new ViewEvent(3, {}));
        QCOMPARE(viewer.getPreferredSize(), QSize());
        viewer.appendProperties();
        viewer.updateDPR(2.0);
        QVERIFY(!viewer.view());
    }

    // The rows fix what a line is: it keeps its own ending, and a final line break is followed by
    // one more, empty line. "a\nb\n" therefore has three lines and an empty file has one.
    void linesOfFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("charset");
        QTest::newRow("empty") << QByteArray() << QStringList{""} << "UTF-8";
        QTest::newRow("final LF") << QByteArray("a\nb\n") << QStringList{"a\n", "b\n", ""} << "UTF-8";
        QTest::newRow("no final LF") << QByteArray("a\nb") << QStringList{"a\n", "b"} << "UTF-8";
        QTest::newRow("CRLF") << QByteArray("a\r\nb") << QStringList{"a\r\n", "b"} << "UTF-8";
        QTest::newRow("CR alone splits") << QByteArray("a\rb\rc") << QStringList{"a\r", "b\r", "c"} << "UTF-8";
        // The byte order mark selects the charset but isn't part of the first line's text.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBFx\ny") << QStringList{"x\n", "y"} << "UTF-8";
        // The length 8 is given because the data contains zero bytes, at which the constructor
        // would otherwise stop: 2 for the mark and 2 for each of the three characters.
        QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFEh\0\n\0i\0", 8) << QStringList{"h\n", "i"} << "UTF-16LE";
    }
    void linesOfFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(QString, charset);
        auto panel = parsedPanel(textui::writeFile(QStringLiteral("lines.txt"), bytes));
        QVERIFY(panel);
        // The line breaker holds one entry per line, so its size is the line count, including the
        // empty last line.
        QCOMPARE(panel->lineBreaker().size(), lines.size());
        QCOMPARE(panel->charset(), charset);
        for (int i = 0; i < lines.size(); ++i) {
            // Starts with other text, so a call that succeeds without setting the result is
            // noticed, above all on an empty line.
            QString text = QStringLiteral("stale");
            bool truncated = false;
            QVERIFY(panel->getTextByLine(quint64(i), 10000, text, truncated, nullptr));
            QCOMPARE(text, lines[i]);
            QVERIFY(!truncated);
        }
        QString text;
        bool truncated = false;
        // Line numbers start at 0, so the count itself is the first invalid one and must be
        // refused.
        QVERIFY(!panel->getTextByLine(quint64(lines.size()), 10000, text, truncated, nullptr));
        QCOMPARE(panel->loadState(), quint8(2));
    }

    // The line ending counts towards the cap. Ten letters plus LF are 11 characters: 10 are shown
    // and 1 byte remains. Nine letters plus LF just fit, and 100001 bytes cut at 1000 leave 99001.
    void lineCapAndRemainingBytes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("exactly the cap plus LF") << QByteArray(10, 'x') + '\n' << 10 << 10 << true << qint64(1);
        QTest::newRow("below the cap") << QByteArray(9, 'x') + '\n' << 10 << 10 << false << qint64(0);
        QTest::newRow("far longer") << QByteArray(100000, 'x') + '\n' << 1000 << 1000 << true << qint64(99001);
    }
    void lineCapAndRemainingBytes()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, maxChars);
        // A second line follows, so the remaining bytes are shown to end at the line's own end and
        // not at the end of the file.
        auto panel = parsedPanel(textui::writeFile(QStringLiteral("cap.txt"), line + "next\n"));
        QVERIFY(panel);
        QString text;
        bool truncated = false;
        // Starts at -1, so the 0 expected for an uncut line must really have been written by the
        // call.
        qint64 remaining = -1;
        QVERIFY(panel->getTextByLine(0, unsigned(maxChars), text, truncated, &remaining));
        QTEST(int(text.size()), "shown");
        QTEST(truncated, "truncated");
        if (QByteArray(QTest::currentDataTag()) == "far longer")
            QVERIFY(qAbs(remaining - 99001) < 4096); // an estimate inside one conversion piece
        else
            QTEST(remaining, "remaining");
    }

    void fileCutShortWhileShown()
    {
        const QString path = textui::writeFile(QStringLiteral("shrinks.txt"),
                                               QByteArray("one\n") + QByteArray(20000, 'y') + "\nthree\n");
        // Parsed before the cut, so the panel goes on working with line starts that belong to the
        // longer file.
        auto panel = parsedPanel(path);
        QVERIFY(panel);
        QVERIFY(QFile::resize(path, 4)); // another program truncates it
        QString text;
        bool truncated = false;
        QVERIFY(panel->getTextByLine(0, 100, text, truncated, nullptr));
        QCOMPARE(text, QStringLiteral("one\n"));
        QVERIFY(panel->getTextByLine(1, 100, text, truncated, nullptr)); // starts at the new end: empty
        QVERIFY(text.isEmpty());
        QVERIFY(!panel->getTextByLine(2, 100, text, truncated, nullptr)); // beyond it: no crash, a failed read
    }

    // A file of /sys says a page, reads a few bytes and cannot be mapped: the panel shows what it read, with a
    // note saying why that is less than its size.
    void fileThatReadsShorterThanItsSize()
    {
        const QString path = QStringLiteral("/sys/devices/system/cpu/online");
        QFile file(path);
        // The test makes sense only where the stated size exceeds the content, so other systems
        // skip it.
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 64)
            QSKIP("no /sys file that says more than it holds");
        const QByteArray holds = file.readAll();
        // Mapping is tried first: where it succeeds, the panel would not have to fall back on
        // reading, and there would be nothing to test.
        MapReadFile probe;
        if (probe.open(path) && probe.map(0, 0))
            QSKIP("this system maps the /sys file");
        auto panel = std::make_unique<SimpleView>();
        panel->setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0);
        // Connected before parsing starts, as the note is sent during loading; this is why
        // parsedPanel isn't used here.
        QSignalSpy note(panel.get(), &TextViewPanelBase::sigLoadNote);
        panel->startParsing(path);
        QVERIFY(waitReady(*panel));
        QCOMPARE(note.count(), 1);
        QVERIFY(!note.first().first().toString().isEmpty());
        // The size in use is the number of bytes really read, not the larger one the file system
        // states.
        QCOMPARE(panel->mappedSize(), holds.size());
        QString text;
        bool truncated = false;
        QVERIFY(panel->getTextByLine(0, 1000, text, truncated, nullptr));
        QCOMPARE(text, QString::fromLatin1(holds.left(holds.indexOf('\n') + 1)));
    }

    void invalidByteInTheDeclaredCharset()
    {
        // The literal is split because "b" is a hexadecimal digit and would otherwise be taken
        // into the escape after \x.
        const QString path = textui::writeFile(QStringLiteral("invalid.txt"), QByteArray("a\xFF"
                                                                                         "b\nc"));
        SimpleView panel;
        panel.setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0);
        // The parse result is handed over directly, which fixes the charset as UTF-8 without any
        // detection. The first line takes 4 bytes (a, FF, b, LF), so the second starts at 4.
        panel.onTextParsed(path, LineBreaker{0, 4}, QStringLiteral("UTF-8"), glim_text::LineEnding::LF);
        QString text;
        bool truncated = false;
        QVERIFY(panel.getTextByLine(0, 100, text, truncated, nullptr));
        // The invalid byte becomes one replacement character and the text around it survives; the
        // line isn't refused.
        QCOMPARE(text, QStringLiteral("a\uFFFDb\n"));
    }

    // Each failure has to end in exactly one ready report with false; without it the host would
    // wait forever. The same panel is used for all three, so one failure must not block the next
    // report.
    void parseFailures()
    {
        SimpleView panel;
        panel.setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0);
        QSignalSpy ready(&panel, &TextViewPanelBase::sigReady2Show);
        panel.startParsing(glimtest::privateRoot() + QStringLiteral("/does-not-exist.txt"));
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.first().first().toBool(), false);
        // State 1 is a failed load, while linesOfFiles expects 2 after a successful one.
        QCOMPARE(panel.loadState(), quint8(1));
        // Unknown charset and a file gone between parsing and opening.
        panel.onTextParsed(QStringLiteral("/x"), LineBreaker{0}, QStringLiteral("NO-SUCH-CHARSET-9"),
                           glim_text::LineEnding::LF);
        // onTextParsed reports before it returns, so no waiting is needed here.
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready.last().first().toBool(), false);
        panel.onTextParsed(glimtest::privateRoot() + QStringLiteral("/gone.txt"), LineBreaker{0},
                           QStringLiteral("UTF-8"), glim_text::LineEnding::LF);
        QCOMPARE(ready.size(), 3);
        QCOMPARE(ready.last().first().toBool(), false);
        QVERIFY(!panel.failureReason().isEmpty()); // the user is told why
    }

    // The syntax definition a view will pick is read and its rules expanded on the parser's thread before the parse
    // reports: one whose includes double 26 times is refused there, while this thread never asks for it.
    void syntaxDefinitionIsPreparedOnTheParsersThread()
    {
        // L0 includes L1 twice, L1 includes L2 twice, and so on up to L26, which holds a single
        // rule. Fully expanded, L0 would have 2 to the power of 26, or 67108864, rules from a file
        // of a few kilobytes.
        const QString root = syntaxtest::makeRoot();
        QByteArray contexts;
        for (int i = 0; i < 26; ++i) {
            const QByteArray next = QByteArray::number(i + 1);
            contexts += "<context name=\"L" + QByteArray::number(i) +
                        "\" attribute=\"T\" lineEndContext=\"#stay\">"
                        "<IncludeRules context=\"L" +
                        next + "\"/><IncludeRules context=\"L" + next + "\"/></context>";
        }
        // The chain needs an end with a real rule; without one, doubling would multiply nothing.
        contexts += "<context name=\"L26\" attribute=\"T\" lineEndContext=\"#stay\"><DetectChar attribute=\"T\" "
                    "char=\"!\"/></context>";
        QVERIFY(!syntaxtest::writeBytes(root + QStringLiteral("/syntax/deep.xml"),
                                        "<?xml version=\"1.0\"?><language name=\"GlimPanelDeep\" version=\"1\" "
                                        "kateversion=\"5.0\" section=\"Test\" extensions=\"*.paneldeep\"><highlighting>"
                                        "<contexts>" +
                                            contexts +
                                            "</contexts><itemDatas><itemData name=\"T\" "
                                            "defStyleNum=\"dsNormal\"/></itemDatas></highlighting></language>")
                     .isEmpty());
        // Must be installed before parsing starts and stay alive until it ends, since the
        // definition is looked up through it.
        const auto holder = glim_text::highlighting::makeRepositoryHolder(root);
        // Qt Test fails the test when an announced message doesn't appear, so this line also
        // proves that the refusal took place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("definition 'GlimPanelDeep' refused")));
        // Refusing the definition must not fail the load: the file is still shown.
        QVERIFY(parsedPanel(textui::writeFile(QStringLiteral("a.paneldeep"), "x\n")));
    }

    void settersAndZoom()
    {
        CountingPanel panel;
        panel.setCommonProperties(true, false, 1.0, 48, 10000, false, 1.0);
        // The setup itself may notify, so later calls are counted from here.
        const int themeCalls = panel.theme, dprCalls = panel.dpr;
        // This and the next three calls repeat the values already set and must not notify;
        // setMinimapVisible notifies even so.
        panel.setTheme(0);
        panel.setDPR(1.0);
        panel.setLineNumVisible(true);
        panel.setShowWhitespace(false);
        panel.setMinimapVisible(false);
        QCOMPARE(panel.theme, themeCalls);
        QCOMPARE(panel.dpr, dprCalls);
        QCOMPARE(panel.lineNum, 0);
        QCOMPARE(panel.whitespace, 0);
        QCOMPARE(panel.minimap, 1); // always notified
        panel.setTheme(1);
        // NaN is unequal to every number, so it counts as a change from 1.0 and is notified once.
        panel.setDPR(qQNaN());
        QCOMPARE(panel.theme, themeCalls + 1);
        QCOMPARE(panel.dpr, dprCalls + 1);
        QSignalSpy font(&panel, &TextViewPanelBase::sigFontChanged);
        // A refused zoom returns false and sends no signal, which is why the spy holds a single
        // entry after the step from 48 to 47.
        QVERIFY(!panel.zoomFont(true)); // 48 px is the top
        QVERIFY(panel.zoomFont(false));
        QCOMPARE(panel.font().pixelSize(), 47);
        QCOMPARE(font.size(), 1);
        QFont f = panel.font();
        // Sets the size directly to reach the lower end without dozens of steps; at 4 px a further
        // step down is refused.
        f.setPixelSize(4);
        panel.setFont(f);
        QVERIFY(!panel.zoomFont(false));
        panel.setCustomTheme(QStringLiteral("  Dracula "));
        QCOMPARE(panel.customTheme(), QStringLiteral("Dracula"));
    }

    // 13 px at a ratio of 1.5 is 19.5, which can't be a pixel size. It rounds in the direction of
    // the change: up to 20 coming from 12, down to 19 coming from 25.
    void syncFontRounding_data()
    {
        QTest::addColumn<int>("viewportPx");
        QTest::addColumn<int>("expected");
        QTest::newRow("growing") << 12 << 20;
        QTest::newRow("shrinking") << 25 << 19;
    }
    void syncFontRounding()
    {
        QFETCH(int, viewportPx);
        SimpleView panel;
        panel.setCommonProperties(true, false, 1.0, 13, 10000, false, 1.0);
        // Only the label's font is changed, so the panel's own 13 px stay the base and the label
        // merely supplies the size to start from.
        QFont f = panel.label()->font();
        f.setPixelSize(viewportPx);
        panel.label()->setFont(f);
        panel.setDPR(1.5); // 13 x 1.5 = 19.5
        QTEST(panel.label()->font().pixelSize(), "expected");
    }

    // Covers the limits of the simple view: the first 100 lines, the line limit within a line, an
    // empty file and stacked marks. Line endings are kept as they are in the file, CRLF included.
    void simpleViewShowsTheBeginning()
    {
        QByteArray bytes;
        for (int i = 1; i <= 250; ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        auto panel = parsedPanel(textui::writeFile(QStringLiteral("250.txt"), bytes));
        QVERIFY(panel);
        const QString text = panel->label()->text();
        QVERIFY(text.startsWith(QStringLiteral("line 1\r\nline 2\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("line 100\r\n")));
        QCOMPARE(text.count(QLatin1Char('\n')), 100);

        // The cut falls before the long line's own ending, so a line break has to be put back;
        // otherwise "next" would continue the cut line.
        auto cut = parsedPanel(textui::writeFile(QStringLiteral("long.txt"), QByteArray(20000, 'z') + "\nnext"), 10000);
        QVERIFY(cut);
        QCOMPARE(cut->label()->text(), QString(10000, QLatin1Char('z')) + QStringLiteral("\nnext"));

        auto empty = parsedPanel(textui::writeFile(QStringLiteral("empty.txt"), QByteArray()));
        QVERIFY(empty);
        QVERIFY(empty->label()->text().isEmpty());

        // The label is laid out as one run a line: a letter with thousands of marks keeps only its first few.
        const QString marks = QStringLiteral("a") + QString(5000, QChar(0x0301));
        // Each line has 5006 characters, well below the limit of 10000, so it is the rule about
        // marks that shortens it and not the line limit.
        auto stacked =
            parsedPanel(textui::writeFile(QStringLiteral("marks.txt"), ("x " + marks + " y\n").toUtf8().repeated(3)));
        QVERIFY(stacked);
        const QString shown = stacked->label()->text();
        // The text after the marks is still there in all three lines: only surplus marks are
        // dropped, not the rest of the line.
        QCOMPARE(shown.count(QStringLiteral(" y\n")), 3);
        QVERIFY(shown.startsWith(QStringLiteral("x a") + QChar(0x0301)));
        QCOMPARE_LE(textui::longestShapedCluster(shown, {}), glim_text::kLongestShapedCluster);
    }

    // The side margins follow the device pixel ratio: 12 x 1.5 = 18 and 12 x 1.25 = 15, with none
    // above or below. They have to be computed again when the ratio changes.
    void simpleViewMarginsAndTheme()
    {
        SimpleView panel;
        panel.setCommonProperties(true, true, 1.5, 12, 10000, false, 1.0);
        QCOMPARE(panel.layout()->contentsMargins(), QMargins(18, 0, 18, 0));
        panel.setDPR(1.25);
        QCOMPARE(panel.layout()->contentsMargins(), QMargins(15, 0, 15, 0));
        const QColor dark = panel.label()->palette().color(QPalette::Window);
        panel.setTheme(0);
        const QColor light = panel.label()->palette().color(QPalette::Window);
        // Compares lightness only, so the exact colours of either theme can change without
        // touching this test.
        QVERIFY(dark.lightness() < light.lightness());
    }

    // One step stands for 120 units of wheel rotation, rounded to the nearest: 59 gives none, 60
    // already gives one and -240 gives two. Positive values scroll up.
    void sidebarWidthAndWheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("subs");
        QTest::addColumn<int>("adds");
        QTest::newRow("+120") << 120 << 1 << 0;
        QTest::newRow("-240") << -240 << 0 << 2;
        QTest::newRow("+59") << 59 << 0 << 0;
        QTest::newRow("+60") << 60 << 1 << 0;
    }
    void sidebarWidthAndWheel()
    {
        QFETCH(int, delta);
        SimpleView panel;
        panel.setCommonProperties(true, false, 1.0, 12, 10000, false, 1.0);
        ChunkSidebar sidebar(&panel);
        QSignalSpy steps(&sidebar, &TextSidebarBase::sigScrollVertial);
        // Only the angle is set and the pixel delta is left empty, so the steps can come from
        // nothing but the angle.
        QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&sidebar, &wheel);
        int subs = 0, adds = 0;
        // Picks the counter by direction and increments it; anything but a single step up is
        // counted as a step down.
        for (const auto& s : steps)
            (s.first().value<QScrollBar::SliderAction>() == QScrollBar::SliderSingleStepSub ? subs : adds)++;
        QTEST(subs, "subs");
        QTEST(adds, "adds");
        // SimpleView counts 100 lines: room for "1000" plus two margins; hidden numbers leave one margin.
        const QFontMetricsF fm(sidebar.numberFont());
        // The width has room for one digit more than the 100 lines need.
        QCOMPARE(sidebar.sidebarWidth(), 2 * sidebar.marginWidth() + fm.horizontalAdvance(QStringLiteral("1000")));
        panel.setLineNumVisible(false);
        QCOMPARE(sidebar.sidebarWidth(), sidebar.marginWidth());
    }

    // Line numbers are a little smaller than the text, never so small that seven digits can't be read.
    void sidebarNumbersStayReadable_data()
    {
        // The rows include 10 px, where the text itself is smaller than the lower bound for the
        // numbers, and larger ratios, at which that bound has to grow too.
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<double>("dpr");
        QTest::newRow("12 px") << 12 << 1.0;
        QTest::newRow("10 px") << 10 << 1.0;
        QTest::newRow("16 px") << 16 << 1.0;
        QTest::newRow("12 px at 2x") << 12 << 2.0;
        QTest::newRow("30 px at 1.5x") << 30 << 1.5;
    }
    void sidebarNumbersStayReadable()
    {
        QFETCH(int, fontPixels);
        QFETCH(double, dpr);
        SimpleView panel;
        panel.setCommonProperties(true, false, dpr, fontPixels, 10000, false, 1.0);
        ChunkSidebar sidebar(&panel);
        const int text = sidebar.viewFont().pixelSize();
        const int numbers = sidebar.numberFont().pixelSize();
        QCOMPARE(text, int(fontPixels * dpr));
        // Numbers lie between 85 % of the text size and the text size itself. For 30 px at 1.5 the
        // text is 45 px, so they need at least 39 whole pixels.
        QVERIFY2(numbers <= text && numbers >= 0.85 * text, qPrintable(QString::number(numbers)));
        // 11 px times the ratio is the floor, unless the text is smaller. Text of 10 px at ratio 1
        // therefore needs numbers of exactly 10 px, and 12 px at ratio 2 needs at least 22.
        QVERIFY2(numbers >= std::min(text, int(11 * dpr)), qPrintable(QString::number(numbers)));
    }

    // Settings out of range are pulled to the nearest limit: a line threshold of 500 becomes
    // 10000, and minimap scales of 5 and 0.1 become 2.0 and 0.5. A threshold of 20000 is within
    // range and is used unchanged.
    void viewerBaseSettings()
    {
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/line_threshold"), 500);
        s->setIni(QStringLiteral("Text/minimap_scale"), 5);
        const QString path = textui::writeFile(QStringLiteral("base.txt"), "x\n");
        auto ctx = textui::context(path, false);
        TextViewer4Chunk view(ctx.get());
        view.load(nullptr);
        QCOMPARE(view.panel()->lineLimit(), 10000);
        QCOMPARE(view.panel()->minimapScale(), 2.0);
        s->setIni(QStringLiteral("Text/line_threshold"), 20000);
        s->setIni(QStringLiteral("Text/minimap_scale"), 0.1);
        // A new view is made for the second set of values, because a view takes them over when it
        // loads.
        TextViewer4Chunk second(ctx.get());
        second.load(nullptr);
        QCOMPARE(second.panel()->lineLimit(), 20000);
        QCOMPARE(second.panel()->minimapScale(), 0.5);
        // Put back right away, since the tests after this one read the same settings.
        s->setIni(QStringLiteral("Text/line_threshold"), 10000);
        s->setIni(QStringLiteral("Text/minimap_scale"), 1.0);

        // Actions with the stored shortcuts; in a separate window the toggles change the panels, not the settings.
        QVERIFY(view.action(TextViewerBase::Find));
        QCOMPARE(view.action(TextViewerBase::ZoomIn)->shortcut(), QKeySequence(QStringLiteral("Ctrl+=")));
        QCOMPARE(view.action(TextViewerBase::LineNumber)->shortcut(), QKeySequence(QStringLiteral("N")));
        QVERIFY(view.action(TextViewerBase::LineNumber)->isChecked());
        // The panel and the check mark have to change together, while the stored value stays true,
        // as this context is not the main window's.
        view.action(TextViewerBase::LineNumber)->trigger();
        QVERIFY(!view.panel()->lineNumVisible());
        QVERIFY(!view.action(TextViewerBase::LineNumber)->isChecked());
        QCOMPARE(s->getIni(QStringLiteral("Text/line_num")).toBool(), true);
        view.action(TextViewerBase::Whitespace)->trigger();
        QVERIFY(view.panel()->showWhitespace());
        QCOMPARE(s->getIni(QStringLiteral("Text/show_whitespace")).toBool(), false);

        view.updateStatusLabel(2);
        QCOMPARE(view.lineEndingLabel()->text(), QStringLiteral("CRLF"));
        // 9 is no known line ending, so the label is emptied and hidden instead of keeping "CRLF"
        // from the call before.
        view.updateStatusLabel(9);
        QVERIFY(view.lineEndingLabel()->text().isEmpty());
        // isHidden() asks for the label's own flag. isVisible() would be false here anyway,
        // because the view was never shown.
        QVERIFY(view.lineEndingLabel()->isHidden());
    }

    // Both views start from the stored 12 and zoom to 13. The separate one leaves the setting at
    // 12, so the 13 found at the end can only come from the main window's view.
    void zoomStoresOnlyInTheMainWindow()
    {
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/point_size"), 12);
        const QString path = textui::writeFile(QStringLiteral("zoom.txt"), "x\n");
        auto separate = textui::context(path, false);
        TextViewer4Chunk other(separate.get());
        other.load(nullptr);
        other.action(TextViewerBase::ZoomIn)->trigger();
        QCOMPARE(other.panel()->font().pixelSize(), 13);
        QCOMPARE(s->getIni(QStringLiteral("Text/point_size")).toInt(), 12);
        auto main = textui::context(path, true);
        TextViewer4Chunk view(main.get());
        view.load(nullptr);
        view.action(TextViewerBase::ZoomIn)->trigger();
        QCOMPARE(s->getIni(QStringLiteral("Text/point_size")).toInt(), 13);
        // Restores the size, so tests that load a view later start from 12 again.
        s->setIni(QStringLiteral("Text/point_size"), 12);
    }
};

GLIM_TEST_CLASS(TstTextPanels)
#include "tst_textpanels.moc"
