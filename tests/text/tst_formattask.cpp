// JSON and XML formatting for the featured view: the exact indented output, parse errors with their line and
// column as the format page shows them (JSON columns in characters of the editor, not bytes), the caret moved to
// the error's line, and the run on its own thread with its owner's lifetime.
#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "viewers/text/FeaturedView/formattask.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

class TestFormatTask : public QObject {
    Q_OBJECT

private slots:
    void jsonOutput_data();
    void jsonOutput();
    void jsonErrorPosition_data();
    void jsonErrorPosition();
    void errorPositionEdges_data();
    void errorPositionEdges();
    void xmlOutput_data();
    void xmlOutput();
    void xmlErrors_data();
    void xmlErrors();
    void xmlEntitiesThatStandForTooMuch_data();
    void xmlEntitiesThatStandForTooMuch();
    void inputFromEditor();
    void failurePage();
    void logLines_data();
    void logLines();
    void runsOnItsOwnThread();
    void stopBeforeStartLeavesResultUnformatted();
    void ownerGoneDropsResult();
    void deepNestingIsAFormatError_data();
    void deepNestingIsAFormatError();
    void indentationIsBounded_data();
    void indentationIsBounded();
};

namespace {

FormatResult formatted(const QByteArray& input, bool isJson)
{
    FormatResult r;
    FormatTask::format(input, isJson, r);
    return r;
}

} // namespace

void TestFormatTask::jsonOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("keys in the document's order") << QByteArray(R"({"b":1,"a":"x","c":{"z":2,"y":3}})")
                                                  << QByteArray("{\n    \"b\": 1,\n    \"a\": \"x\",\n    \"c\": {\n"
                                                                "        \"z\": 2,\n        \"y\": 3\n    }\n}\n");
    QTest::newRow("strings and numbers as written")
        << QByteArray(R"({"s":"a,{\"}:[ \\","n":[12345678901234567890,1.0e2,-0]})")
        << QByteArray(
               "{\n    \"s\": \"a,{\\\"}:[ \\\\\",\n    \"n\": [\n        12345678901234567890,\n        1.0e2,\n"
               "        -0\n    ]\n}\n");
    QTest::newRow("nested and empty")
        << QByteArray(R"({"a":[1,{"k":null}],"e":{},"f":[]})")
        << QByteArray("{\n    \"a\": [\n        1,\n        {\n            \"k\": null\n        }\n    ],\n"
                      "    \"e\": {\n    },\n    \"f\": [\n    ]\n}\n");
    QTest::newRow("top-level array, spread over lines")
        << QByteArray("[\r\n  true,\r\n\tfalse, 1.5 ]") << QByteArray("[\n    true,\n    false,\n    1.5\n]\n");
    QTest::newRow("non-ASCII kept") << QByteArray("{\"\xC3\xA9\":\"\xE2\x82\xAC\xF0\x9F\x98\x80\"}")
                                    << QByteArray("{\n    \"\xC3\xA9\": \"\xE2\x82\xAC\xF0\x9F\x98\x80\"\n}\n");
}

void TestFormatTask::jsonOutput()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const FormatResult r = formatted(input, true);
    QVERIFY(r.ok);
    QCOMPARE(r.text, expected);
    QVERIFY(r.reason.isEmpty());
    QCOMPARE(r.errorOffset, -1);
}

