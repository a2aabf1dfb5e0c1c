// The programs bring a heavy family (the web engine, the media libraries, poppler, the picture libraries, libgit2) in
// only with the first viewer of that family: a text file shows without any of them, a picture, a PDF or a folder
// loads its own module(s) and still shows, a module that is not there leaves its type to the unknown page with the
// reason in the log, and a page shown after the application object exists still loads through the preview scheme.
#include "platform/graphicsdevice.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTest>

#include <unistd.h>

using glim::platform::WindowHandle;

namespace {

QString fixtureDir()
{
    return glimtest::privateRoot() + QStringLiteral("/webmodule");
}

QString writeFixture(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(fixtureDir());
    QFile f(fixtureDir() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

QString writePicture(const QString& name, const char* format)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QPainter(&img).fillRect(8, 8, 24, 16, Qt::yellow);
    QDir().mkpath(fixtureDir());
    const QString path = fixtureDir() + QLatin1Char('/') + name;
    return img.save(path, format) ? path : QString();
}

QString writePdf(const QString& name)
{
    QDir().mkpath(fixtureDir());
    const QString path = fixtureDir() + QLatin1Char('/') + name;
    {
        QPdfWriter pdf(path);
        QPainter p(&pdf);
        p.drawText(QPointF(200, 400), QStringLiteral("Loaded on demand"));
    }
    return QFile(path).size() > 0 ? path : QString();
}

QString makeFolder(const QString& name)
{
    const QString dir = fixtureDir() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/notes.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("a note\n") != 7)
        return {};
    return dir;
}

// A fixture of that kind; empty when it could not be made.
QString makeFixture(const QString& kind)
{
    if (kind == QLatin1String("text"))
        return writeFixture(QStringLiteral("plain.txt"), "just text\n");
    if (kind == QLatin1String("png"))
        return writePicture(QStringLiteral("dot.png"), "PNG");
    if (kind == QLatin1String("jpeg"))
        return writePicture(QStringLiteral("dot.jpg"), "JPEG");
    if (kind == QLatin1String("svg"))
        return writeFixture(QStringLiteral("dot.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                                                       "height=\"40\"><circle cx=\"20\" cy=\"20\" r=\"15\"/></svg>");
    if (kind == QLatin1String("pdf"))
        return writePdf(QStringLiteral("doc.pdf"));
    if (kind == QLatin1String("folder"))
        return makeFolder(QStringLiteral("folder"));
    return {};
}

// The libraries mapped into a running process of ours.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// What each family brings: its module(s) and the libraries only they need (libwebp is not among them: Qt's own
// image plug-in for WebP brings it too).
// clang-format off
const QByteArrayList kPictureLibs{"/glimpicture.so", "libraw_r", "libexif", "libgif", "libQt6OpenGLWidgets"};
// clang-format on
// A drawing's renderer and what it brings: only glimsvghelper maps them, so no viewer's process ever does.
const QByteArrayList kDrawingLibs{"librsvg-2", "libcairo", "libpango", "libgio-2"};
const QByteArrayList kPdfViewerLibs{"/glimpdf.so"};
const QByteArrayList kPdfEngineLibs{"/glimpdfengine.so", "libpoppler"};
const QByteArrayList kFolderLibs{"/glimdirs.so"};
// The folder preview pane's picture and PDF decoders.
const QByteArrayList kFolderDecoderLibs{"/glimdirsdecoders.so"};
// Git marks load libgit2 only for a folder inside a work tree (the fixtures are not).
const QByteArrayList kGitLibs{"libgit2"};
const QByteArrayList kOtherModules{"/glimweb.so", "libQt6WebEngineCore", "/glimmedia.so", "libmpv"};
// The file-manager reader, which GlimViewer never needs.
const QByteArrayList kReaderLibs{"/glimatspi.so", "libatspi"};

// Mesa's drivers: without a graphics device they could only draw on the processor, and no view loads them for that,
// the web engine's included (it draws in software then).
const QByteArrayList kSoftwareGraphicsLibs{"_dri.so", "libLLVM"};

QString mappedReport(const QByteArray& maps, const QByteArrayList& libs, bool wanted)
{
    QStringList wrong;
    for (const QByteArray& lib : libs) {
        if (maps.contains(lib) != wanted)
            wrong << QString::fromLatin1(lib);
    }
    return wrong.join(QLatin1Char(' '));
}

qint64 send(WindowHandle h, quint64 id, const QByteArray& data = {})
{
    const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, id, data, 5000);
    return r.ok() ? r.result : -1;
}

QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Starts the program on folders of its own and waits until its log holds `line` while it still runs: empty when it
// did, else the end of its log.
QString startUntilLogged(glimtest::TestProgram& program, const QString& line)
{
    program.withOwnFolders().setOutput(glimtest::TestProgram::Output::Discard);
    if (!program.start())
        return QStringLiteral("the program did not start");
    const auto logged = [&] { return program.log().contains(line); };
    glimtest::waitUntil([&] { return logged() || !program.isRunning(); }, 60000);
    return program.isRunning() && logged() ? QString() : program.log().right(3000);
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
                << program << "readme.md" << markdown << "first contentful paint" << true;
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
        const QString failure = startUntilLogged(glim, shown);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QByteArray maps = mappedFiles(glim.pid());
        QVERIFY(!maps.isEmpty());
        QCOMPARE(maps.contains("libQt6WebEngineCore"), engine);
        QCOMPARE(maps.contains("/glimweb.so"), engine);
        QVERIFY(!maps.contains("libmpv"));
        QVERIFY(!maps.contains("/glimmedia.so"));
        if (!glim::platform::hasGraphicsDevice())
            QVERIFY2(mappedReport(maps, kSoftwareGraphicsLibs, false).isEmpty(),
                     qPrintable("loaded: " + mappedReport(maps, kSoftwareGraphicsLibs, false)));
        QVERIFY2(!glim.log().contains("family module not loaded"), qPrintable(glim.log().right(3000)));
        glim.stop();
    }

