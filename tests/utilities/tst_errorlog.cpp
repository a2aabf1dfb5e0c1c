/*
 * Checks how a source path is shortened for the log and what a GLIM_ERROR line looks like. The
 * form test swaps in a message handler that collects lines in g_lines, logs once, and puts the
 * former handler back before it compares.
 */
#include "support/testsupport.h"
#include "utilities/errorlog.h"

#include <QTest>

Q_LOGGING_CATEGORY(lcErrorLogTest, "glim.test.errorlog")

namespace {
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Keeps warnings of this test's own category; other messages that arrive while it is installed are
// dropped, not passed on to g_previous.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "glim.test.errorlog") == 0)
        g_lines.append(message);
}
} // namespace

class TstErrorLog : public QObject {
    Q_OBJECT
private slots:
    void sourceNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "src/ui/mainwnd.cpp" << "src/ui/mainwnd";
        QTest::newRow("two dots") << "src/viewers/a.b.cpp" << "src/viewers/a.b";
        QTest::newRow("dotted folder") << "src/v1.2/file" << "src/v1.2/file";
        QTest::newRow("header") << "src/utilities/errorlog.h" << "src/utilities/errorlog";
        QTest::newRow("from the build folder") << "../src/ui/mainwnd.cpp" << "src/ui/mainwnd";
        QTest::newRow("absolute") << "/home/u/glim/tests/ui/tst_x.cpp" << "tests/ui/tst_x";
        // The first src folder belongs to the checkout's location, so the name must start at the
        // later one.
        QTest::newRow("checkout under a src folder") << "/home/u/src/glim/src/ui/x.h" << "src/ui/x";
    }
    void sourceNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        // Held in a variable because the name is read as a pointer and a length, which may point
        // into these bytes.
        const QByteArray bytes = file.toLatin1();
        const glim_log::SourceName name = glim_log::sourceName(bytes.constData());
        QCOMPARE(QString::fromLatin1(name.text, name.size), expected);
    }

    // The line carries the marker, the line number, the file relative to the source root without quotes or
    // extension, and the function, in that order, then the message.
    void errorLineForm()
    {
        g_lines.clear();
        g_previous = qInstallMessageHandler(capture);
        // The logging statement must stay on the very next line, or the expected number is off.
        const int line = __LINE__ + 1;
        GLIM_ERROR(lcErrorLogTest) << "failed" << 42;
        // Restored before the checks, since a failing QCOMPARE returns at once and would leave
        // capture() installed.
        qInstallMessageHandler(g_previous);
        QCOMPARE(g_lines.size(), 1);
        const QString expectedStart = QStringLiteral("ERROR %1 tests/utilities/tst_errorlog ").arg(line);
        QVERIFY2(g_lines.first().startsWith(expectedStart), qPrintable(g_lines.first()));
        QVERIFY2(g_lines.first().contains(QLatin1String("errorLineForm")), qPrintable(g_lines.first()));
        QVERIFY2(g_lines.first().endsWith(QLatin1String(" failed 42")), qPrintable(g_lines.first()));
    }
};

GLIM_TEST_CLASS(TstErrorLog)
#include "tst_errorlog.moc"
