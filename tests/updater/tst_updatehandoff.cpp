// The hand-off to the installer: the package is checked again and unpacked privately (no links, no paths leaving the
// folder), the installer starts from there with "/Update=1", and the standalone viewers are asked to exit.
#include "platform/core/messagewindow.h"
#include "platform/qtmessagewindow.h"
#include "services/sevenziprunner.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "updater/updatehandoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Missing parent folders are created, so callers can name nested paths directly. A failed open
// leaves just this helper, with the failure recorded for the test.
void writeFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    // The file is closed before it is made executable and run: unwritten data would be missing
    // from the script, and Linux refuses to execute a file that is still open for writing.
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A ustar archive of (name, content) entries; a content starting with "->" makes a symbolic link to the rest.
QByteArray tarOf(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QByteArray out;
    for (const auto& [name, content] : entries) {
        const bool link = content.startsWith("->");
        // A tar header is one block of 512 bytes. Starting from zeros also supplies the
        // terminators of the text fields.
        QByteArray h(512, '\0');
        // It replaces as many bytes as it writes, so the header keeps its 512 bytes. The caller
        // has to keep each value inside its field: a name longer than 100 bytes would be
        // overwritten by the mode at offset 100.
        auto put = [&h](int at, const QByteArray& v) { h.replace(at, v.size(), v); };
        put(0, name);
        put(100, "0000755");
        put(108, "0000000");
        put(116, "0000000");
        // Sizes are octal text of eleven digits, so one byte of content gives "00000000001". A
        // link has no data block and must state 0, or the reader would skip over the next header.
        put(124, QByteArray::number(link ? 0 : content.size(), 8).rightJustified(11, '0'));
        put(136, "00000000000");
        // In ustar, type '2' is a symbolic link and '0' a regular file.
        h[156] = link ? '2' : '0';
        // The two marker characters are cut off: "->/etc" stores the target "/etc".
        if (link)
            put(157, content.mid(2));
        put(257, "ustar");
        put(263, "00");
        // The checksum is defined over the header with its own field filled with spaces, so this
        // has to come after the other fields and before the sum.
        put(148, "        ");
        // The bytes are added as unsigned values; a signed char would make those above 127
        // negative and the sum wrong.
        int sum = 0;
        for (char c : h)
            sum += uchar(c);
        // Six octal digits, a NUL and a space fill the eight bytes of the field exactly.
        put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0' + ' ');
        out += h;
        if (!link) {
            out += content;
            // Content is padded to a full block: 1 byte gets 511 zeros. The outer modulo turns the
            // 512 that an exact multiple would give into 0.
            out += QByteArray((512 - content.size() % 512) % 512, '\0');
        }
    }
    // Two blocks of zeros mark the end of a tar archive.
    out += QByteArray(1024, '\0');
    return out;
}

const QByteArray kStandIn = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$GLIM_TEST_SETUP_ARGS\"\n";

} // namespace

