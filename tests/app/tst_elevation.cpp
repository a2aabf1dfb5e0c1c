#include "external/utils/winadminaccess.h"
#include "platform/elevation.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_lines;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_lines << msg;
}
} // namespace

class TstElevation : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void init()
    {
        g_lines.clear();
        qunsetenv("GLIM_EMU_ELEVATED");
        qunsetenv("GLIM_EMU_ELEVATION");
    }
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        qunsetenv("GLIM_EMU_ELEVATED");
        qunsetenv("GLIM_EMU_ELEVATION");
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("plain path") << "C:\\Temp"
                                    << "C:\\Temp";
        QTest::newRow("blank, trailing backslash doubled") << "C:\\My Files\\"
                                                           << "\"C:\\My Files\\\\\"";
        QTest::newRow("inner quote") << "a\"b"
                                     << "\"a\\\"b\"";
        QTest::newRow("backslash before quote") << "a\\\"b"
                                                << "\"a\\\\\\\"b\"";
        QTest::newRow("tab quoted") << "a\tb"
                                    << "\"a\tb\"";
        QTest::newRow("line feed alone not quoted") << "a\nb"
                                                    << "a\nb";
        QTest::newRow("inner backslashes kept") << "a b\\c"
                                                << "\"a b\\c\"";
        QTest::newRow("two trailing backslashes") << "x y\\\\"
                                                  << "\"x y\\\\\\\\\"";
    }
    void quoting()
    {
        QFETCH(QString, arg);
        QFETCH(QString, quoted);
        QCOMPARE(quoteCommandLineArgument(arg), quoted);
    }

    void errorText()
    {
        QCOMPARE(winErrorText(5), QString("Access is denied."));
        QVERIFY(!winErrorText(1223).isEmpty());
        QVERIFY(!winErrorText(1223).endsWith('\n'));
        QCOMPARE(winErrorText(0xdeadbeefu), QString("Unknown Error: 0xdeadbeef"));
    }

    void adminRightsFollowTheEmulation()
    {
        QVERIFY(!hasAdminRights());
        qputenv("GLIM_EMU_ELEVATED", "1");
        QVERIFY(hasAdminRights());
    }

    void runAndWaitGetsTheExitCode()
    {
        const QString prog = script("exit3.sh", "[ \"$GLIM_EMU_ELEVATED\" = 1 ] || exit 9\nexit 3");
        int code = -100;
        QVERIFY(runWithAdminAndWait(prog, {"a b"}, code));
        QCOMPARE(code, 3);
    }

    void declinedPromptLeavesTheCodeAlone()
    {
        qputenv("GLIM_EMU_ELEVATION", "decline");
        qInstallMessageHandler(capture);
        const QString prog = script("never.sh", "exit 0");
        int code = 42;
        QVERIFY(!runWithAdminAndWait(prog, {}, code));
        QCOMPARE(code, 42);
        QVERIFY(!runWithAdmin(prog, {}));
        const QString all = g_lines.join('\n');
        QVERIFY2(all.contains("admin request failed:"), qPrintable(all));
        QVERIFY(all.contains(winErrorText(1223)));
    }

    void argumentsReachTheChildAsAList()
    {
        const QString out = m_dir.filePath("args.txt");
        const QString prog = script("args.sh", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OUTFILE\"");
        qputenv("OUTFILE", out.toLocal8Bit());
        int code = -1;
        QVERIFY(runWithAdminAndWait(prog, {"a b", "$HOME", "x\"y", ";id"}, code));
        QCOMPARE(code, 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a b|$HOME|x\"y|;id|"));
    }

    void runWithUserClearsElevation()
    {
        qputenv("GLIM_EMU_ELEVATED", "1");
        const QString out = m_dir.filePath("user.txt");
        qputenv("OUTFILE", out.toLocal8Bit());
        const QString prog = script("user.sh", "printf '%s|%s' \"${GLIM_EMU_ELEVATED:-none}\" \"$PWD\" > \"$OUTFILE\"");
        QVERIFY(runWithUser(prog, {}));
        QTRY_VERIFY(QFile::exists(out) && QFileInfo(out).size() > 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(f.readAll());
        QVERIFY2(text.startsWith("none|"), qPrintable(text));
        QCOMPARE(text.section('|', 1), QDir::homePath());
    }
};

GLIM_TEST_CLASS(TstElevation)
#include "tst_elevation.moc"
