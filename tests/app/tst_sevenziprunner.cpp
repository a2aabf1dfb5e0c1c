// The 7-Zip runner: how each run ends, what reaches the program and what comes back, with stand-in programs.
#include "services/sevenziprunner.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using End = glim_sevenzip::Outcome::End;

QString writeStandIn(const QString& folder, const QByteArray& body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("fake7z"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TstSevenZipRunner : public QObject {
    Q_OBJECT
private slots:
    void ends_data()
    {
        QTest::addColumn<QByteArray>("body"); // the stand-in's script; empty: no program at all
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("callerStops"); // "", "at start", "after output", "cancel at start"
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        const QStringList none;
        QTest::newRow("output in slices") << QByteArray("printf ab; sleep 0.1; printf cd") << none << 20000 << ""
                                          << int(End::Done) << 0 << QByteArray("abcd");
        QTest::newRow("arguments as given, never through a shell")
            << QByteArray("printf '%s|' \"$@\"") << QStringList{"x", "--", "a b", "$HOME;`id`"} << 20000 << ""
            << int(End::Done) << 0 << QByteArray("x|--|a b|$HOME;`id`|");
        // Standard input open would leave cat waiting until the limit.
        QTest::newRow("standard input closed")
            << QByteArray("cat; printf end") << none << 20000 << "" << int(End::Done) << 0 << QByteArray("end");
        QTest::newRow("exit code") << QByteArray("printf partial; exit 2") << none << 20000 << "" << int(End::Failed)
                                   << 2 << QByteArray("partial");
        QTest::newRow("killed by a signal")
            << QByteArray("kill -9 $$") << none << 20000 << "" << int(End::Failed) << -1 << QByteArray();
        QTest::newRow("past the time limit")
            << QByteArray("exec sleep 60") << none << 200 << "" << int(End::TimedOut) << -1 << QByteArray();
        QTest::newRow("stopped by the output's reader")
            << QByteArray("exec yes") << none << 20000 << "after output" << int(End::Stopped) << -1 << QByteArray();
        QTest::newRow("stopped before the output is read")
            << QByteArray("exec sleep 60") << none << 20000 << "at start" << int(End::Stopped) << -1 << QByteArray();
        QTest::newRow("cancelled") << QByteArray("exec sleep 60") << none << 20000 << "cancel at start"
                                   << int(End::Cancelled) << -1 << QByteArray();
        QTest::newRow("no program") << QByteArray() << none << 20000 << "" << int(End::NotStarted) << -1
                                    << QByteArray();
    }
    void ends()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, arguments);
        QFETCH(int, limitMs);
        QFETCH(QString, callerStops);
        QFETCH(int, end);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        std::atomic_bool cancelled{false};
        QByteArray got;
        glim_sevenzip::Run run;
        run.program = body.isEmpty() ? dir.filePath(QStringLiteral("missing")) : writeStandIn(dir.path(), body);
        run.arguments = arguments;
        run.timeLimitMs = limitMs;
        run.cancelled = &cancelled;
        run.started = [&] {
            if (callerStops == QLatin1String("cancel at start"))
                cancelled = true;
            return callerStops != QLatin1String("at start");
        };
        run.output = [&](QByteArrayView chunk) {
            got.append(chunk);
            return callerStops != QLatin1String("after output") || got.isEmpty();
        };
        const glim_sevenzip::Outcome outcome = glim_sevenzip::run(run);
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.ok(), end == int(End::Done));
        QCOMPARE(outcome.error.isEmpty(), end != int(End::NotStarted));
        if (callerStops.isEmpty())
            QCOMPARE(got, output);
    }

    // The program the callers run: the bundled one beside the programs, or the one stand-in while it is set.
    void program()
    {
        const QString bundled = glim_sevenzip::program();
        QVERIFY(bundled.endsWith(QLatin1String("/plugins/7z")));
        glim_sevenzip::setProgram(QStringLiteral("/stand/in"));
        QCOMPARE(glim_sevenzip::program(), QStringLiteral("/stand/in"));
        glim_sevenzip::setProgram({});
        QCOMPARE(glim_sevenzip::program(), bundled);
    }
};

GLIM_TEST_CLASS(TstSevenZipRunner)
#include "tst_sevenziprunner.moc"