void TestFormatTask::jsonErrorPosition_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // The column is where the editor's caret column reads at the error: characters of the text as shown, with a
    // character outside the basic plane counting as its two UTF-16 units, as everywhere in the editor.
    QTest::newRow("ascii, line 1") << QByteArray(R"({"a": x})") << "illegal number" << 1 << 7;
    QTest::newRow("2-byte before error") << QByteArray("{\"\xC3\xA9\xC3\xA9\": x}") << "illegal number" << 1 << 8;
    QTest::newRow("3-byte before error") << QByteArray("{\"\xE2\x82\xAC\": x}") << "illegal number" << 1 << 7;
    QTest::newRow("4-byte before error") << QByteArray("{\"\xF0\x9F\x98\x80\": x}") << "illegal number" << 1 << 8;
    QTest::newRow("middle of line 3") << QByteArray("{\n  \"a\": 1,\n  \"b\": [1, ?, 3]\n}") << "illegal number" << 3
                                      << 12;
    QTest::newRow("line 3 after multi-byte lines")
        << QByteArray("{\n\"\xC3\x84\": \"\xE6\x97\xA5\xE6\x9C\xAC\",\n\"\xE2\x82\xAC\xF0\x9F\x98\x80\": x}")
        << "illegal number" << 3 << 8;
    QTest::newRow("error at the very end") << QByteArray("[1,2") << "invalid termination by number" << 1 << 5;
    QTest::newRow("empty text") << QByteArray() << "illegal value" << 1 << 1;
}

void TestFormatTask::jsonErrorPosition()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, reason);
    QFETCH(int, line);
    QFETCH(int, column);
    const FormatResult r = formatted(input, true);
    QVERIFY(!r.ok);
    QVERIFY(r.text.isEmpty());
    QCOMPARE(r.reason, reason);
    QVERIFY(r.errorOffset >= 0);

    QPlainTextEdit source;
    source.setPlainText(QString::fromUtf8(input));
    const glim_text::FormatErrorPosition pos = glim_text::formatErrorPosition(r, source.document());
    QCOMPARE(pos.line, line);
    QCOMPARE(pos.column, column);

    // The caret goes to the start of the error's line, and the page names the same place.
    const QString page = glim_text::applyFormatFailure(r, &source);
    QCOMPARE(source.textCursor().blockNumber(), line - 1);
    QCOMPARE(source.textCursor().positionInBlock(), 0);
    QVERIFY(!source.textCursor().hasSelection());
    QCOMPARE(page, glim_text::formatFailureText(reason, line, column));
}

void TestFormatTask::errorPositionEdges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorOffset");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<int>("errorColumn");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("no offset, no position") << "ab\ncd" << -1 << 0 << 0 << 0 << 0;
    QTest::newRow("no offset, XML position kept") << "ab\ncd" << -1 << 7 << 9 << 7 << 9;
    QTest::newRow("offset past the text") << "ab\ncd" << 500 << 0 << 0 << 2 << 3;
    QTest::newRow("offset on a line start") << "ab\ncd" << 3 << 0 << 0 << 2 << 1;
}

void TestFormatTask::errorPositionEdges()
{
    QFETCH(QString, text);
    QFETCH(int, errorOffset);
    QFETCH(int, errorLine);
    QFETCH(int, errorColumn);
    QFETCH(int, line);
    QFETCH(int, column);
    FormatResult r;
    r.errorOffset = errorOffset;
    r.errorLine = errorLine;
    r.errorColumn = errorColumn;
    QTextDocument doc(text);
    const glim_text::FormatErrorPosition pos = glim_text::formatErrorPosition(r, &doc);
    QCOMPARE(pos.line, line);
    QCOMPARE(pos.column, column);
}

void TestFormatTask::xmlOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("re-indented by four") << QByteArray("<a><b x=\"1\">t</b><c><d/></c></a>")
                                         << QByteArray(
                                                "<a>\n    <b x=\"1\">t</b>\n    <c>\n        <d/>\n    </c>\n</a>\n");
    QTest::newRow("old indentation replaced")
        << QByteArray("<a>\n  <b/>\n\t\t<c>x</c>\n</a>\n") << QByteArray("<a>\n    <b/>\n    <c>x</c>\n</a>\n");
    // The editor's text arrives as UTF-8 whatever the declaration names; the declaration stays as written and the
    // characters as shown.
    const QByteArray body = "<a><b>\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5</b></a>";
    const QByteArray out = "<a>\n    <b>\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5</b>\n</a>\n";
    for (const char* enc : {"UTF-8", "ISO-8859-1", "windows-1252", "Shift_JIS", "UTF-16"})
        QTest::addRow("declared %s", enc) << ("<?xml version=\"1.0\" encoding=\"" + QByteArray(enc) + "\"?>" + body)
                                          << ("<?xml version='1.0' encoding='" + QByteArray(enc) + "'?>\n" + out);
}

