// GlimViewer on Markdown files whose page can't be made: the viewer says why and the window moves on to the next
// viewer, without crashing (the failure report may delete the viewer at once) and without waiting for ever (a FIFO
// under a Markdown name).
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

QString fixtureDir()
{
    return glimtest::privateRoot() + QStringLiteral("/hostilemd");
}

} // namespace

class TstHostileMarkdown : public QObject {
    Q_OBJECT
private slots:
    void viewerFailsAndTheWindowGoesOn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: a FIFO
        QTest::addColumn<QString>("reason");     // in the failure toast
        QTest::newRow("nul byte") << "x.md" << QByteArray("# title\n\0binary\n", 16) << "not text";
        // Said before anything opens it, the property page taking the file.
        QTest::newRow("fifo") << "pipe.md" << QByteArray() << "\"pipe.md\" is a pipe, not a file";
    }
    void viewerFailsAndTheWindowGoesOn()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QDir().mkpath(fixtureDir());
        const QString path = fixtureDir() + QLatin1Char('/') + name;
        QFile::remove(path);
        if (content.isEmpty()) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        }

        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), path});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        // The HTML viewer fails with its reason, then another viewer takes the file and finishes loading.
        const auto settled = [&] {
            const QString log = viewer.log();
            const qsizetype failed = log.indexOf(QStringLiteral("onLoadFailed"));
            return failed >= 0 && log.indexOf(QStringLiteral("[load] onLoaded end"), failed) >= 0;
        };
        glimtest::waitUntil([&] { return settled() || !viewer.isRunning(); }, 60000);
        QVERIFY2(
            viewer.isRunning(),
            qPrintable(QStringLiteral("exit code %1, log:\n%2").arg(viewer.exitCode()).arg(viewer.log().right(3000))));
        QVERIFY2(settled(), qPrintable(viewer.log().right(3000)));
        QVERIFY2(viewer.log().contains(reason, Qt::CaseInsensitive), qPrintable(viewer.log().right(3000)));
        // Still answering: it ends on the request to end.
        QVERIFY(viewer.stop());
        QFile::remove(path);
    }
};

GLIM_TEST_CLASS(TstHostileMarkdown)
#include "tst_hostilemarkdown.moc"
