// glimhelper's command line and its property reply, run as a real process against a message window of the test.
#include "platform/core/wireformat.h"
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The digest that the system's own tool prints for the file.
QString toolDigest(const QString& tool, const QString& path)
{
    // The tools print the digest, spaces and the file name, so the first field up to a space is
    // the digest: "abc  a.txt" gives "abc". A tool that doesn't start or takes longer than 30
    // seconds gives an empty string.
    QProcess p;
    p.start(tool, {path});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// A copy of one received message, kept so that the checks can run after the helper has ended. The
// handler fills it by position, so the order of the fields matters.
struct Reply {
    quint64 lParam = 0;
    quint64 wParam = 0;
    QByteArray data;
};

} // namespace

// The test process owns the message windows and the helper is a child process that gets a window's
// handle as its last argument. Handlers record what arrives while runCaptured runs, and the checks
// follow directly after it returns.
class PropertyReplyTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{glimtest::privateRoot() + QStringLiteral("/reply-XXXXXX")};

    QString write(const QString& name, const QByteArray& bytes)
    {
        // Returns an empty string if the file can't be opened or is written short. The QFile
        // closes on return, so the content is complete on disk before a helper is started on the
        // path.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

private slots:
    // Exit codes of the command line before any command runs, and of the path checks of the property commands.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QString dir = m_dir.path();
        QTest::newRow("no arguments") << QStringList{} << 255 << QByteArray() << QByteArray();
        QTest::newRow("window index only") << QStringList{"0"} << 255 << QByteArray() << QByteArray();
        QTest::newRow("command 10") << QStringList{"0", "10"} << 255 << QByteArray() << QByteArray();
        QTest::newRow("command -1") << QStringList{"0", "-1"} << 255 << QByteArray() << QByteArray();
        QTest::newRow("command 250") << QStringList{"0", "250"} << 255 << QByteArray() << QByteArray();
        QTest::newRow("no number") << QStringList{"0", "abc"} << 255 << QByteArray() << QByteArray();
        // 4294967298 is 2^32 + 2. Cut to 32 bits it would become 2, the digest command, and the
        // run would complain about missing arguments instead of ending silently with 255.
        QTest::newRow("beyond 32 bits") << QStringList{"0", "4294967298"} << 255 << QByteArray() << QByteArray();
        QTest::newRow("hash without path")
            << QStringList{"0", "2"} << 255 << QByteArray() << QByteArray("Not enough arguments provided.");
        // The command " +2x" still counts as 2: a leading space, a plus sign and trailing text are
        // accepted, and the digest command's own path check answers. "abc" above has no leading
        // digits and is refused.
        QTest::newRow("hash of a folder")
            << QStringList{"0", " +2x", dir} << 255 << QByteArray("not a file") << QByteArray();
        QTest::newRow("hash of nothing") << QStringList{"0", "0", dir + "/missing"} << 255 << QByteArray("not a file")
                                         << QByteArray();
        // The folder statistics end with 0 even when the path is missing or isn't a folder, where
        // the digest commands end with 255. Only the text tells these cases from a success.
        QTest::newRow("stats without path")
            << QStringList{"0", "3"} << 0 << QByteArray() << QByteArray("Not enough arguments provided.");
        QTest::newRow("stats of a file") << QStringList{"0", "3", QStringLiteral(GLIM_SOURCE_DIR "/README.md")} << 0
                                         << QByteArray("not a dir") << QByteArray();
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const glimtest::ProgramRun run = glimtest::runCaptured(QStringLiteral("glimhelper"), args);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out.trimmed(), out);
        // Diagnostics are searched for the expected text, not compared whole, so other messages
        // may surround it. A row with an empty err column checks nothing here.
        if (!err.isEmpty())
            QVERIFY2(run.err.contains(err), run.err.constData());
    }

    // Commands 0, 1 and 2 on real files: the reply's exact bytes, its digests equal to md5sum and sha1sum.
    void digestsReachTheWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("labels");
        QByteArray big;
        // The i / 256 term shifts the pattern from one run of 256 bytes to the next, so
        // neighbouring runs differ: i = 0 gives 0, while i = 256 gives 1793, which is 1 in eight
        // bits.
        for (int i = 0; i < 200000; ++i)
            big += char(i * 7 + i / 256);
        // A file without content still gets a reply, with the digests of zero bytes.
        QTest::newRow("both, empty file") << "2" << QByteArray() << "empty" << QStringList{"MD5", "SHA1"};
        QTest::newRow("both, blocks and a tail") << "2" << big << "big.bin" << QStringList{"MD5", "SHA1"};
        QTest::newRow("md5 only") << "0" << QByteArray("hello\n") << "a.txt" << QStringList{"MD5"};
        QTest::newRow("sha1 only") << "1" << QByteArray("hello\n") << "b.txt" << QStringList{"SHA1"};
        // The path has to survive the command line, the opening of the file and the JSON text,
        // each with its own encoding.
        QTest::newRow("non-Latin path") << "2" << QByteArray("x") << QStringLiteral("Ωмега 文件.txt")
                                        << QStringList{"MD5", "SHA1"};
    }
    void digestsReachTheWindow()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QStringList, labels);
        const QString path = write(name, content);
        QVERIFY(!path.isEmpty());

        // The window must exist before the helper starts, because its handle goes on the command
        // line.
        glim::platform::QtMessageWindow window(QStringLiteral("GlimReplyProbe"));
        QVERIFY(window.isValid());
        QList<Reply> replies;
        window.setHandler([&](const glim::platform::QtWindowMessage& m) {
            replies.append({m.lParam, m.wParam, m.data});
            // The result travels back to the sender: the helper's output is expected to end with
            // this 1.
            return qint64(1);
        });
        const glimtest::ProgramRun run =
            glimtest::runCaptured(QStringLiteral("glimhelper"), {"x", command, path, QString::number(window.handle())});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // Both digests of command 2 come in a single message, not in one each.
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().lParam, quint64(6600));
        QCOMPARE(replies.first().wParam, quint64(0));
        QVERIFY2(run.out.startsWith("SendMessage WM_COPYDATA0x") && run.out.endsWith("1"), run.out.constData());

        const QJsonObject obj = QJsonDocument::fromJson(replies.first().data).object();
        QCOMPARE(obj.value("input").toString(), path);
        // The window index is handed back as the text it was given as; "x" shows that it needn't
        // be a number.
        QCOMPARE(obj.value("window_index").toString(), QStringLiteral("x"));
        const QJsonArray data = obj.value("property_data").toArray();
        QCOMPARE(data.size(), labels.size());
        const QString md5 = toolDigest(QStringLiteral("md5sum"), path);
        const QString sha1 = toolDigest(QStringLiteral("sha1sum"), path);
        // An MD5 digest is 32 hexadecimal digits. The check fails early if md5sum gave nothing to
        // compare with.
        QCOMPARE(md5.size(), 32);
        for (int i = 0; i < labels.size(); ++i) {
            const QJsonObject entry = data.at(i).toObject();
            QCOMPARE(entry.keys(), QStringList{labels.at(i)});
            QCOMPARE(entry.value(labels.at(i)).toString(), labels.at(i) == "MD5" ? md5 : sha1);
        }
        // Compact, keys in order, and exactly the text's bytes (no terminating NUL).
        QByteArray expected = "{\"input\":" + QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact).mid(1);
        // Wrapping the path in a one-element array makes Qt quote and escape it. For a path a, the
        // text ["a"] loses its first bracket through mid(1) and its last one here, which leaves
        // "a" with its quotes.
        expected.chop(1);
        expected +=
            ",\"property_data\":" + QJsonDocument(data).toJson(QJsonDocument::Compact) + ",\"window_index\":\"x\"}";
        QCOMPARE(replies.first().data, expected);
    }

    // Where the reply goes: the given window, the first Glim window when none is given, nowhere for a bad handle.
    void replyTarget_data()
    {
        QTest::addColumn<QString>("replyWindow"); // "probe": the probe's handle; "none": argument left out
        QTest::addColumn<bool>("toProbe");
        QTest::addColumn<bool>("toGlim");
        QTest::newRow("given window") << "probe" << true << false;
        QTest::newRow("no window argument") << "none" << false << true;
        // An explicit 0 is not the same as a missing argument: the reply doesn't fall back to the
        // Glim window.
        QTest::newRow("zero") << "0" << false << false;
        QTest::newRow("not a number") << "abc" << false << false;
        QTest::newRow("closed window") << "closed" << false << false;
    }
    void replyTarget()
    {
        QFETCH(QString, replyWindow);
        QFETCH(bool, toProbe);
        QFETCH(bool, toGlim);
        const QString path = write(QStringLiteral("target.txt"), "target");
        int probeCount = 0;
        int glimCount = 0;
        glim::platform::QtMessageWindow probe(QStringLiteral("GlimReplyProbe"));
        // Both windows exist in every row, so a reply that goes to the wrong one is counted and
        // not just lost. This one carries the class by which the helper finds a Glim window when
        // it is given no handle.
        glim::platform::QtMessageWindow glim(QStringLiteral("GlimWindowClass"));
        probe.setHandler([&](const glim::platform::QtWindowMessage&) { return qint64(++probeCount); });
        glim.setHandler([&](const glim::platform::QtWindowMessage&) { return qint64(++glimCount); });
        QStringList args{"3", "2", path};
        if (replyWindow == "probe") {
            args << QString::number(probe.handle());
        } else if (replyWindow == "closed") {
            // The inner scope destroys the window before the helper starts, so the number was a
            // real handle but no longer belongs to a window.
            quint64 closed = 0;
            {
                glim::platform::QtMessageWindow gone(QStringLiteral("GlimReplyProbe"));
                closed = gone.handle();
            }
            args << QString::number(closed);
        } else if (replyWindow != "none") {
            // "0" and "abc" are passed on as they stand; "none" adds no argument at all.
            args << replyWindow;
        }
        const glimtest::ProgramRun run = glimtest::runCaptured(QStringLiteral("glimhelper"), args);
        QVERIFY(run.finished);
        // The exit code is 0 whether or not the reply found a window, so the counters and the
        // output decide.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(probeCount, toProbe ? 1 : 0);
        QCOMPARE(glimCount, toGlim ? 1 : 0);
        // The helper prints its SendMessage line only when there is a window to send to, so empty
        // output has to coincide with no delivery.
        QCOMPARE(run.out.isEmpty(), !toProbe && !toGlim);
    }

    // No digest, no reply, exit code 0: a file that opens but fails part-way (reading /proc/self/mem at 0 is an I/O
    // error), and files the kernel makes as it is read that give more than the bound, or whose reading may wait or
    // take what they give from another reader.
    void unreadDigestSendsNothing_data()
    {
        QTest::addColumn<QString>("path");
        // /proc/self is resolved by the process that opens it, so the helper reads its own memory
        // file and, in the next row, its own page map.
        QTest::newRow("read error") << "/proc/self/mem";
        QTest::newRow("more than the bound") << "/proc/self/pagemap";
        QTest::newRow("a tracing file") << "/sys/kernel/tracing/trace";
        QTest::newRow("a tracing file that waits") << "/sys/kernel/tracing/trace_pipe";
        QTest::newRow("the kernel's log") << "/proc/kmsg";
    }
    void unreadDigestSendsNothing()
    {
        QFETCH(QString, path);
        // The temporary QFile opens the file and closes it at once without reading. Some of these
        // files are absent or closed to ordinary users, and then a missing reply would say nothing
        // about the reading.
        if (!QFile(path).open(QIODevice::ReadOnly))
            QSKIP("the file can't be opened here");
        int count = 0;
        glim::platform::QtMessageWindow probe(QStringLiteral("GlimReplyProbe"));
        probe.setHandler([&](const glim::platform::QtWindowMessage&) { return qint64(++count); });
        const glimtest::ProgramRun run =
            glimtest::runCaptured(QStringLiteral("glimhelper"), {"1", "2", path, QString::number(probe.handle())});
        // This matters for the files whose reading may wait: a helper that blocked on one would
        // not finish by itself.
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(count, 0);
    }

    // A file of /proc says it is empty: its digest is of what the kernel gives for it.
    void digestOfAFileOfProc()
    {
        // The list of file systems is the same for every process and rarely changes, so the helper
        // and md5sum, reading one after the other, get the same bytes.
        const QString path = QStringLiteral("/proc/filesystems");
        if (!QFile(path).open(QIODevice::ReadOnly))
            QSKIP("no /proc here");
        QJsonArray data;
        glim::platform::QtMessageWindow probe(QStringLiteral("GlimReplyProbe"));
        probe.setHandler([&](const glim::platform::QtWindowMessage& m) {
            data = QJsonDocument::fromJson(m.data).object().value("property_data").toArray();
            return qint64(1);
        });
        const glimtest::ProgramRun run =
            glimtest::runCaptured(QStringLiteral("glimhelper"), {"1", "0", path, QString::number(probe.handle())});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // Command 0 asks for MD5 alone, hence one entry. If no reply came, the array is still
        // empty and the test stops here.
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).toObject().value("MD5").toString(), toolDigest(QStringLiteral("md5sum"), path));
    }
};

GLIM_TEST_CLASS(PropertyReplyTest)
#include "tst_propertyreply.moc"