void TestFormatTask::xmlOutput()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const FormatResult r = formatted(input, false);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(r.text, expected);
}

void TestFormatTask::xmlErrors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("unclosed element") << QByteArray("<a>\n<b>\n</a>") << "Opening and ending tag mismatch." << 3 << 4;
    QTest::newRow("columns in characters")
        << QByteArray("<a>\n  <\xC3\xA9\xC3\xBC><b></a>") << "Opening and ending tag mismatch." << 2 << 13;
    QTest::newRow("second root") << QByteArray("<a></a><b/>") << "Extra content at end of document." << 1 << 11;
    QTest::newRow("unknown entity") << QByteArray("<a>&foo;</a>") << "Entity 'foo' not declared." << 1 << 8;
}

void TestFormatTask::xmlErrors()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, reason);
    QFETCH(int, line);
    QFETCH(int, column);
    const FormatResult r = formatted(input, false);
    QVERIFY(!r.ok);
    QCOMPARE(r.reason, reason);
    QCOMPARE(r.errorOffset, -1);
    QCOMPARE(r.errorLine, line);
    QCOMPARE(r.errorColumn, column);

    // The parser's position is shown unchanged, and the caret goes to that line.
    QPlainTextEdit source;
    source.setPlainText(QString::fromUtf8(input));
    const QString page = glim_text::applyFormatFailure(r, &source);
    QCOMPARE(page, glim_text::formatFailureText(reason, line, column));
    QCOMPARE(source.textCursor().blockNumber(), line - 1);
    QCOMPARE(source.textCursor().positionInBlock(), 0);
}

void TestFormatTask::xmlEntitiesThatStandForTooMuch_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("formats");
    QByteArray laughs = "<!DOCTYPE a [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 6; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    const QByteArray wide = "<!DOCTYPE a [<!ENTITY w \"" + QByteArray(4000, 'w') + "\">]>";
    QTest::newRow("entities made of entities") << laughs + "]><a>&l6;</a>" << false;
    QTest::newRow("a long entity used very often") << wide + "<a>" + QByteArray("&w;").repeated(300) + "</a>" << false;
    QTest::newRow("a long entity used a few times") << wide + "<a>&w;&w;</a>" << true;
}

void TestFormatTask::xmlEntitiesThatStandForTooMuch()
{
    // Either reader of the formatter would expand every use; the text is refused before either reads it.
    QFETCH(QByteArray, input);
    QFETCH(bool, formats);
    const FormatResult r = formatted(input, false);
    QCOMPARE(r.ok, formats);
    if (!formats)
        QCOMPARE(r.reason, QStringLiteral("The document declares entities that stand for too much text to format."));
}

void TestFormatTask::inputFromEditor()
{
    // No-break spaces and line separators inside strings are values, not layout: they reach the formatter as they
    // are; only the lines are joined with line feeds.
    const QString text = QStringLiteral("{\"a\": \"x\u00a0y\u2028z\",\n\"b\": 1}\n");
    QPlainTextEdit source;
    source.setPlainText(text);
    const QByteArray input = glim_text::formatInput(&source);
    QCOMPARE(input, text.toUtf8());
    const FormatResult r = formatted(input, true);
    QVERIFY(r.ok);
    QCOMPARE(r.text, QStringLiteral("{\n    \"a\": \"x\u00a0y\u2028z\",\n    \"b\": 1\n}\n").toUtf8());
    QVERIFY(glim_text::formatInput(nullptr).isEmpty());
}

void TestFormatTask::failurePage()
{
    QCOMPARE(glim_text::formatFailureText(QStringLiteral("illegal value"), 3, 12),
             QStringLiteral("Format failed.\n\nReason: illegal value\nLine: 3 \tColumn: 12"));
    // A reason that looks like a placeholder is shown as it is.
    QCOMPARE(glim_text::formatFailureText(QStringLiteral("%1 %2"), 0, 0),
             QStringLiteral("Format failed.\n\nReason: %1 %2\nLine: 0 \tColumn: 0"));

    // An error line past the end of the text leaves the caret at the end.
    FormatResult r;
    r.reason = QStringLiteral("x");
    r.errorLine = 40;
    r.errorColumn = 2;
    QPlainTextEdit source;
    source.setPlainText(QStringLiteral("one\ntwo"));
    glim_text::applyFormatFailure(r, &source);
    QCOMPARE(source.textCursor().position(), 7);
}