class TestUpdateHandOff : public QObject {
    Q_OBJECT
private slots:
    void entryPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "GlimSetup" << true;
        QTest::newRow("nested") << "plugins/7z" << true;
        // Two dots inside a name are harmless; what counts is a path component that is exactly
        // "..".
        QTest::newRow("dots in a name") << "a..b/c" << true;
        QTest::newRow("parent") << "../x" << false;
        // The path goes down one level and up two, so it ends outside the folder although it does
        // not start with "..".
        QTest::newRow("inner parent") << "plugins/../../x" << false;
        // A backslash counts as a separator too, even on systems where it may be part of a file
        // name.
        QTest::newRow("backslash parent") << "plugins\\..\\..\\x" << false;
        QTest::newRow("absolute") << "/etc/x" << false;
        QTest::newRow("drive") << "C:/x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(UpdateHandOff::isSafeEntryPath(path), safe);
    }

    // From a package to a started installer, or to the error page with nothing started.
    void unpack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("started");
        QTest::newRow("7z package") << "7z" << true;
        QTest::newRow("changed after the download") << "tampered" << false;
        QTest::newRow("path leaving the folder") << "escape" << false;
        QTest::newRow("absolute path") << "absolute" << false;
        QTest::newRow("link inside") << "link" << false;
        QTest::newRow("not an archive") << "garbage" << false;
    }
    void unpack()
    {
        QFETCH(QString, kind);
        QFETCH(bool, started);
        QTemporaryDir work;
        // The package lies in a folder of its own, so the sources, the argument file and escaped
        // entries stay out of the listing checked at the end.
        const QString package = work.filePath(QStringLiteral("private/Glim-4.8.1-update.7z"));
        QDir().mkpath(work.filePath(QStringLiteral("private")));
        // A real 7-Zip is required: without it the test fails and is not skipped.
        const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
        QVERIFY(!sevenZip.isEmpty());
        if (kind == QLatin1String("7z") || kind == QLatin1String("tampered")) {
            writeFile(work.filePath(QStringLiteral("src/GlimSetup")), kStandIn, true);
            writeFile(work.filePath(QStringLiteral("src/Glim.7z")), "payload");
            // "--" ends the switches, so a path is not read as one. 7-Zip stores files given by
            // full path under their bare names, which puts GlimSetup at the top of the archive.
            glimtest::TestProgram a(sevenZip, {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("--"),
                                               package, work.filePath(QStringLiteral("src/GlimSetup")),
                                               work.filePath(QStringLiteral("src/Glim.7z"))});
            a.setOutput(glimtest::TestProgram::Output::Discard);
            QVERIFY(a.start());
            // The archive has to be complete before its digest is taken below.
            QVERIFY(a.waitForExit());
        } else if (kind == QLatin1String("escape")) {
            // A valid installer comes first in each of the hostile archives, so one bad entry must
            // be enough to refuse the whole package.
            writeFile(package, tarOf({{"GlimSetup", kStandIn}, {"../escaped", "x"}}));
        } else if (kind == QLatin1String("absolute")) {
            // The target is inside the temporary folder, where a file written by mistake can be
            // detected and is removed with the rest.
            writeFile(package, tarOf({{"GlimSetup", kStandIn}, {work.filePath("abs").toUtf8(), "x"}}));
        } else if (kind == QLatin1String("link")) {
            writeFile(package, tarOf({{"GlimSetup", kStandIn}, {"plugins", "->/etc"}}));
        } else {
            writeFile(package, "not an archive at all");
        }
        QFile f(package);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The digest is taken from the file as built, so the bad archives pass the digest check
        // and have to be refused for their content.
        const QByteArray digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        f.close();
        // One byte is added after the digest was taken, which stands for a change between the
        // download and the hand-off.
        if (kind == QLatin1String("tampered")) {
            QVERIFY(f.open(QIODevice::Append));
            f.write("x");
            f.close();
        }

        const QString argsFile = work.filePath(QStringLiteral("args.txt"));
        qputenv("GLIM_TEST_SETUP_ARGS", QFile::encodeName(argsFile));
        UpdateHandOff handOff;
        handOff.setSevenZipProgram(sevenZip);
        QSignalSpy unpacked(&handOff, &UpdateHandOff::sigUnpacked);
        QSignalSpy failed(&handOff, &UpdateHandOff::sigFailed);
        handOff.unpack(package, digest, work.filePath(QStringLiteral("private")));
        // Waiting for a sum of one accepts either outcome; the checks below tell which of the two
        // it was.
        QTRY_VERIFY_WITH_TIMEOUT(unpacked.count() + failed.count() == 1, 20000);
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("escaped"))));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("abs"))));
        if (!started) {
            // All bad packages give the same message, whatever the reason. value() yields an empty
            // result if no failure was reported, so the comparison fails and nothing is read past
            // the list.
            QCOMPARE(failed.value(0).value(0).toString(), QStringLiteral("Download verification failed."));
            // Nothing is left unpacked beside the package.
            QCOMPARE(QDir(work.filePath(QStringLiteral("private"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList());
            return;
        }
        const QString folder = unpacked.value(0).value(0).toString();
        // The folder must be a direct child of the private one that was passed in.
        QCOMPARE(QFileInfo(folder).absolutePath(), work.filePath(QStringLiteral("private")));
        QVERIFY(!(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup)));
        QVERIFY(UpdateHandOff::startSetup(folder));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(argsFile).size() > 0, 10000);
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The exact match also shows that no further argument was passed.
        QCOMPARE(args.readAll(), QByteArray("/Update=1\n"));
    }

    // The hand-off goes while 7-Zip still lists the package (the updater ends with its window): the program is
    // killed and reaped on the pool thread that ran it, which then goes idle, and nothing waits for it here.
    void destroyedWhileUnpacking()
    {
        QTemporaryDir work;
        const QString pidFile = work.filePath(QStringLiteral("pid"));
        const QString slow = work.filePath(QStringLiteral("7zz"));
        // The shell writes its own process id and then becomes sleep through exec, which keeps
        // that id. The number in the file is therefore the program the hand-off has to kill, with
        // no child left behind.
        writeFile(slow, "#!/bin/sh\necho $$ > \"" + QFile::encodeName(pidFile) + "\"\nexec sleep 600\n", true);
        const QString package = work.filePath(QStringLiteral("Glim-4.8.1-update.7z"));
        writeFile(package, "package");
        // The digest is right, so the work gets past the check and reaches the slow program.
        const QByteArray digest = QCryptographicHash::hash("package", QCryptographicHash::Sha256).toHex();
        // QProcess warns when it is destroyed while its program runs; this turns that warning into
        // a test failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while process")));
        // It lives on the heap so that the test decides when it goes.
        auto* handOff = new UpdateHandOff;
        handOff->setSevenZipProgram(slow);
        handOff->unpack(package, digest, work.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(f.readAll().trimmed());
        // The program has to be alive here, or its disappearance after the delete would prove
        // nothing.
        QVERIFY(QFileInfo::exists(proc));
        // The listing runs off this thread.
        QVERIFY(handOff->findChildren<QProcess*>().isEmpty());
        delete handOff;
        // A killed process keeps its /proc entry until its parent has collected it, so a missing
        // entry proves that it was reaped as well as killed.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 10000);
    }

    // A folder without an installer must give false and not a start that fails later.
    void noInstallerInFolder()
    {
        QTemporaryDir empty;
        QVERIFY(!UpdateHandOff::startSetup(empty.path()));
    }

    // Each viewer window gets the quit request once it accepts; one that refuses is asked again until the deadline.
    void viewersExit()
    {
        using glim::platform::QtMessageWindow;
        using glim::platform::QtWindowMessage;
        // The lists are declared before the windows, whose handlers hold references to them, and
        // so outlive them.
        QList<QtWindowMessage> got[3];
        QtMessageWindow a(QStringLiteral("GlimViewerWindowClass"));
        QtMessageWindow b(QStringLiteral("GlimViewerWindowClass"));
        QtMessageWindow refusing(QStringLiteral("GlimViewerWindowClass"));
        // This window has a different class name and must not be reached by the request.
        QtMessageWindow other(QStringLiteral("GlimWindowClass"));
        int otherCount = 0;
        a.setHandler([&got](const QtWindowMessage& m) {
            got[0] << m;
            return qint64(1);
        });
        b.setHandler([&got](const QtWindowMessage& m) {
            got[1] << m;
            return qint64(1);
        });
        refusing.setHandler([&got](const QtWindowMessage& m) {
            got[2] << m;
            // Returning 0 refuses the request, where the other two accept with 1.
            return qint64(0);
        });
        other.setHandler([&otherCount](const QtWindowMessage&) {
            ++otherCount;
            return qint64(1);
        });
        // The result counts the windows that accepted, so the refusing one is missing from it. The
        // call returns after its deadline even though that window does not give in.
        QCOMPARE(UpdateHandOff::requestViewersExit(300), 2);
        for (int i = 0; i < 2; ++i) {
            // A window that has accepted is not asked again during the repeats meant for the
            // refusing one.
            QCOMPARE(got[i].size(), 1);
            QCOMPARE(got[i].at(0).msg, quint32(glim::platform::WM_COPYDATA));
            QCOMPARE(got[i].at(0).lParam, quint64(6601));
            QCOMPARE(got[i].at(0).data, QByteArray("Glim is updating"));
        }
        QVERIFY2(got[2].size() > 1, "a refusing viewer is asked again");
        QCOMPARE(otherCount, 0);
    }
};

GLIM_TEST_CLASS(TestUpdateHandOff)
#include "tst_updatehandoff.moc"
