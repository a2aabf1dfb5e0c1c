// Folder and archive previews as a user gets them: GlimViewer shows /usr/share/icons in the tree view and, after
// Alt+C, in the column view; Glim previews a 7-Zip archive, opens an entry in a separate window (Alt+S), and the
// entry's extracted copy is removed once that window moves on (closed with Ctrl+W); the gallery (Alt+Y) in the light
// and the dark theme.
#include "../dirs/dirstestutil.h"
#include "framework/viewercontext.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/dirgallerydelegate.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/folder/folderdirviewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using glim::platform::WindowHandle;

namespace {

// Sends one WM_COPYDATA message with a 5000 ms limit. A send that fails gives -1, so a caller
// comparing with 0 tells an answer of 0 from no answer at all, and a polling caller keeps trying.
qint64 send(WindowHandle h, quint64 id, const QByteArray& data = {})
{
    const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, id, data, 5000);
    return r.ok() ? r.result : -1;
}

// The length is in bytes, two for each UTF-16 code unit and no terminator: "/a.7z" gives 10 bytes.
// The QByteArray constructor copies them, so the result does not depend on the life of s.
QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The visible X windows of the process, largest first.
QList<WId> processWindows(qint64 pid)
{
    // The size of a window is taken from a grab of it. A window that can't be grabbed gives a null
    // image, counts as area 0 and sorts last instead of being dropped.
    QList<std::pair<qint64, WId>> sized;
    for (const QString& line : glimtest::visibleWindows(pid)) {
        bool ok = false;
        const WId id = line.trimmed().toULongLong(&ok);
        // Lines that are not a plain decimal number are skipped.
        if (!ok)
            continue;
        const QImage img = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
        sized.append({qint64(img.width()) * img.height(), id});
    }
    std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<WId> ids;
    for (const auto& s : sized)
        ids << s.second;
    return ids;
}

// Tells a drawn picture from a blank one: some sampled pixel has to differ from the top left one.
// Every seventh pixel in both directions is looked at, so a picture of 1100 x 760 costs at most
// 158 x 109 reads. Detail that falls wholly between the samples does not count. A null image has
// no content.
bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The largest window's picture once two grabs in a row agree.
QImage settledShot(qint64 pid)
{
    // Starts null, so the first grab can never count as settled: a picture with content differs
    // from a null one, and at least two rounds are needed.
    QImage last;
    QImage shot;
    glimtest::waitUntil(
        [&] {
            // The windows are listed anew in each round, because the largest one may change while
            // the program is still opening.
            const QList<WId> ids = processWindows(pid);
            shot = ids.isEmpty() ? QImage() : QGuiApplication::primaryScreen()->grabWindow(ids.first()).toImage();
            const bool settled = hasContent(shot) && shot == last;
            last = shot;
            return settled;
        },
        20000);
    // When the time runs out this is the last grab, possibly null or still changing. Callers that
    // pass it to saveShot get a failure there if it is null or blank.
    return shot;
}

// QVERIFY2 returns only from this helper. A failure here marks the running test as failed, but the
// test function itself carries on with its next line.
void saveShot(const QImage& image, const QString& name)
{
    const QString dir = glimtest::buildDir() + "/screenshots";
    QDir().mkpath(dir);
    QVERIFY2(hasContent(image), qPrintable(name));
    QVERIFY2(image.save(dir + "/" + name), qPrintable(dir + "/" + name));
}

// Focus is set first, and --sync makes xdotool wait until the window has it. Each key then gets
// its own xdotool call, in list order, so {"Down", "alt+s"} moves the selection before the
// shortcut acts on it.
void keysTo(WId window, const QStringList& keys)
{
    glimtest::runProgram("xdotool", {"windowfocus", "--sync", QString::number(window)}, nullptr, 5000);
    for (const QString& k : keys)
        glimtest::runProgram("xdotool", {"key", "--window", QString::number(window), k}, nullptr, 5000);
}

// Folders under the program's temporary folder that hold a file of that name.
QStringList extractedCopies(const QString& root, const QString& fileName)
{
    // Returns the folders that hold the copies, not the files, so that a test can later check that
    // the whole folder is gone. Only paths with an "autodel" folder in them count:
    // root/x/autodel/y/alpha.txt gives root/x/autodel/y. QDir::Hidden lets the search see hidden
    // entries too.
    QStringList found;
    QDirIterator it(root, {fileName}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(QLatin1String("/autodel/")))
            found << QFileInfo(f).absolutePath();
    }
    return found;
}

} // namespace

