// GlimViewer on a generated 1 GiB log, scrolled to the middle by a click on the scroll bar, as a person would see it.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& args)
{
    QByteArray out;
    glimtest::runProgram(program, args, &out, 10000);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

class TstGlimViewerHugeLog : public QObject {
    Q_OBJECT
private slots:
    void middleOfAOneGibLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + QStringLiteral("/service.log");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray block;
            qint64 n = 0;
            while (block.size() < (1 << 20) - 80) {
                block += QByteArray("2026-12-17 09:41:")
                             .append(QByteArray::number(10 + n % 50))
                             .append(" INFO  [worker-")
                             .append(QByteArray::number(n % 8))
                             .append("] request served in ")
                             .append(QByteArray::number(n % 97))
                             .append(" ms\n");
                ++n;
            }
            for (int i = 0; i < 1024; ++i)
                QVERIFY(f.write(block) == block.size());
        }
        QVERIFY(QFileInfo(path).size() >= (qint64(1) << 30) - (qint64(1) << 17));

        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), path});
        viewer.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());

        // The viewer's window, then its log saying the view has loaded.
        QString xid;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(xid = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--pid"), QString::number(viewer.pid())})
                        .section(QLatin1Char('\n'), 0, 0))
                 .isEmpty(),
            20000);
        const QString log = QDir::tempPath() + QStringLiteral("/Glim-%1/glim.log").arg(::getuid());
        auto loaded = [&log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("[load] onLoaded end");
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 30000);

        // A click at the middle of the minimap (the right-hand strip) jumps there.
        const QString geometry =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), xid});
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : geometry.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                w = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                h = value.toInt();
        }
        QVERIFY(w > 200 && h > 200);
        const QString shots = glimtest::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        auto grab = [&](const QString& file) {
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                               QStringLiteral("%1x%2+%3+%4").arg(w).arg(h).arg(x).arg(y), file});
            return QImage(file);
        };
        // The first paints are over once two grabs in a row agree.
        QImage top;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage previous = top;
                top = grab(shots + QStringLiteral("/glimviewer-1gib-log-top.png"));
                return !top.isNull() && top == previous;
            }(),
            20000);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(x + w * 88 / 100),
                                    QString::number(y + h / 2), QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        // The line numbers at the left go from 1, 2, 3 … to numbers in the millions: the text area changes.
        const QRect numbers(0, h / 10, w / 10, h / 2);
        QImage middle;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                middle = grab(shots + QStringLiteral("/glimviewer-1gib-log-middle.png"));
                return !middle.isNull() && middle.size() == top.size() && middle.copy(numbers) != top.copy(numbers);
            }(),
            20000);
        QVERIFY(viewer.isRunning());
    }
};

GLIM_TEST_CLASS(TstGlimViewerHugeLog)
#include "tst_glimviewerhugelog.moc"
