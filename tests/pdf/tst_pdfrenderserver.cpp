// The render server end to end with the real helper process: held and queued requests, the outline, failures
// reported exactly once, a second load, the password kept off the command line and foreign connections refused.

#include "viewers/pdf/sidebar/pdfrenderserver.h"

#include "pdf/pdftestdocs.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <malloc.h>
#include <sys/types.h>

namespace {

// What one sigPageReady carried, with the image reduced to its size.
struct Answer {
    int page;
    int paint;
    quint64 gen;
    QSize size;
};

// Children of this test process that run the helper (or the named program).
QList<qint64> helperPids(const QByteArray& program = "glimpdfhelper")
{
    QList<qint64> pids;
    const QString self = QString::number(QCoreApplication::applicationPid());
    // Process folders are the ones with purely numeric names; the rest of /proc is skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // A process can end between the listing and this open, so a failure just means it is gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The line reads "pid (name) state parent ...". The name may itself hold spaces or
        // brackets, so the split starts two characters after the last bracket: "12 (glimpdfhelper)
        // S 7 ..." gives "S" at 0 and the parent "7" at 1.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The kernel cuts this name to 15 characters; both helper names have 13 and fit. An ended
        // child that was not yet waited for is still listed, so an empty result also means it was
        // reaped.
        if (fields.size() > 1 && fields.at(1) == self.toLatin1() && text.contains("(" + program + ")"))
            pids << pid;
    }
    return pids;
}

// The arguments come back in one array, separated by zero bytes. An unreadable process gives an
// empty array, so a caller must check for something expected before it relies on a text being
// absent.
QByteArray commandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One object runs all the tests. Each test builds its server with make(), whose connections fill
// the lists below, and cleanup() destroys it again.
class TestPdfRenderServer : public QObject {
    Q_OBJECT

    PDFRenderServer* server = nullptr;
    QList<int> statuses;
    QList<Answer> answers;
    // Pages and outlines in one list in order of arrival, which the separate lists cannot show.
    QStringList events;
    QList<QList<PdfBookmarkNode>> outlines;

    // Call it before loadFile: a status can be emitted inside loadFile and would be missed by a
    // later connection. The lists are cleared because they outlive the single test.
    void make(const QString& prefix = QStringLiteral("Glim_PDFServer_Test"))
    {
        server = new PDFRenderServer(prefix, QLatin1String("[t]"));
        statuses.clear();
        answers.clear();
        events.clear();
        outlines.clear();
        connect(server, &PDFRenderServer::sigLoadFileRes, this, [this](char s) { statuses << int(s); });
        connect(server, &PDFRenderServer::sigPageReady, this,
                [this](int page, int paint, quint64 gen, const QImage& image) {
                    answers << Answer{page, paint, gen, image.size()};
                    events << QStringLiteral("page %1").arg(page);
                });
        connect(server, &PDFRenderServer::sigReadBookmarksDataReady, this, [this](const QList<PdfBookmarkNode>& nodes) {
            outlines << nodes;
            events << QStringLiteral("outline %1").arg(nodes.size());
        });
    }

    void ask(int page, int paint, quint64 gen, QSize size = QSize(40, 50))
    {
        server->request(page, paint, gen, false, false, 0, size);
    }

private slots:
    // Runs after each test, also a failed or skipped one. The pointer is reset so that a test
    // skipped before make() deletes null and not the previous server.
    void cleanup()
    {
        delete server;
        server = nullptr;
        // A helper still ending would be counted by the next test's helperPids().
        QTRY_VERIFY_WITH_TIMEOUT(helperPids().isEmpty(), 30000);
    }