// The tests share one temporary folder, which lives as long as the test object. Each test uses
// names of its own in it ("src" and "pack.7z" against "viewer-src" and "viewer-pack.7z"), so none
// finds the files of another.
class TestDirsGui : public QObject {
    Q_OBJECT

    QTemporaryDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    void glimViewerTreeAndColumnViews()
    {
        if (!QFileInfo(QStringLiteral("/usr/share/icons")).isDir())
            QSKIP("no /usr/share/icons");
        glimtest::TestProgram viewer("GlimViewer", {"--", "/usr/share/icons"});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, "icons", 20000));
        // The window shows up before its content has been loaded. Without this wait the tree
        // picture, the baseline for the comparisons below, could be of a half-filled view.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("onLoaded end"), 20000);
        const QImage tree = settledShot(viewer.pid());
        saveShot(tree, "dirs-tree-usr-share-icons.png");
        const QList<WId> ids = processWindows(viewer.pid());
        QVERIFY(!ids.isEmpty());
        keysTo(ids.first(), {"alt+c", "Down"});
        // Either sign of the switch is enough. The log is looked at first, and a new settled
        // picture is taken only while the log has no mention of the mode.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("Folder/view_mode") || settledShot(viewer.pid()) != tree, 20000);
        const QImage column = settledShot(viewer.pid());
        saveShot(column, "dirs-column-usr-share-icons.png");
        // Needed besides the wait above, which the log alone can satisfy: the view must also look
        // different.
        QVERIFY(column != tree);
    }

    // The gallery of /usr/share/icons: in GlimViewer opened with Alt+Y (light theme), and in a folder viewer of
    // this process in the dark theme.
    void glimViewerGallery()
    {
        if (!QFileInfo(QStringLiteral("/usr/share/icons")).isDir())
            QSKIP("no /usr/share/icons");
        // Outlives the block below, in which the GlimViewer process is started and stopped, for
        // the comparison with the dark picture at the end.
        QImage light;
        {
            glimtest::TestProgram viewer("GlimViewer", {"--", "/usr/share/icons"});
            viewer.withOwnFolders()
                .setEnv("GLIM_TEST_INSTANCE", "dirs-gui-gallery")
                .setOutput(glimtest::TestProgram::Output::Forward);
            QVERIFY(viewer.start());
            QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, "icons", 20000));
            QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("onLoaded end"), 20000);
            const QImage tree = settledShot(viewer.pid());
            const QList<WId> ids = processWindows(viewer.pid());
            QVERIFY(!ids.isEmpty());
            keysTo(ids.first(), {"alt+y", "Right", "Right", "Right"});
            QTRY_VERIFY_WITH_TIMEOUT(settledShot(viewer.pid()) != tree, 20000);
            light = settledShot(viewer.pid());
            saveShot(light, "dirs-gallery-usr-share-icons-light.png");
            viewer.stop();
        }
        // The dark theme: the same folder in a folder viewer of this process, drawn by the application's style.
        auto* style = new MaterialStyle();
        // The application takes ownership of the style, so it is not deleted here. The pointer
        // stays usable for applyTheme.
        QApplication::setStyle(style);
        style->applyTheme(MaterialStyle::Dark);
        app_theme::setCurrentTheme(1);
        // Declared before the window, hence destroyed after it: the viewer holds a raw pointer to
        // this context and is deleted as a child of the window.
        std::unique_ptr<ViewerContext> ctx(ViewerContext::create());
        ctx->setPath(QStringLiteral("/usr/share/icons"));
        ctx->setTheme(1);
        QWidget window;
        window.resize(1100, 760);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* viewer = new FolderDirViewer(ctx.get());
        outer->addWidget(viewer, 1);
        auto* bar = new QWidget(&window);
        outer->addWidget(bar);
        // The spy has to be in place before loadImpl, or a signal sent during that call would be
        // missed and the wait below would run out.
        QSignalSpy cmds(viewer, &DirViewerBase::sigCmd);
        viewer->loadImpl(new QHBoxLayout(bar));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!cmds.isEmpty(), 30000);
        QCOMPARE(cmds.first().at(1).toInt(), 1);
        viewer->action(DirActionId::GalleryView)->trigger();
        QCOMPARE(viewer->views()->currentWidget(), static_cast<QWidget*>(viewer->gallery()));
        // The same three steps to the right as in the GlimViewer part, sent straight to the strip
        // view, which needs no xdotool.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(viewer->gallery()->stripView(), Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->currentPath().isEmpty(), 10000);
        // Both counts must be zero at the same moment. With only the workers checked, requests
        // still in the queue would leave cells unfinished in the picture.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->gallery()->cellDelegate()->runningWorkers() == 0 &&
                                     viewer->gallery()->cellDelegate()->queuedRequests() == 0,
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->gallery()->infoPanel()->isVisible(), 10000);
        // Renders the widget itself rather than grabbing the screen, so other windows can't show
        // up in it.
        const QImage dark = window.grab().toImage();
        saveShot(dark, "dirs-gallery-usr-share-icons-dark.png");
        QVERIFY(dark != light);
        app_theme::setCurrentTheme(0);
    }

    // A broken archive (not an archive, empty, unreadable) ends on the window's property page, never a blank window.
    void glimViewerBrokenArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::newRow("garbage") << QByteArray(4096, 'g') << true;
        QTest::newRow("empty") << QByteArray() << true;
        // The length is given because the data holds a zero byte. Without it the array would end
        // there, after 6 of the 8 bytes.
        QTest::newRow("truncated 7z") << QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) << true;
        QTest::newRow("unreadable") << QByteArray("PK\x03\x04", 4) << false;
    }
    void glimViewerBrokenArchives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        // Makes the row name fit for file names: "truncated 7z" becomes truncated-7z.zip and
        // dirs-broken-truncated-7z.png.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString path = files.filePath(tag + QStringLiteral(".zip"));
        QVERIFY(dirstest::writeFile(path, bytes));
        // Replaces all permissions of the file with write for the owner, so it must come after the
        // content is written and leaves no read permission.
        if (!readable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        glimtest::TestProgram viewer("GlimViewer", {"--", path});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, {}, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("onLoadFailed"), 30000);
        const QImage shot = settledShot(viewer.pid());
        saveShot(shot, QStringLiteral("dirs-broken-%1.png").arg(tag));
        // The failed load must not have ended the process either.
        QVERIFY(viewer.isRunning());
    }

    // GlimViewer has no second window: "Open Selected Item With Glim" (Alt+S) says in a toast that Glim does not
    // run, and once Glim runs the entry opens there, extracted by Glim.
    void glimViewerOpensEntryWithGlim()
    {
        const QString src = files.filePath(QStringLiteral("viewer-src"));
        QVERIFY(dirstest::writeFile(src + QStringLiteral("/gamma.txt"), "gamma entry\n"));
        QVERIFY(dirstest::writeFile(src + QStringLiteral("/delta.txt"), "delta entry\n"));
        const QString archive = files.filePath(QStringLiteral("viewer-pack.7z"));
        QVERIFY(dirstest::run7z(
            {QStringLiteral("a"), archive, QStringLiteral("delta.txt"), QStringLiteral("gamma.txt")}, src));

        glimtest::TestProgram viewer("GlimViewer", {"--", archive});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, {}, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("archive file parsed"), 30000);
        QList<WId> ids;
        // The assignment sits inside the condition, so each try lists the windows again and the
        // list that ends the wait is the one used below.
        QTRY_VERIFY_WITH_TIMEOUT(!(ids = processWindows(viewer.pid())).isEmpty(), 20000);
        keysTo(ids.first(), {"Down", "alt+s"});
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("Glim is not running"), 20000);
        saveShot(QGuiApplication::primaryScreen()->grabWindow(ids.first()).toImage(), "dirs-viewer-no-glim.png");

        glimtest::TestProgram glim("Glim", {});
        glim.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(glim.start());
        QVERIFY(glimtest::waitForWindow("GlimWindowClass", glim.pid(), false, {}, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(glim.log().contains("init CL done"), 20000);
        // No "Down" this time: the entry selected before is still the current one.
        keysTo(ids.first(), {"alt+s"});
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains("separate request sent to Glim"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(glim.log().contains("sigNewPathSeparated"), 20000);
        // Searched under Glim's own root, not the viewer's, which shows that Glim did the
        // extracting. The entry is delta.txt, the first of the two.
        QTRY_VERIFY_WITH_TIMEOUT(!extractedCopies(glim.root(), QStringLiteral("delta.txt")).isEmpty(), 30000);
        // Still one mention, from the first Alt+S: the second did not end in the toast again.
        QCOMPARE(viewer.log().count("Glim is not running"), 1);
        QVERIFY(viewer.isRunning());
        const WindowHandle h = glimtest::waitForWindow("GlimWindowClass", glim.pid(), false, {}, 5000);
        glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000);
    }

    void glimOpensArchiveEntrySeparately()
    {
        const QString src = files.filePath(QStringLiteral("src"));
        QVERIFY(dirstest::writeFile(src + QStringLiteral("/alpha.txt"), "alpha entry\n"));
        QVERIFY(dirstest::writeFile(src + QStringLiteral("/beta.txt"), "beta entry\n"));
        const QString archive = files.filePath(QStringLiteral("pack.7z"));
        QVERIFY(dirstest::run7z({QStringLiteral("a"), archive, QStringLiteral("alpha.txt"), QStringLiteral("beta.txt")},
                                src));

        glimtest::TestProgram glim("Glim", {});
        glim.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(glim.start());
        const WindowHandle h = glimtest::waitForWindow("GlimWindowClass", glim.pid(), false, {}, 20000);
        QVERIFY(h);
        // Waits for the start page's load as well, since the counts of "onLoaded end" below build
        // on it: 1 now, 2 with the archive listing, 3 with the separately opened entry.
        QTRY_VERIFY_WITH_TIMEOUT(glim.log().contains("init CL done") && glim.log().contains("onLoaded end"), 20000);
        send(h, 5005);
        // Asked again until the answer is 0. A failed send gives -1 and so only leads to another
        // try.
        QTRY_COMPARE_WITH_TIMEOUT(send(h, 5004), qint64(0), 10000);
        QCOMPARE(send(h, 5000, utf16(archive)), qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(glim.log().contains("archive file parsed"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(glim.log().count("onLoaded end"), 2, 20000);
        const QImage listing = settledShot(glim.pid());
        saveShot(listing, "dirs-archive-glim.png");

        // Select the first entry and open it with Glim in a separate window.
        QList<WId> ids = processWindows(glim.pid());
        // Taken while the separate window does not exist yet, so the first entry can serve as the
        // main window's id later on.
        QVERIFY(!ids.isEmpty());
        keysTo(ids.first(), {"Down", "alt+s"});
        QTRY_VERIFY_WITH_TIMEOUT(glim.log().contains("separateWnd"), 20000);
        QStringList copies;
        QTRY_VERIFY_WITH_TIMEOUT(!(copies = extractedCopies(glim.root(), QStringLiteral("alpha.txt"))).isEmpty(),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(glim.log().count("onLoaded end"), 3, 20000);
        const QString extractedFolder = copies.first();
        QVERIFY(QFileInfo(extractedFolder).isDir());

        // The separate window moves on (Ctrl+W closes it): its extracted copy goes.
        const WId mainId = ids.first();
        WId separated = 0;
        // The lambda is called on the spot, so every try of the macro runs the search afresh. A
        // window of the process with an id other than the main one's is taken as the separate
        // window.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (WId id : processWindows(glim.pid())) {
                    if (id != mainId)
                        separated = id;
                }
                return separated != 0;
            }(),
            20000);
        keysTo(separated, {"ctrl+w"});
        // Waits without failing at once, so that the log can be printed before QVERIFY leaves the
        // test.
        const bool removed = glimtest::waitUntil([&] { return !QFileInfo::exists(extractedFolder); }, 30000);
        if (!removed) {
            const QStringList lines = glim.log().split(u'\n');
            // Prints at most the last 80 lines: of 200 it starts at line index 120, and with 50
            // the qMax turns -30 into 0 and prints them all.
            for (const QString& line : lines.mid(qMax(0, int(lines.size()) - 80)))
                qInfo().noquote() << line;
        }
        QVERIFY(removed);
        glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000);
    }
};

GLIM_TEST_CLASS(TestDirsGui)
#include "tst_dirsgui.moc"
