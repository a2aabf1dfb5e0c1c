// A file whose viewer type rests on its content (no suffix, or a suffix no viewer takes): the window reads the file's
// start on a pool thread and goes on with the load when the answer comes, choosing what the rules choose; the
// interface thread runs meanwhile, a newer load or a cleaned or closed window drops the late answer, and a FIFO or a
// device is never opened for it. A file whose suffix has a viewer is loaded at once, its content never looked at.
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "mainwndkit.h"
#include "support/testsupport.h"
#include "viewers/unknown/unknownviewer.h"

#include <QDir>
#include <QMimeDatabase>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using mainwndkit::Host;
using mainwndkit::setIni;

namespace {

const QByteArray kPng =
    QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082");
const QByteArray kPdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
const QByteArray kScript = "#!/bin/sh\necho hello\n";
const QByteArray kText = "just some plain words\nand a second line\n";

// The reads the window asks for: counted, and the ones of a file named "held..." wait until released.
struct SniffGate {
    std::atomic<int> reads{0};
    std::atomic<int> onInterfaceThread{0};
    std::atomic<bool> heldEntered{false};
    QSemaphore release;

    void install()
    {
        ViewerSelector::setSniffHook([this](const QString& path) {
            ++reads;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++onInterfaceThread; // never blocks here: a regression fails instead of hanging
                return;
            }
            if (QFileInfo(path).fileName().startsWith(QLatin1String("held"))) {
                heldEntered = true;
                release.acquire();
            }
        });
    }
};

} // namespace

