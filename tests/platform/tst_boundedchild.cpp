// The bounded child runner: how each way a child can end is told, its input and output, the limits it runs under,
// and a run stopped by its caller.

#include "platform/boundedchild.h"
#include "platform/core/processes.h"
#include "support/testsupport.h"

#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>

using glim::platform::BoundedChildLimits;
using glim::platform::BoundedChildResult;
using End = BoundedChildResult::End;

Q_DECLARE_METATYPE(End)

class TstBoundedChild : public QObject {
    Q_OBJECT
private slots:
    void endsTold_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<qint64>("maxOutput");
        QTest::addColumn<int>("wallMs");
        QTest::addColumn<End>("end");
        QTest::addColumn<int>("codeOrSignal");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("exit code") << "exit 3" << QByteArray() << 5 << qint64(1000) << 0 << End::Exited << 3
                                   << QByteArray();
        QTest::newRow("input to output") << "cat" << QByteArray("hello\n") << 5 << qint64(1000) << 0 << End::Exited
                                         << 0 << QByteArray("hello\n");
        QTest::newRow("the limits it runs under")
            << "ulimit -v; ulimit -t; echo $MALLOC_ARENA_MAX" << QByteArray() << 3 << qint64(1000) << 0
            << End::Exited << 0 << QByteArray("262144\n3\n2\n");
        QTest::newRow("crash") << "kill -SEGV $$" << QByteArray() << 5 << qint64(1000) << 0 << End::Signalled
                               << int(SIGSEGV) << QByteArray();
        QTest::newRow("processor time") << "while :; do :; done" << QByteArray() << 1 << qint64(1000) << 0
                                        << End::CpuLimit << 0 << QByteArray();
        QTest::newRow("too much output") << "yes" << QByteArray() << 5 << qint64(1000) << 0 << End::OutputLimit
                                         << 0 << QByteArray();
        QTest::newRow("deadline") << "sleep 30" << QByteArray() << 5 << qint64(1000) << 200 << End::TimedOut << 0
                                  << QByteArray();
    }
    void endsTold()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, input);
        QFETCH(int, cpuSeconds);
        QFETCH(qint64, maxOutput);
        QFETCH(int, wallMs);
        QFETCH(End, end);
        QFETCH(int, codeOrSignal);
        QFETCH(QByteArray, output);
        BoundedChildLimits limits;
        limits.maxAddressSpace = 256ll * 1024 * 1024;
        limits.cpuSeconds = cpuSeconds;
        limits.maxOutputBytes = maxOutput;
        limits.wallMs = wallMs;
        const BoundedChildResult r =
            glim::platform::runBoundedChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, input, limits);
        QCOMPARE(int(r.end), int(end));
        if (end == End::Exited)
            QCOMPARE(r.exitCode, codeOrSignal);
        if (end == End::Signalled)
            QCOMPARE(r.signal, codeOrSignal);
        if (end == End::OutputLimit)
            QVERIFY(r.output.size() <= maxOutput);
        else
            QCOMPARE(r.output, output);
    }

    void missingProgram()
    {
        const BoundedChildResult r = glim::platform::runBoundedChild(QStringLiteral("/nonexistent/program"), {}, {}, {});
        QCOMPARE(int(r.end), int(End::NotStarted));
    }

    void cancelKillsTheGroup()
    {
        // The child and what it started in its group end as soon as the caller no longer wants them.
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("sleeper");
        std::atomic_bool cancel{false};
        BoundedChildResult r;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            r = glim::platform::runBoundedChild(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $! > '%1'; wait").arg(pidFile)}, {}, {},
                &cancel);
        }));
        thread->start();
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t sleeper = pid_t(f.readAll().trimmed().toInt());
        QVERIFY(sleeper > 0);
        cancel.store(true);
        QTRY_VERIFY(thread->isFinished());
        QCOMPARE(int(r.end), int(End::Cancelled));
        QTRY_VERIFY(!glim::platform::isOwnProcess(sleeper));
    }
};

GLIM_TEST_CLASS(TstBoundedChild)
#include "tst_boundedchild.moc"
