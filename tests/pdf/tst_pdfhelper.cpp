// glimpdfhelper as a process: its command line and exit codes in both modes, the password over standard input, and
// the page provider answering packets on a socket served by the test.

#include "viewers/pdf/pdfipc.h"

#include "pdf/pdftestdocs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

namespace {

// A helper that cannot be started from this path shows up as exit code -100 in runHelper, since
// waitForFinished then returns false.
QString helper()
{
    return glimtest::binDir() + QStringLiteral("/glimpdfhelper");
}

// Result of one finished or abandoned run. The start value -100 stays when the process did not
// start or did not end in time, and -99 stands for a crash; neither can equal a code the tests
// expect, which are 0 and 250 to 255.
struct Run {
    int exitCode = -100;
    QByteArray out;
};

// Runs the helper to its end and blocks meanwhile, so it suits the cases where the helper ends by
// itself. A test that has to answer on a socket while the helper runs drives its own QProcess
// instead.
Run runHelper(const QStringList& args, const QByteArray& stdinBytes = {})
{
    QProcess p;
    p.start(helper(), args);
    // start() returns before the child runs; QProcess keeps these bytes and passes them on once it
    // can. Closing the channel afterwards lets the child see the end of its input as soon as the
    // bytes are written, also when there are none.
    p.write(stdinBytes);
    p.closeWriteChannel();
    Run run;
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed process really end before p is destroyed. Its output is
        // dropped and the code stays -100.
        p.kill();
        p.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash gets a value of its own.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -99;
    run.out = p.readAllStandardOutput();
    return run;
}

// Reads packets from the socket until `count` have arrived.
QList<glim_pdf::ipc::Packet> readPackets(QLocalSocket* socket, glim_pdf::ipc::PacketReader& reader, int count)
{
    // The list can be shorter than count when 30 seconds pass, so callers compare its size before
    // they index into it.
    QList<glim_pdf::ipc::Packet> packets;
    glim_pdf::ipc::Packet p;
    QDeadlineTimer deadline(30000);
    while (packets.size() < count && !deadline.hasExpired()) {
        // Several packets can arrive in one read, so the reader is drained before the socket waits
        // again: waitForReadyRead waits for new bytes and would sit out its second although whole
        // packets are already there.
        while (packets.size() < count && reader.next(socket, &p) == glim_pdf::ipc::PacketReader::Result::Packet)
            packets.append(p);
        if (packets.size() < count)
            socket->waitForReadyRead(1000);
    }
    return packets;
}

// Fills the fields a request carries to the helper. The image stays at its default, as it is the
// answer that brings one.
PdfRenderRequest req(int page, int paint, quint64 gen, bool dark, int rotate, QSize size)
{
    PdfRenderRequest r;
    r.page_index = page;
    r.paint_index = paint;
    r.render_generation = gen;
    r.is_dark = dark;
    r.rotate = rotate;
    r.requested_sz = size;
    return r;
}

} // namespace