void TestFormatTask::logLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("isJson");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("json") << QByteArray("[1]") << true << QStringList{"parse json", "format done"};
    QTest::newRow("json error") << QByteArray("[1") << true << QStringList{"parse json"};
    QTest::newRow("xml") << QByteArray("<a/>") << false << QStringList{"parse xml", "save xml", "format done"};
}

void TestFormatTask::logLines()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, isJson);
    QFETCH(QStringList, steps);
    // Each step's line, with the time it took; a missing line fails the test, and so does any warning.
    for (const QString& step : steps)
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(QStringLiteral("^\\[text\\] \\[code\\.featured\\] \\[fmt\\] %1 \\d+ ms$").arg(step)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    auto* task = new FormatTask;
    task->input = input;
    task->isJson = isJson;
    task->result = QSharedPointer<FormatResult>::create();
    QPointer<FormatTask> watch(task);
    task->run();
    QVERIFY(watch); // deleted later, through the event loop
    QTRY_VERIFY(!watch);
}

void TestFormatTask::runsOnItsOwnThread()
{
    QObject owner;
    QSharedPointer<FormatResult> got;
    QThread* handlerThread = nullptr;
    int calls = 0;
    glim_text::startFormatTask(QByteArray(R"([1,{"a":2}])"), true, &owner, [&](QSharedPointer<FormatResult> r) {
        got = r;
        handlerThread = QThread::currentThread();
        ++calls;
    });
    QVERIFY(!got); // the result arrives through the event loop, never at once
    QTRY_COMPARE(calls, 1);
    QCOMPARE(handlerThread, QThread::currentThread());
    QVERIFY(got->ok);
    QCOMPARE(got->text, QByteArray("[\n    1,\n    {\n        \"a\": 2\n    }\n]\n"));

    // An XML run with an error comes back the same way.
    calls = 0;
    glim_text::startFormatTask(QByteArray("<a>"), false, &owner, [&](QSharedPointer<FormatResult> r) {
        got = r;
        ++calls;
    });
    QTRY_COMPARE(calls, 1);
    QVERIFY(!got->ok);
    QCOMPARE(got->reason, QStringLiteral("Premature end of document."));
    QCOMPARE(got->errorLine, 1);
}

