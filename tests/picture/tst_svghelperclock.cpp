// A render helper that waits without working uses no processor time, so only its clock ends it: the rendering then
// fails with the reason, and no helper is left waiting. Here every helper started waits on its font configuration,
// a pipe no one writes to, as it would on any file it waits for.

#include "platform/core/processes.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class SvgHelperClockTest : public QObject {
    Q_OBJECT
private slots:
    void waitingHelperEndsOnTheClock()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fonts.conf");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A helper already running has read its configuration: only fresh ones wait.
        QCOMPARE(svgSpareHelperPid(), 0);
        const QByteArray before = qgetenv("FONTCONFIG_FILE");
        const bool had = qEnvironmentVariableIsSet("FONTCONFIG_FILE");
        qputenv("FONTCONFIG_FILE", QFile::encodeName(fifo));
        const QByteArray words = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='20'>"
                                 "<text x='2' y='16' font-size='12'>Words</text></svg>";
        const SvgRenderOutcome outcome = renderSvgInHelper(words, QString(), {QSize(64, 20), {}, {}});
        QCOMPARE(int(outcome.status), int(SvgRenderOutcome::Status::Failed));
        QCOMPARE(outcome.error,
                 svgRenderFailureText(QStringLiteral("it took more than %1 seconds").arg(kSvgHelperWallSeconds)));
        QVERIFY(outcome.helperPid != 0);
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(outcome.helperPid)));
        // The spare asked for meanwhile waits the same way: it goes before the environment is put back, so that
        // the helpers after this test start as usual.
        QTRY_VERIFY(svgSpareHelperPid() != 0);
        const qint64 spare = svgSpareHelperPid();
        QVERIFY(glimtest::holdFound(spare, QStringLiteral("glimsvghelper")).signal(SIGKILL));
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(spare)));
        if (had)
            qputenv("FONTCONFIG_FILE", before);
        else
            qunsetenv("FONTCONFIG_FILE");
    }
};

GLIM_TEST_CLASS(SvgHelperClockTest)
#include "tst_svghelperclock.moc"