// Two ways of driving the helper meet here. Runs that end by themselves go through runHelper and
// are judged by exit code, output and the written file. For the provider mode the test is the
// server: it listens first, starts the helper as its client, and then writes and reads packets on
// the accepted socket until one side closes it.
class TestPdfHelper : public QObject {
    Q_OBJECT
private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        // The rows share this output path. That works because each row expects a failure code, so
        // none depends on what another one wrote.
        const QString out = pdftest::docDir() + QStringLiteral("/list.txt");
        const QString annots = pdftest::doc(QStringLiteral("annots"));
        const QString plain = pdftest::doc(QStringLiteral("links"));
        const QString bad = pdftest::doc(QStringLiteral("garbage"));
        // The codes tell the stages apart: 255 for refused arguments, 251 and 254 for a document
        // that does not open in mode 0 and mode 1, 253 for no annotations and 252 for an output
        // file that cannot be written.
        QTest::newRow("nothing") << QStringList() << QByteArray() << 255;
        QTest::newRow("only the mode") << QStringList{"1"} << QByteArray() << 255;
        QTest::newRow("mode 0 without pdf") << QStringList{"0", out} << QByteArray() << 255;
        QTest::newRow("mode 2") << QStringList{"2", out, annots} << QByteArray() << 255;
        QTest::newRow("mode 0 without annotations") << QStringList{"0", out, plain} << QByteArray() << 253;
        QTest::newRow("mode 0 bad document") << QStringList{"0", out, bad} << QByteArray() << 251;
        QTest::newRow("mode 0 unwritable output")
            << QStringList{"0", pdftest::docDir() + QStringLiteral("/no/such/dir/list.txt"), annots} << QByteArray()
            << 252;
        // Nobody listens under this name either, which alone would give 250. Getting 254 shows
        // that the document is loaded before the connection is tried.
        QTest::newRow("mode 1 bad document") << QStringList{"1", QStringLiteral("nobody"), bad} << QByteArray() << 254;
        // With the program name this makes five entries, and the fifth must be "-", which asks for
        // the password on standard input. With a sixth entry that slot is not looked at, so the
        // next row ends in 253 like a run without a password.
        QTest::newRow("password on the command line")
            << QStringList{"0", out, annots, QStringLiteral("secret")} << QByteArray() << 255;
        QTest::newRow("six entries ignore the password slot")
            << QStringList{"0", out, plain, QStringLiteral("secret"), QStringLiteral("x")} << QByteArray() << 253;
        const QString enc = pdftest::encrypted(QStringLiteral("geheim"), 256);
        // Without qpdf these rows are left out rather than failing.
        if (!enc.isEmpty()) {
            // 253 is the success case here: the document was opened and then found to have no
            // annotations. A password that does not fit stops earlier, with 251.
            QTest::newRow("mode 0 password on stdin") << QStringList{"0", out, enc, "-"} << QByteArray("geheim") << 253;
            QTest::newRow("mode 0 wrong password") << QStringList{"0", out, enc, "-"} << QByteArray("nope") << 251;
            QTest::newRow("mode 0 no password") << QStringList{"0", out, enc} << QByteArray() << 251;
            QTest::newRow("mode 1 wrong password")
                << QStringList{"1", QStringLiteral("nobody"), enc, "-"} << QByteArray("nope") << 254;
        }
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QCOMPARE(runHelper(args, input).exitCode, code);
    }

    void annotationListFile()
    {
        const QString out = pdftest::docDir() + QStringLiteral("/annotated.txt");
        // Makes sure the content compared below comes from this run and not from an earlier one.
        QVERIFY(!QFile::exists(out));
        const Run run = runHelper({"0", out, pdftest::doc(QStringLiteral("annots"))});
        QCOMPARE(run.exitCode, 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One zero-based page index a line, each line ended by a newline: the second and the
        // fourth page carry annotations.
        QCOMPARE(f.readAll(), QByteArray("1\n3\n"));

        // A document without annotations leaves an existing file as it was.
        const Run none = runHelper({"0", out, pdftest::doc(QStringLiteral("links"))});
        QCOMPARE(none.exitCode, 253);
        // The first readAll left the position at the end of the file; without going back, the
        // second would return nothing.
        f.seek(0);
        QCOMPARE(f.readAll(), QByteArray("1\n3\n"));
    }

    void loadFailurePrintsAndNeverConnects()
    {
        QLocalServer server;
        // The server is reachable here, so the exit code 254 can come only from the document.
        QVERIFY(server.listen(QStringLiteral("glimtest_helper_noconnect")));
        const Run run = runHelper({"1", server.serverName(), pdftest::doc(QStringLiteral("empty"))});
        QCOMPARE(run.exitCode, 254);
        QVERIFY(run.out.contains("load err"));
        QVERIFY(!server.hasPendingConnections());
    }

    void unreachableServerEndsTheHelper()
    {
        const Run run =
            runHelper({"1", QStringLiteral("glimtest_nobody_listens"), pdftest::doc(QStringLiteral("links"))});
        QCOMPARE(run.exitCode, 250);
    }

    void servesPacketsInOrder()
    {
        QLocalServer server;
        QVERIFY(server.listen(QStringLiteral("glimtest_helper_serve")));
        QProcess proc;
        // The helper is started after listen() because it ends with 250 when it finds no server.
        proc.start(helper(), {"1", server.serverName(), pdftest::doc(QStringLiteral("outline"))});
        QVERIFY(server.waitForNewConnection(30000));
        QLocalSocket* socket = server.nextPendingConnection();
        QVERIFY(socket);

        using glim_pdf::ipc::buildPacket;
        using glim_pdf::ipc::buildRenderPacket;
        // Merged: a render request, a bookmark request and a packet of an unknown type, in one write.
        socket->write(buildRenderPacket(PdfIpcMsgType::RenderRequest, req(0, 3, 7, false, 0, QSize(61, 79))) +
                      buildPacket(PdfIpcMsgType::BookmarksRequest) + buildPacket(PdfIpcMsgType(7)));
        // Split: a dark, turned request whose length bytes arrive apart.
        const QByteArray split =
            buildRenderPacket(PdfIpcMsgType::RenderRequest, req(2, 9, 0xFFFFFFFFFFull, true, 270, QSize(79, 61)));
        // The pieces are 2 bytes, 10 bytes and the rest, so the first one ends inside the length.
        // Waiting after each piece sends it off before the next is queued; otherwise Qt could join
        // them and the split would not be tested.
        socket->write(split.left(2));
        QVERIFY(socket->waitForBytesWritten(10000));
        socket->write(split.mid(2, 10));
        QVERIFY(socket->waitForBytesWritten(10000));
        socket->write(split.mid(12));
        // A page that does not exist still gets its answer, with a null image.
        socket->write(buildRenderPacket(PdfIpcMsgType::RenderRequest, req(99, 1, 2, false, 0, QSize(10, 10))));

        glim_pdf::ipc::PacketReader reader;
        // Five packets went out but four answers are due, because the one of unknown type gets
        // none.
        const QList<glim_pdf::ipc::Packet> packets = readPackets(socket, reader, 4);
        QCOMPARE(packets.size(), 4);
        // Type 2 answers a render request and type 4 a bookmark request. The answers come in the
        // order of the requests, which is why the checks below can go by position.
        QCOMPARE(packets.at(0).type, quint8(2));
        QCOMPARE(packets.at(1).type, quint8(4));
        QCOMPARE(packets.at(2).type, quint8(2));
        QCOMPARE(packets.at(3).type, quint8(2));

        const PdfRenderRequest first = glim_pdf::ipc::parseRenderRequest(packets.at(0).body);
        QCOMPARE(first.page_index, 0);
        QCOMPARE(first.paint_index, 3);
        QCOMPARE(first.render_generation, quint64(7));
        QCOMPARE(first.image.size(), QSize(61, 79));
        QCOMPARE(first.image.pixelColor(30, 40), QColor(Qt::white));

        const PdfRenderRequest dark = glim_pdf::ipc::parseRenderRequest(packets.at(2).body);
        QCOMPARE(dark.page_index, 2);
        QCOMPARE(dark.paint_index, 9);
        // The value needs 40 bits, so it would come back changed if the generation were cut to 32
        // bits on the way.
        QCOMPARE(dark.render_generation, 0xFFFFFFFFFFull);
        QCOMPARE(dark.is_dark, true);
        QCOMPARE(dark.rotate, 270);
        // The requested size is that of the turned image: 79 by 61 comes back as asked, with its
        // sides not swapped for 270 degrees.
        QCOMPARE(dark.image.size(), QSize(79, 61));
        QCOMPARE(dark.image.pixelColor(40, 30), QColor(Qt::black));
        QCOMPARE(qAlpha(dark.image.pixel(40, 30)), 255);

        const PdfRenderRequest missing = glim_pdf::ipc::parseRenderRequest(packets.at(3).body);
        QCOMPARE(missing.page_index, 99);
        QCOMPARE(missing.render_generation, quint64(2));
        QVERIFY(missing.image.isNull());

        bool ok = false;
        const QList<PdfBookmarkNode> tree = glim_pdf::ipc::parseBookmarks(packets.at(1).body, &ok);
        QVERIFY(ok);
        QCOMPARE(tree.size(), 3);
        QCOMPARE(tree.at(0).title, QStringLiteral("Intro"));
        QCOMPARE(tree.at(0).children.at(0).children.at(0).title, QStringLiteral("Deep"));
        // Pages are zero-based, so 2 is the third page. An entry that leads to no page has -1, as
        // the next check shows.
        QCOMPARE(tree.at(0).children.at(0).children.at(0).page, 2);
        QCOMPARE(tree.at(1).page, -1);

        // The server closing its end ends the helper normally.
        socket->disconnectFromServer();
        QVERIFY(proc.waitForFinished(30000));
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        // Losing an established connection is the normal end and gives 0, unlike the 250 for a
        // server that was not reached.
        QCOMPARE(proc.exitCode(), 0);
        const QByteArray out = proc.readAllStandardOutput();
        // The unknown packet is reported and skipped whole; the answers to the requests after it
        // show that the stream stayed in step.
        QVERIFY2(out.contains("unexpected packet type 7"), out.constData());
        QVERIFY(out.contains("sending bookmarks 3"));
        QVERIFY(out.contains("disconnected"));
    }

    void oversizedPacketDropsTheConnection()
    {
        QLocalServer server;
        QVERIFY(server.listen(QStringLiteral("glimtest_helper_oversized")));
        QProcess proc;
        proc.start(helper(), {"1", server.serverName(), pdftest::doc(QStringLiteral("links"))});
        QVERIFY(server.waitForNewConnection(30000));
        QLocalSocket* socket = server.nextPendingConnection();
        // The four length bytes announce 2147483647 bytes, and a single byte follows. The helper
        // has to decide from the length alone, as waiting for the rest would run into the timeout
        // below.
        socket->write(QByteArray::fromHex("7fffffff01"));
        QVERIFY(socket->waitForBytesWritten(10000));
        QVERIFY(proc.waitForFinished(30000));
        QCOMPARE(proc.exitCode(), 0);
        QVERIFY(proc.readAllStandardOutput().contains("packet too long"));
    }
};

GLIM_TEST_CLASS(TestPdfHelper)
#include "tst_pdfhelper.moc"
