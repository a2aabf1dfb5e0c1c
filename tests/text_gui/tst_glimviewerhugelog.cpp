// GlimViewer on a generated 1 GiB log, scrolled to the middle by a click on the scroll bar, as a person would see it.
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
        QTRY_VERIFY_WITH_TIMEOUT(!(xid = glimtest::firstVisibleWindow(viewer.pid())).isEmpty(), 20000);
        auto loaded = [] { return glimtest::glimLogText().contains("[load] onLoaded end"); };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 30000);

        // A click at the middle of the minimap (the right-hand strip) jumps there.
        const QRect area = glimtest::windowGeometry(xid);
        const int x = area.x(), y = area.y(), w = area.width(), h = area.height();
        QVERIFY(w > 200 && h > 200);
        const QString shots = glimtest::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        auto grab = [&](const QString& file) { return glimtest::grabScreenArea(area, file); };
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
