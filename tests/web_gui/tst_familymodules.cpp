// The programs bring the web engine (and the media libraries) in only with the first viewer of that family: a text
// file shows without either, and a page shown after the application object exists still loads through the preview
// scheme and renders its Markdown.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString writeFixture(const QString& name, const QByteArray& bytes)
{
    const QString dir = glimtest::privateRoot() + QStringLiteral("/webmodule");
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

// The libraries mapped into a running process of ours.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

} // namespace

class TestFamilyModules : public QObject {
    Q_OBJECT

private slots:
    void engineComesWithTheFirstPage_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown"); // the log line once the file is on screen
        QTest::addColumn<bool>("engine");

        const QByteArray html = "<!DOCTYPE html><html><body><h1>Module</h1><img src=\"dot.svg\"></body></html>";
        const QByteArray markdown = "# Module\n\nLoaded **on demand**.\n";
        for (const char* program : {"GlimViewer"}) {
            QTest::addRow("%s text", program)
                << program << "plain.txt" << QByteArray("just text\n") << "first text painted" << false;
            QTest::addRow("%s html", program)
                << program << "page.html" << html << "onWebLoaded true QUrl(\"glim-preview:" << true;
            QTest::addRow("%s markdown", program)
                << program << "readme.md" << markdown << "markdown loadFinished" << true;
        }
    }
    void engineComesWithTheFirstPage()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        QFETCH(bool, engine);
        QVERIFY(!writeFixture(QStringLiteral("dot.svg"),
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>")
                     .isEmpty());
        const QString path = writeFixture(name, content);
        QVERIFY(!path.isEmpty());

        glimtest::TestProgram glim(program, {path});
        glim.withOwnFolders().setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QVERIFY2(glimtest::waitUntil([&] { return glim.log().contains(shown) || !glim.isRunning(); }, 60000),
                 qPrintable(glim.log().right(3000)));
        QVERIFY2(glim.isRunning(), qPrintable(glim.log().right(3000)));
        QVERIFY2(glim.log().contains(shown), qPrintable(glim.log().right(3000)));

        const QByteArray maps = mappedFiles(glim.pid());
        QVERIFY(!maps.isEmpty());
        QCOMPARE(maps.contains("libQt6WebEngineCore"), engine);
        QCOMPARE(maps.contains("/glimweb.so"), engine);
        QVERIFY(!maps.contains("libmpv"));
        QVERIFY(!maps.contains("/glimmedia.so"));
        QVERIFY2(!glim.log().contains("family module not loaded"), qPrintable(glim.log().right(3000)));
        glim.stop();
    }
};

GLIM_TEST_CLASS(TestFamilyModules)
#include "tst_familymodules.moc"