class TestMainWndSniff : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerManager> m_viewers;
    SniffGate m_gate;

    QString write(const QString& name, const QByteArray& data)
    {
        return glimtest::writeTestFile(m_dir.filePath(name), data);
    }

    // Every read let go and every late answer delivered: nothing of one test reaches the next.
    void drain()
    {
        m_gate.release.release(100);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        m_gate.release.acquire(m_gate.release.available());
        m_gate.heldEntered = false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(SettingsHelper::init(false, 0));
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        QVERIFY(registerTestViewer("NowOk", {"now"}, 10, TestViewer::Outcome::Loaded));
        QVERIFY(registerTestViewer("Text", {"txt", "sh"}, 10, TestViewer::Outcome::Loaded));
        QVERIFY(registerTestViewer("Image", {"png"}, 10, TestViewer::Outcome::Loaded));
        // Registered for another suffix: a PDF's bytes reach it through the content type's fallback.
        QVERIFY(registerTestViewer("PDF", {"pdfdoc"}, 10, TestViewer::Outcome::Loaded));
        m_gate.install();
    }
    void init()
    {
        setIni("loading_delay_ms", 0);
        setIni("Others/type_detecting", true);
        m_gate.reads = 0;
        m_gate.onInterfaceThread = 0;
    }
    void cleanup() { drain(); }
    void cleanupTestCase()
    {
        ViewerSelector::setSniffHook({});
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    }

    // The type, and the suffix the window records, are the rules' own for the same file and settings; only a file
    // whose choice needs its content waits for the read, and the others are never read.
    void sameChoiceAsTheRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("detect");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("readsContent");
        QTest::newRow("no suffix, a shell script") << "script" << kScript << true << "Text"
                                                   << "sh" << true;
        QTest::newRow("no suffix, a PNG") << "picture" << kPng << true << "Image"
                                          << "png" << true;
        QTest::newRow("no suffix, a PDF: the fallback") << "document" << kPdf << true << "PDF"
                                                        << "pdf" << true;
        QTest::newRow("no suffix, empty: property page") << "empty" << QByteArray() << true << "Unknown"
                                                         << "" << true;
        QTest::newRow("no suffix, detection off: the fallback") << "script" << kScript << false << "Text"
                                                                << "" << true;
        QTest::newRow("unknown suffix, text") << "notes.zzq" << kText << true << "Text"
                                              << "zzq" << true;
        QTest::newRow("known suffix") << "a.now" << kText << true << "NowOk"
                                      << "now" << false;
        QTest::newRow("known suffix, other bytes") << "b.txt" << kPng << true << "Text"
                                                   << "txt" << false;
    }
    void sameChoiceAsTheRules()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, detect);
        QFETCH(QString, type);
        QFETCH(QString, suffix);
        QFETCH(bool, readsContent);
        setIni("Others/type_detecting", detect);
        const QString path = write(name, bytes);
        QCOMPARE(ViewerSelector::chooseViewerType(QFileInfo(path)), type);
        m_gate.reads = 0;
        m_gate.onInterfaceThread = 0;
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(path);
        // A read is never waited on here; a file without one has its viewer at once.
        QCOMPARE(h.options->viewerType(), readsContent ? QString() : type);
        QCOMPARE(h.wnd->getAllViewers().isEmpty(), readsContent);
        QVERIFY(h.showsLoadingPage());
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), type);
        QCOMPARE(h.options->suffix(), suffix);
        auto* shown = qobject_cast<ViewerBase*>(h.currentPage());
        QVERIFY(shown);
        QCOMPARE(shown->getViewerName(), type);
        QCOMPARE(h.wnd->getAllViewers().size(), 1);
        QCOMPARE(m_gate.reads.load(), readsContent ? 1 : 0);
        QCOMPARE(m_gate.onInterfaceThread.load(), 0);
    }

    // A file read at the program's start is taken by its load at once, read once and never on this thread; a load
    // of another file, or one that comes while that read is still out, reads for itself. Taken once only.
    void earlyReadIsTakenOnce_data()
    {
        QTest::addColumn<QString>("early");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<bool>("earlyDone");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the same file, read") << "script-early"
                                             << "script-early" << true << "Text"
                                             << "sh";
        QTest::newRow("another file") << "script-early"
                                      << "script-other" << true << "Text"
                                      << "sh";
        QTest::newRow("the same file, read still out") << "held-early"
                                                       << "held-early" << false << "Text"
                                                       << "sh";
        QTest::newRow("a file with a known suffix first") << "script-early"
                                                          << "c.now" << true << "NowOk"
                                                          << "now";
    }
    void earlyReadIsTakenOnce()
    {
        QFETCH(QString, early);
        QFETCH(QString, loaded);
        QFETCH(bool, earlyDone);
        QFETCH(QString, type);
        QFETCH(QString, suffix);
        const QString earlyPath = QFileInfo(write(early, kScript)).absoluteFilePath();
        const QString loadedPath = QFileInfo(write(loaded, kScript)).absoluteFilePath();
        ViewerSelector::startEarlySniff(earlyPath);
        if (earlyDone)
            QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        else
            QTRY_VERIFY(m_gate.heldEntered.load());
        QCOMPARE(m_gate.reads.load(), 1);
        const bool readsContent = !loaded.endsWith(QLatin1String(".now"));
        const bool taken = earlyDone && early == loaded;
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(loadedPath);
        QCOMPARE(h.options->viewerType(), taken || !readsContent ? type : QString());
        m_gate.release.release(2);
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), type);
        QCOMPARE(h.options->suffix(), suffix);
        QCOMPARE(h.options->path(), loadedPath);
        QTRY_COMPARE(m_gate.reads.load(), taken || !readsContent ? 1 : 2);
        QCOMPARE(m_gate.onInterfaceThread.load(), 0);
        // The first load ended the offer, whatever it loaded.
        QVERIFY(!ViewerSelector::takeEarlySniff(earlyPath));
    }

    // A folder is not read for a content type.
    void earlyReadSkipsAFolder()
    {
        const QString folder = QFileInfo(m_dir.path()).absoluteFilePath();
        ViewerSelector::startEarlySniff(folder);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(m_gate.reads.load(), 0);
        QVERIFY(!ViewerSelector::takeEarlySniff(folder));
    }

    // While the read is held the interface thread handles its events and the loading page stands; the load ends
    // with the type once the read is let go.
    void interfaceRunsWhileTheReadIsHeld()
    {
        const QString path = write("held-script", kScript);
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(path);
        QTRY_VERIFY(m_gate.heldEntered.load());
        bool ran = false;
        QTimer::singleShot(0, h.wnd.get(), [&ran] { ran = true; });
        QTRY_VERIFY(ran);
        QVERIFY(h.showsLoadingPage());
        QCOMPARE(after.count(), 0);
        QVERIFY(h.wnd->getAllViewers().isEmpty());
        m_gate.release.release();
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Text"));
        QCOMPARE(h.options->path(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(m_gate.onInterfaceThread.load(), 0);
    }

    // What happens while the first file's read is held decides what the window shows; the first file's late answer
    // never shows it, never makes a viewer, never touches a window that is gone.
    void lateAnswerIsDropped_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("shownType");
        QTest::newRow("a file with a known suffix") << "direct"
                                                    << "NowOk";
        QTest::newRow("a file read for its type") << "sniffed"
                                                  << "Image";
        QTest::newRow("the window cleaned") << "clean"
                                            << "";
        QTest::newRow("the window closed") << "close"
                                           << "";
    }
    void lateAnswerIsDropped()
    {
        QFETCH(QString, then);
        QFETCH(QString, shownType);
        const QString held = write("held-document", kPdf);
        const QString direct = write("second.now", kText);
        const QString sniffed = write("second-picture", kPng);
        auto h = std::make_unique<Host>();
        QSignalSpy after(h->wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h->wnd->loadPath(held);
        QTRY_VERIFY(m_gate.heldEntered.load());
        if (then == "direct" || then == "sniffed") {
            const QString second = then == "direct" ? direct : sniffed;
            h->wnd->loadPath(second);
            QTRY_COMPARE(after.count(), 1);
            QCOMPARE(h->options->path(), QFileInfo(second).absoluteFilePath());
        } else if (then == "clean") {
            h->wnd->cleanWnd();
        } else {
            h.reset();
        }
        // The held read ends and its answer is delivered.
        const qsizetype made = TestViewer::all().size();
        drain();
        QCOMPARE(TestViewer::all().size(), made);
        if (!h)
            return;
        QCOMPARE(after.count(), shownType.isEmpty() ? 0 : 1);
        QCOMPARE(h->options->viewerType(), shownType);
        const QList<ViewerBase*> viewers = h->wnd->getAllViewers();
        QCOMPARE(viewers.size(), shownType.isEmpty() ? 0 : 1);
        if (!shownType.isEmpty()) {
            QCOMPARE(viewers.first()->getViewerName(), shownType);
            QCOMPARE(h->currentPage(), static_cast<QWidget*>(viewers.first()));
        }
    }

    // A FIFO or a device node has no content type and is not opened for one: a FIFO without a suffix ends on the
    // property page while no writer ever comes, and nothing holds it open for reading after.
    void specialFileIsNotOpened()
    {
        const QString fifo = m_dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!ViewerSelector::sniffContent(fifo).isValid());
        if (QFileInfo::exists(QStringLiteral("/dev/null")))
            QVERIFY(!ViewerSelector::sniffContent(QStringLiteral("/dev/null")).isValid());
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(fifo);
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Unknown"));
        QVERIFY(qobject_cast<UnknownViewer*>(h.currentPage()));
        // A writer that would not wait finds no reader: the sniff never opened the FIFO (and is let go if it did).
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd, -1);
        QCOMPARE(error, ENXIO);
    }

    // A file the kernel makes as it is read is typed by what it gives (a failed read gives no type of its own),
    // unless reading it may wait or take what it gives from another reader: the tracing pipe and the kernel's log
    // are not read, and end on the property page.
    void kernelFilesAreReadOnlyWhereSafe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type"); // empty: not read
        QTest::newRow("a file of /proc") << "/proc/filesystems" << "text/plain";
        QTest::newRow("one whose read fails, not an empty one") << "/proc/self/mem" << "application/octet-stream";
        QTest::newRow("a tracing file that waits") << "/sys/kernel/tracing/trace_pipe" << "";
        QTest::newRow("the kernel's log") << "/proc/kmsg" << "";
    }
    void kernelFilesAreReadOnlyWhereSafe()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        if (!QFile(path).open(QIODevice::ReadOnly))
            QSKIP("the file can't be opened here");
        const QMimeType sniffed = ViewerSelector::sniffContent(path);
        if (!type.isEmpty()) {
            QCOMPARE(sniffed.name(), type);
            return;
        }
        QVERIFY(!sniffed.isValid());
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(path);
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Unknown"));
    }

    // The read gives the type the database gives when it reads the file itself.
    void sniffMatchesTheDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("shell script") << "s1" << kScript;
        QTest::newRow("PNG") << "p1" << kPng;
        QTest::newRow("PDF") << "d1" << kPdf;
        QTest::newRow("text") << "t1.zzq" << kText;
        QTest::newRow("empty") << "e1" << QByteArray();
        QTest::newRow("binary") << "b1" << QByteArray(300, '\x01');
        QTest::newRow("missing") << "" << QByteArray();
    }
    void sniffMatchesTheDatabase()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = name.isEmpty() ? m_dir.filePath("no-such-file") : write(name, bytes);
        const QMimeType expected = QMimeDatabase().mimeTypeForFile(QFileInfo(path), QMimeDatabase::MatchContent);
        QCOMPARE(ViewerSelector::sniffContent(path).name(), expected.name());
    }
};

GLIM_TEST_CLASS(TestMainWndSniff)
#include "tst_mainwndsniff.moc"