    void heldRequestAndOutlineGoOutOnConnect()
    {
        make();
        server->loadFile(pdftest::doc(QStringLiteral("outline")), QString());
        // Compared without waiting: status 0 comes from inside loadFile and says nothing yet about
        // the document being opened.
        QCOMPARE(statuses, QList<int>{0});
        // The server keeps no generation: an old one is still rendered.
        server->setLatestGeneration(100);
        // This and the outline request follow before the test returns to the event loop, so they
        // are made without waiting for the helper's connection.
        ask(0, 4, 5);
        server->readBookmarks();
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 30000);
        QCOMPARE(events, (QStringList{"page 0", "outline 3"}));
        QCOMPARE(answers.first().paint, 4);
        QCOMPARE(answers.first().gen, quint64(5));
        QCOMPARE(answers.first().size, QSize(40, 50));
        QCOMPARE(outlines.first().at(0).children.at(0).title, QStringLiteral("Part A"));
        QCOMPARE(outlines.first().at(0).children.at(0).page, 1);
        // The status from the load stays the only one; success is not reported a second time.
        QCOMPARE(statuses, QList<int>{0});
    }

    void queueTakesLowestPageNext()
    {
        make();
        server->loadFile(pdftest::doc(QStringLiteral("pages40")), QString());
        // Five requests give four answers. Page 1 comes first, then the waiting ones in page order
        // 3, 7, 9 instead of the order asked. The second request for page 3 replaces the first, so
        // its answer carries paint 4 and not 2.
        ask(1, 0, 1);
        ask(9, 1, 1);
        ask(3, 2, 1);
        ask(7, 3, 1);
        ask(3, 4, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        QList<int> pages;
        for (const Answer& a : answers)
            pages << a.page;
        QCOMPARE(pages, (QList<int>{1, 3, 7, 9}));
        QCOMPARE(answers.at(1).paint, 4);
    }

    void helperThatCannotOpenFailsOnce()
    {
        make();
        server->loadFile(pdftest::doc(QStringLiteral("garbage")), QString());
        ask(0, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 30000);
        // 0 for the started load, then a single 1 when the helper fails, although its failure can
        // show in several ways.
        QCOMPARE(statuses, (QList<int>{0, 1}));
        // Lost: the outline is answered at once, empty.
        server->readBookmarks();
        // No wait here, so readBookmarks has to answer before it returns.
        QCOMPARE(events, QStringList{"outline 0"});
        QVERIFY(answers.isEmpty());
        QCOMPARE(statuses.size(), 2);
    }

    void helperDyingAfterConnectFailsOnce()
    {
        make();
        server->loadFile(pdftest::doc(QStringLiteral("outline")), QString());
        ask(0, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 30000);
        const QList<qint64> pids = helperPids();
        QCOMPARE(pids.size(), 1);
        // Created after the first page arrived, so it counts the failure alone and not the status
        // of the load.
        QSignalSpy spy(server, &PDFRenderServer::sigLoadFileRes);
        // SIGKILL cannot be caught, so the helper gets no chance to end in an orderly way.
        QVERIFY(glimtest::holdFound(pids.first(), QStringLiteral("glimpdfhelper")).signal(SIGKILL));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(helperPids().isEmpty(), 30000);
        // The crash, the failed end and the dropped connection all arrived by now.
        QCoreApplication::processEvents();
        QCOMPARE(statuses, (QList<int>{0, 1}));
        // After the loss a page request gets no answer and no further status, while the outline is
        // still answered with an empty list.
        ask(1, 0, 2);
        server->readBookmarks();
        QCOMPARE(events, (QStringList{"page 0", "outline 0"}));
    }

    void secondLoadStartsAFreshHelper()
    {
        make();
        server->loadFile(pdftest::doc(QStringLiteral("outline")), QString());
        ask(0, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 30000);
        const QList<qint64> first = helperPids();
        server->loadFile(pdftest::doc(QStringLiteral("pages40")), QString());
        QCOMPARE(statuses, (QList<int>{0, 0}));
        ask(39, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        QCOMPARE(answers.last().page, 39);
        QVERIFY(!answers.last().size.isEmpty());
        // There is no wait: the first helper must be gone by the time the second one has delivered
        // its page.
        QVERIFY(!helperPids().contains(first.value(0)));
        QCOMPARE(statuses, (QList<int>{0, 0}));
    }

    void passwordStaysOffTheCommandLine()
    {
        const QString enc = pdftest::encrypted(QStringLiteral("geheim"), 256);
        if (enc.isEmpty())
            QSKIP("qpdf is not installed");
        make();
        server->loadFile(enc, QStringLiteral("geheim"));
        ask(2, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 30000);
        // The page arrives only if the password reached the helper, which gives the check on the
        // command line its meaning.
        QCOMPARE(answers.first().size, QSize(40, 50));
        const QList<qint64> pids = helperPids();
        QCOMPARE(pids.size(), 1);
        const QByteArray cmdline = commandLineOf(pids.first());
        // Proves that the command line was really read; an empty one would also pass the next
        // check.
        QVERIFY(cmdline.contains("glimpdfhelper"));
        QVERIFY(!cmdline.contains("geheim"));
        QCOMPARE(statuses, QList<int>{0});
    }

    void foreignConnectionIsRefused()
    {
        // A prefix of its own, so that the search below finds this server's socket and not one of
        // another test.
        make(QStringLiteral("Glim_PDFServer_Foreign"));
        server->loadFile(pdftest::doc(QStringLiteral("pages40")), QString());
        ask(0, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 30000);
        // On Unix, QLocalServer puts a socket with a plain name into the temporary folder. QDir
        // lists sockets only with the System filter.
        const QStringList names =
            QDir(QDir::tempPath()).entryList({QStringLiteral("Glim_PDFServer_Foreign_*")}, QDir::System);
        QCOMPARE(names.size(), 1);
        QLocalSocket intruder;
        intruder.connectToServer(names.first());
        // Connecting itself succeeds, because the server is listening; the refusal is the
        // disconnect that follows.
        QVERIFY(intruder.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(intruder.state(), QLocalSocket::UnconnectedState, 30000);
        // The helper's own connection keeps working.
        ask(5, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        QCOMPARE(statuses, QList<int>{0});
    }

    void oversizePacketDropsTheHelper()
    {
        // Freed memory is overwritten, so a connection deleted inside its own readyRead crashes here, not later.
        mallopt(M_PERTURB, 0xa5);
        make();
        // Must come before loadFile, which starts the program.
        server->setHelperProgram(QStringLiteral(GLIM_TESTS_DIR "/fakepdfhelper"));
        server->loadFile(pdftest::docDir() + QStringLiteral("/oversize"), QString());
        ask(0, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(statuses, (QList<int>{0, 1}), 30000);
        // cleanup() waits for the default helper name only, so the end of this program is awaited
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(helperPids("fakepdfhelper").isEmpty(), 30000);
        // Lost: the outline is answered at once, empty, and nothing was rendered.
        server->readBookmarks();
        QCOMPARE(events, QStringList{"outline 0"});
        // Lets pending events run, so that a late second failure would still show in the statuses.
        QCoreApplication::processEvents();
        QCOMPARE(statuses, (QList<int>{0, 1}));
        // The setting applies to the whole process and is taken back for the tests that follow.
        mallopt(M_PERTURB, 0);
    }

    void helperEndingAfterItsDropIsNotCalledUnconnected()
    {
        make();
        // It had connected: the log must not say otherwise when the drop is noticed before the end.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("exited before pipe connection")));
        server->setHelperProgram(QStringLiteral(GLIM_TESTS_DIR "/fakepdfhelper"));
        server->loadFile(pdftest::docDir() + QStringLiteral("/dropthenfail"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(statuses, (QList<int>{0, 1}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(helperPids("fakepdfhelper").isEmpty(), 30000);
        QCoreApplication::processEvents();
        QCOMPARE(statuses, (QList<int>{0, 1}));
    }

    void listenFailureGivesUp()
    {
        // An absolute name is used as the socket path itself, and in a missing folder listening
        // fails.
        make(QStringLiteral("/nonexistent-folder/Glim_PDFServer"));
        server->loadFile(pdftest::doc(QStringLiteral("outline")), QString());
        // A single 1 with no 0 before it, already emitted when loadFile returns.
        QCOMPARE(statuses, QList<int>{1});
        // A request after giving up must not start a helper either.
        ask(0, 0, 1);
        QVERIFY(helperPids().isEmpty());
    }
};

GLIM_TEST_CLASS(TestPdfRenderServer)
#include "tst_pdfrenderserver.moc"