    // Each family's libraries come with its first viewer and no sooner; the viewer still shows the file.
    void familyComesWithItsFirstViewer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("viewer"); // the class the window made
        QTest::addColumn<QByteArrayList>("loaded");
        QTest::addColumn<QByteArrayList>("absent");

        const QByteArrayList everyFamily = kPictureLibs + kPdfViewerLibs + kPdfEngineLibs + kFolderLibs + kGitLibs;
        QTest::newRow("text") << "text"
                              << "TextViewer" << QByteArrayList() << everyFamily + kOtherModules;
        for (const char* kind : {"png", "jpeg", "svg"}) {
            QTest::newRow(kind) << kind << "ImageViewer" << kPictureLibs
                                << kPdfViewerLibs + kPdfEngineLibs + kFolderLibs + kOtherModules;
        }
        QTest::newRow("pdf") << "pdf"
                             << "PdfViewer" << kPdfViewerLibs + kPdfEngineLibs
                             << kPictureLibs + kFolderLibs + kOtherModules;
        // The folder views need the picture family and the PDF engine only for a preview of a picture or a PDF:
        // a listing comes without either.
        QTest::newRow("folder") << "folder"
                                << "DirViewer" << kFolderLibs
                                << kPictureLibs + kPdfEngineLibs + kFolderDecoderLibs + kPdfViewerLibs + kOtherModules +
                                       kGitLibs;
    }
    void familyComesWithItsFirstViewer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, viewer);
        QFETCH(QByteArrayList, loaded);
        QFETCH(QByteArrayList, absent);
        const QString path = makeFixture(kind);
        QVERIFY(!path.isEmpty());

        glimtest::TestProgram glim(QStringLiteral("GlimViewer"), {path});
        const QString failure = startUntilLogged(glim, QStringLiteral("onLoaded end"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString log = glim.log();
        QVERIFY2(log.contains(QStringLiteral("createViewerWnd: index")) &&
                     log.contains(QStringLiteral(" %1(0x").arg(viewer)),
                 qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(QStringLiteral("family module not loaded")), qPrintable(log.right(3000)));

        const QByteArray maps = mappedFiles(glim.pid());
        QVERIFY(!maps.isEmpty());
        QVERIFY2(mappedReport(maps, loaded, true).isEmpty(),
                 qPrintable("not loaded: " + mappedReport(maps, loaded, true)));
        QVERIFY2(mappedReport(maps, absent, false).isEmpty(),
                 qPrintable("loaded: " + mappedReport(maps, absent, false)));
        QVERIFY2(mappedReport(maps, kReaderLibs + kDrawingLibs, false).isEmpty(),
                 qPrintable("loaded: " + mappedReport(maps, kReaderLibs + kDrawingLibs, false)));
        if (!glim::platform::hasGraphicsDevice())
            QVERIFY2(mappedReport(maps, kSoftwareGraphicsLibs, false).isEmpty(),
                     qPrintable("loaded: " + mappedReport(maps, kSoftwareGraphicsLibs, false)));
        // Each module's code once per process: never a second copy of a family's library.
        for (const char* module : {"/glimpicture.so", "/glimpdfengine.so"}) {
            QSet<QByteArray> files;
            for (const QByteArray& line : maps.split('\n')) {
                if (line.endsWith(module))
                    files.insert(line.mid(line.indexOf('/')));
            }
            QVERIFY2(files.size() <= 1, module);
        }
        glim.stop();
    }

    // A module that is not beside the program leaves its type to the unknown page, with the reason in the log; the
    // program goes on.
    void missingModuleLeavesTheTypeToTheUnknownPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("module");
        QTest::newRow("picture") << "png"
                                 << "glimpicture";
        QTest::newRow("pdf") << "pdf"
                             << "glimpdf";
        QTest::newRow("folder") << "folder"
                                << "glimdirs";
    }
    void missingModuleLeavesTheTypeToTheUnknownPage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, module);
        const QString path = makeFixture(kind);
        QVERIFY(!path.isEmpty());

        // The program alone in a folder of its own: no module beside it, nor in a sibling "bin".
        const QString lonely = glimtest::privateRoot() + QStringLiteral("/lonely-%1/prog").arg(kind);
        QDir(lonely).removeRecursively();
        QVERIFY(QDir().mkpath(lonely));
        const QString program = lonely + QStringLiteral("/GlimViewer");
        const QString built = QStringLiteral(GLIM_BIN_DIR "/GlimViewer");
        // A hard link keeps it cheap; a copy where the build is on another file system.
        QVERIFY(::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) == 0 ||
                QFile::copy(built, program));
        QVERIFY(QFileInfo(program).isExecutable());

        glimtest::TestProgram glim(program, {path});
        const QString failure = startUntilLogged(glim, QStringLiteral("onLoaded end"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString log = glim.log();
        QVERIFY2(log.contains(QStringLiteral("family module not loaded")) && log.contains(module),
                 qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral(" UnknownViewer(0x")), qPrintable(log.right(3000)));
        QVERIFY(!mappedFiles(glim.pid()).contains("/" + module.toLatin1() + ".so"));
        glim.stop();
        QDir(lonely).removeRecursively();
    }

    // Glim after its first start (which shows the help picture) starts without any family and previews a text file
    // without one.
    void residentProgramStartsWithoutFamilies()
    {
        const QString path = makeFixture(QStringLiteral("text"));
        QVERIFY(!path.isEmpty());
        glimtest::TestProgram first(QStringLiteral("Glim"));
        const QString failure = startUntilLogged(first, QStringLiteral("onLoaded end"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QProcessEnvironment env = first.process().processEnvironment();
        first.stop();
        for (const QString& log : first.findFiles(QStringLiteral("glim.log")))
            QFile::remove(log);

        glimtest::TestProgram glim(QStringLiteral("Glim"));
        glim.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        const WindowHandle h = glimtest::waitForWindow("GlimWindowClass", glim.pid(), false, {}, 30000);
        QVERIFY(h);
        QVERIFY2(glimtest::waitUntil([&] { return glim.log().contains(QStringLiteral("init CL done")); }, 60000),
                 qPrintable(glim.log().right(3000)));
        QVERIFY2(!glim.log().contains(QStringLiteral("onLoaded end")), qPrintable(glim.log().right(3000)));
        const QByteArrayList everyFamily =
            kPictureLibs + kDrawingLibs + kPdfViewerLibs + kPdfEngineLibs + kFolderLibs + kGitLibs + kOtherModules;
        QByteArray maps = mappedFiles(glim.pid());
        QVERIFY2(mappedReport(maps, everyFamily, false).isEmpty(),
                 qPrintable("loaded at start: " + mappedReport(maps, everyFamily, false)));

        QCOMPARE(send(h, 5000, utf16(path)), qint64(0));
        QVERIFY2(glimtest::waitUntil([&] { return glim.log().contains(QStringLiteral("onLoaded end")); }, 60000),
                 qPrintable(glim.log().right(3000)));
        QVERIFY(glim.log().contains(QStringLiteral(" TextViewer(0x")));
        maps = mappedFiles(glim.pid());
        QVERIFY2(mappedReport(maps, everyFamily, false).isEmpty(),
                 qPrintable("loaded with a text file: " + mappedReport(maps, everyFamily, false)));
        glim.stop();
    }
};

GLIM_TEST_CLASS(TestFamilyModules)
#include "tst_familymodules.moc"