void TestFormatTask::stopBeforeStartLeavesResultUnformatted()
{
    // A stop asked for before the task begins: nothing is parsed, the task still deletes itself and so ends the
    // thread.
    auto* thread = new GlimThread;
    auto* task = new FormatTask;
    task->input = QByteArray(R"({"a":1})");
    task->isJson = true;
    task->result = QSharedPointer<FormatResult>::create();
    const QSharedPointer<FormatResult> result = task->result;
    QPointer<FormatTask> watch(task);
    QObject::connect(
        thread, &QThread::started, thread, [thread] { thread->requestInterruption(); }, Qt::DirectConnection);
    QObject::connect(thread, &QThread::started, task, &FormatTask::run);
    QObject::connect(task, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    QSignalSpy finished(thread, &QThread::finished);
    task->moveToThread(thread);
    thread->start();
    QVERIFY(finished.wait(5000));
    QVERIFY(!watch);
    QVERIFY(!result->ok);
    QVERIFY(result->text.isEmpty());
    QVERIFY(result->reason.isEmpty());
    delete thread;
}

void TestFormatTask::ownerGoneDropsResult()
{
    // A large document keeps the worker busy while its owner goes away: the handler never runs, and the result is
    // released by the task and the thread on their own.
    QByteArray big = "[";
    for (int i = 0; i < 200000; ++i)
        big += R"({"k":"value","n":12345},)";
    big += "0]";
    QWeakPointer<FormatResult> weak;
    int calls = 0;
    {
        QObject owner;
        weak = glim_text::startFormatTask(big, true, &owner, [&](QSharedPointer<FormatResult>) { ++calls; });
        QVERIFY(!weak.isNull());
    }
    // The task lets go of the result when it is deleted at the end of its run, the dropped handler with the owner.
    QTRY_VERIFY_WITH_TIMEOUT(weak.isNull(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

GLIM_TEST_CLASS(TestFormatTask)
void TestFormatTask::deepNestingIsAFormatError_data()
{
    // One opening per line, so the refused level is the line it sits on.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("isJson");
    const int depth = 5000;
    QTest::newRow("xml") << QByteArray("<e>\n").repeated(depth) + QByteArray("</e>").repeated(depth) << false;
    QTest::newRow("json") << QByteArray("[\n").repeated(depth) + QByteArray("]").repeated(depth) << true;
}

void TestFormatTask::deepNestingIsAFormatError()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, isJson);
    // On the worker thread, where the run really happens.
    QObject owner;
    QSharedPointer<FormatResult> got;
    glim_text::startFormatTask(input, isJson, &owner, [&](QSharedPointer<FormatResult> r) { got = r; });
    QTRY_VERIFY_WITH_TIMEOUT(got, 30000);
    QVERIFY(!got->ok);
    QVERIFY(got->text.isEmpty());
    QVERIFY2(got->reason.contains(QLatin1String("nested")), qPrintable(got->reason));

    QPlainTextEdit source;
    source.setPlainText(QString::fromUtf8(input));
    const glim_text::FormatErrorPosition pos = glim_text::formatErrorPosition(*got, source.document());
    QCOMPARE(pos.line, FormatTask::MaxNestingDepth + 1);
    QVERIFY(pos.column >= 1 && pos.column <= 4);
    QCOMPARE(glim_text::applyFormatFailure(*got, &source),
             glim_text::formatFailureText(got->reason, pos.line, pos.column));
}

// Many items just under the nesting limit: each line of the output carries 2,000 spaces. Past the bound on what the
// indentation adds the run is refused before the output grows, below it the text comes out whole.
void TestFormatTask::indentationIsBounded_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("isJson");
    QTest::addColumn<bool>("ok");
    const int depth = FormatTask::MaxNestingDepth - 12;
    const auto xml = [depth](int items) {
        return QByteArray("<e>").repeated(depth) + QByteArray("<b/>").repeated(items) +
               QByteArray("</e>").repeated(depth);
    };
    const auto json = [depth](int items) {
        return QByteArray("[").repeated(depth) + QByteArray("1,").repeated(items) + "1" +
               QByteArray("]").repeated(depth);
    };
    const int past = int(FormatTask::MaxIndentBytes / (depth * 4)) + 1000;
    QTest::newRow("xml past the bound") << xml(past) << false << false;
    QTest::newRow("json past the bound") << json(past) << true << false;
    QTest::newRow("xml below the bound") << xml(past / 8) << false << true;
    QTest::newRow("json below the bound") << json(past / 8) << true << true;
}

void TestFormatTask::indentationIsBounded()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, isJson);
    QFETCH(bool, ok);
    FormatResult result;
    FormatTask::format(input, isJson, result);
    QCOMPARE(result.ok, ok);
    if (!ok) {
        QVERIFY(result.text.isEmpty());
        QVERIFY2(result.reason.contains(QLatin1String("Indenting")), qPrintable(result.reason));
        return;
    }
    // The innermost items sit at the depth's indentation, one a line.
    const QByteArray item = '\n' + QByteArray(qsizetype(FormatTask::MaxNestingDepth - 12) * 4, ' ') +
                            (isJson ? QByteArray("1,") : QByteArray("<b/>"));
    QVERIFY(result.text.count(item) >= input.count(isJson ? "1," : "<b/>") - 1);
    QVERIFY(result.text.size() < FormatTask::MaxIndentBytes + input.size());
}

#include "tst_formattask.moc"
