/*
 * Exercises read-only access to files that other programs may change, shrink, rename or delete
 * meanwhile. It goes from plain descriptor reads and size-capped reads through memory maps to a
 * QIODevice on top. Most cases write a file whose bytes follow from their offsets, so a read from
 * the wrong place shows up as a wrong value. Pipes, folders and devices are used to check
 * refusals, and maps cut short on disk to check that the resulting SIGBUS is caught inside guarded
 * reads and passed on outside them.
 */
#include "platform/core/mappedguard.h"
#include "support/testsupport.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The period 251 does not divide a page, so reads that are off by a page are noticed: offset 4096
// holds 4096 % 251 = 80, not 0. Values above 127 may turn negative in the cast, which does no harm
// because both sides of a comparison go through it.
char pattern(qint64 i)
{
    return char(i % 251);
}

// Truncate lets a case reuse a name with another size. A size of 0 leaves an empty file, and a
// failed open gives an empty path. The file is closed, and so flushed, on return.
QString makeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray data(size, 0);
    for (qint64 i = 0; i < size; ++i)
        data[i] = pattern(i);
    f.write(data);
    return path;
}

} // namespace

// All cases share one temporary folder, so each uses its own file names or replaces what is there.
class TstSharedReadFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void openSeekRead()
    {
        const QString path = makeFile(m_tmp.filePath("ten.bin"), 10);
        ReadOnlyFile f;
        QVERIFY(!f.open(QString()));
        QVERIFY(f.open(path));
        QCOMPARE(f.size(), 10);
        char buf[16];
        // Asking for zero bytes is an error (-1), unlike reading at the end of the file, which
        // gives 0 further down.
        QCOMPARE(f.read(buf, 0), -1);
        QCOMPARE(f.read(buf, 4), 4);
        QCOMPARE(buf[3], pattern(3));
        QCOMPARE(f.pos(), 4);
        // With 10 bytes, position 10 is the last one allowed and 11 is refused. A refused seek
        // must leave the position where it was, here at 4.
        QVERIFY(!f.seek(11));
        QVERIFY(!f.seek(-1));
        QCOMPARE(f.pos(), 4);
        QVERIFY(f.seek(10));
        QCOMPARE(f.read(buf, 4), 0);
        f.close();
        QCOMPARE(f.read(buf, 4), -1);
        // A closed file answers as deleted although it is still on disk, so the answer means
        // something only while the file is open.
        QVERIFY(f.isDeleted());
        // An empty path failed on the fresh object above; it works here because close() keeps the
        // last path.
        QVERIFY(f.open(QString())); // the stored path again
        QCOMPARE(f.size(), 10);
    }

    void othersKeepFullAccess()
    {
        const QString path = makeFile(m_tmp.filePath("shared.bin"), 10);
        ReadOnlyFile f;
        QVERIFY(f.open(path));
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::Append));
        QCOMPARE(writer.write("more"), 4);
        writer.close();
        QCOMPARE(f.size(), 10); // taken at open
        // 10 bytes at open plus the 4 appended; currentSize asks again, while size keeps its first
        // answer.
        QCOMPARE(f.currentSize(), 14);
        QVERIFY(!f.isDeleted());
        // Deletion is judged by the open file and not by its name: a rename leaves it undeleted,
        // and removing the new name is what counts.
        QVERIFY(QFile::rename(path, path + ".moved"));
        QVERIFY(!f.isDeleted());
        QVERIFY(QFile::remove(path + ".moved"));
        QVERIFY(f.isDeleted());
        char buf[4];
        // On Unix the data of a removed file lives on until the last descriptor to it is closed.
        QCOMPARE(f.read(buf, 4), 4); // the open descriptor still reads
    }

    void refusesNonRegularFiles()
    {
        ReadOnlyFile f;
        QVERIFY(!f.open(m_tmp.path()));
        const QByteArray fifo = QFile::encodeName(m_tmp.filePath("fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // A plain open of a pipe for reading blocks until some writer appears, and there is none
        // here.
        QVERIFY(!f.open(m_tmp.filePath("fifo"))); // must not hang
        QVERIFY(!f.open(m_tmp.filePath("missing")));
        // The path is stored even when the open fails.
        QCOMPARE(f.path(), m_tmp.filePath("missing"));
    }

    void cappedReads()
    {
        const QString fifo = m_tmp.filePath("capped.fifo");
        // mkfifo fails if the name already exists, so any leftover is removed first; the result is
        // ignored because usually there is nothing to remove.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString atCap = makeFile(m_tmp.filePath("capped.16"), 16);
        const QString overCap = makeFile(m_tmp.filePath("capped.17"), 17);
        const QString empty = makeFile(m_tmp.filePath("capped.0"), 0);
        // The cap is 16 and inclusive: 16 bytes are read, 17 are refused with no bytes handed out.
        // The /proc entry shows that checking the reported size is not enough, since the cap must
        // also hold while reading.
        const struct {
            QString path;
            CappedFileRead::Outcome outcome;
            qint64 bytes;
        } cases[] = {
            {atCap, CappedFileRead::Read, 16},
            {empty, CappedFileRead::Read, 0},
            {overCap, CappedFileRead::TooLarge, 0},
            {fifo, CappedFileRead::NotRegular, 0}, // must not hang
            {m_tmp.path(), CappedFileRead::NotRegular, 0},
            {m_tmp.filePath("missing"), CappedFileRead::NotOpened, 0},
            // Reports a size of 0, then holds more than the cap.
            {QStringLiteral("/proc/self/status"), CappedFileRead::GrewPastCap, 0},
        };
        for (const auto& c : cases) {
            const CappedFileRead r = readCappedFile(c.path, 16);
            QCOMPARE(r.outcome, c.outcome);
            QCOMPARE(r.bytes.size(), c.bytes);
        }
        const CappedFileRead whole = readCappedFile(atCap, 16);
        for (qint64 i = 0; i < 16; ++i)
            QCOMPARE(whole.bytes.at(i), pattern(i));
        // A refused file still reports its real size, and a failed open its errno.
        QCOMPARE(readCappedFile(overCap, 16).size, 17);
        QCOMPARE(readCappedFile(m_tmp.filePath("missing"), 16).error, ENOENT);
    }

    void namesWhatIsNoRegularFile()
    {
        // The reason a refused entry is given names what it is; a regular file, or nothing, has none.
        const QString fifo = m_tmp.filePath("kind.fifo");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = m_tmp.filePath("kind.link");
        QFile::remove(link);
        // On Unix this makes a symbolic link, so the table below expects the kind of the target, a
        // pipe, and not of the link.
        QVERIFY(QFile::link(fifo, link));
        const QString plain = makeFile(m_tmp.filePath("kind.txt"), 3);
        const struct {
            QString path;
            QString kind;
        } cases[] = {
            {fifo, "a pipe"},           {link, "a pipe"},   {"/dev/null", "a device"},
            {m_tmp.path(), "a folder"}, {plain, QString()}, {m_tmp.filePath("missing"), QString()},
        };
        for (const auto& c : cases)
            QCOMPARE(nonRegularFileKind(c.path), c.kind);
        // The text carries the link's own name but the target's kind.
        QCOMPARE(nonRegularFileReason(link),
                 QStringLiteral("\"kind.link\" is a pipe, not a file: there is nothing in it to show."));
        // A folder has a kind but gets no reason text, so an empty reason does not mean a regular
        // file.
        QVERIFY(nonRegularFileReason(m_tmp.path()).isEmpty());
        QVERIFY(nonRegularFileReason(plain).isEmpty());
    }

    void mapRanges_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("expected"); // mapped size; 0: the map fails

        const qint64 page = MapReadFile::granularity();
        // A length of 0 means up to the end of the file.
        QTest::newRow("whole small file") << qint64(10) << qint64(0) << qint64(0) << qint64(10);
        // Only 10 - 4 = 6 bytes are left after the offset, so the 100 asked for are cut to 6.
        QTest::newRow("cut at the end") << qint64(10) << qint64(4) << qint64(100) << qint64(6);
        // An offset equal to the size is valid for a seek but leaves nothing to map, so it fails
        // like an empty file.
        QTest::newRow("at the end") << qint64(10) << qint64(10) << qint64(0) << qint64(0);
        QTest::newRow("past the end") << qint64(10) << qint64(11) << qint64(0) << qint64(0);
        QTest::newRow("negative") << qint64(10) << qint64(-1) << qint64(0) << qint64(0);
        QTest::newRow("empty file") << qint64(0) << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("page aligned") << 3 * page + 10 << page << qint64(0) << 2 * page + 10;
        // Two bytes on either side of a page boundary, so the mapping has to cover both pages.
        QTest::newRow("just before a page") << 3 * page + 10 << page - 1 << qint64(2) << qint64(2);
        // mmap takes only page-aligned offsets, so the pointer handed out must lie 7 bytes into
        // the mapped page.
        QTest::newRow("inside a page") << 3 * page + 10 << page + 7 << qint64(5) << qint64(5);
        QTest::newRow("last byte") << 3 * page + 10 << 3 * page + 9 << qint64(0) << qint64(1);
        // A negative length acts like 0: from 2 * page + 1 to the end at 3 * page + 10 there are
        // page + 9 bytes.
        QTest::newRow("negative length") << 3 * page + 10 << 2 * page + 1 << qint64(-5) << page + 9;
    }

    void mapRanges()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(qint64, expected);
        // Every row rewrites the same file; the previous row's mapping is gone by then because its
        // MapReadFile was local.
        const QString path = makeFile(m_tmp.filePath("map.bin"), fileSize);
        MapReadFile f;
        QVERIFY(!f.map(0, 0)); // not open
        QVERIFY(f.open(path));
        const uchar* p = f.map(offset, length);
        if (expected == 0) {
            QVERIFY(!p);
            QVERIFY(!f.data());
            QCOMPARE(f.mappedSize(), 0);
            return;
        }
        QVERIFY(p);
        QCOMPARE(f.data(), p);
        QCOMPARE(f.mappedSize(), expected);
        QCOMPARE(char(p[0]), pattern(offset));
        // Checking the last byte as well as the first proves that the mapping covers the expected
        // range and not only starts in the right place.
        QCOMPARE(char(p[expected - 1]), pattern(offset + expected - 1));
        char buf[3];
        // The copy is cut to what is mapped: the "last byte" row asks for 3 and gets 1.
        QCOMPARE(f.readMapped(0, buf, 3), qMin<qint64>(3, expected));
        QCOMPARE(buf[0], pattern(offset));
        f.unmap();
        QVERIFY(!f.data());
        QCOMPARE(f.mappedSize(), 0);
        // unmap drops only the view; the file stays open.
        QVERIFY(f.isOpen());
    }

    void truncatedByAnotherProgram()
    {
        const qint64 page = MapReadFile::granularity();
        const QString path = makeFile(m_tmp.filePath("shrink.bin"), 4 * page);
        MapReadFile f;
        QVERIFY(f.open(path));
        const uchar* p = f.map(0, 0);
        QVERIFY(p);
        QCOMPARE(f.mappedSize(), 4 * page);

        // The mapping still spans four pages, but the file now backs only the first. Touching the
        // others raises SIGBUS.
        QCOMPARE(QProcess::execute(QStringLiteral("truncate"), {QStringLiteral("-s"), QString::number(page), path}), 0);
        QCOMPARE(f.validMappedSize(), page);
        QByteArray buf(4 * page, 'x');
        QCOMPARE(f.readMapped(0, buf.data(), 4 * page), page); // the reader reports the shorter file
        QCOMPARE(buf[page - 1], pattern(page - 1));
        // A start beyond the new end gives 0 bytes, not an error.
        QCOMPARE(f.readMapped(2 * page, buf.data(), 10), 0);

        // The fault itself is recovered from: touching a vanished page answers false instead of crashing.
        QVERIFY(!glim::platform::mappedCopy(buf.data(), p + 2 * page, 16));
        // volatile keeps the compiler from dropping the reads in the lambdas, which exist only to
        // touch the page.
        volatile uchar sink = 0;
        auto touchGone = [&] { sink = p[3 * page]; };
        QVERIFY(!glim::platform::guardedMappedRead(touchGone));
        // Nor is SIGBUS left blocked by the handler that caught them: a later fault would end the process.
        sigset_t mask;
        // With a null set nothing is changed, whatever the first argument; the call only fetches
        // the current mask.
        QCOMPARE(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
        QVERIFY(!sigismember(&mask, SIGBUS));
        auto touchLive = [&] { sink = p[0]; };
        // The guard must still let a good read through after it has caught faults.
        QVERIFY(glim::platform::guardedMappedRead(touchLive));
        QCOMPARE(char(sink), pattern(0));
    }

    void faultsOutsideGuardReachThePreviousHandler()
    {
        const qint64 page = MapReadFile::granularity();
        const QString path = makeFile(m_tmp.filePath("chain.bin"), 2 * page);
        // The faulting read runs in a child process because it is meant to end the process it
        // happens in. The parent only looks at how the child ended.
        const pid_t pid = ::fork();
        if (pid == 0) {
            struct sigaction sa {};
            // _exit may be called from a signal handler and skips the exit handlers inherited from
            // the parent. Code 42 is used nowhere else in the child, so it proves that this
            // handler ran.
            sa.sa_handler = [](int) { ::_exit(42); };
            ::sigaction(SIGBUS, &sa, nullptr);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            auto* m = static_cast<volatile char*>(::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0));
            char c;
            glim::platform::mappedCopy(&c, const_cast<char*>(m), 1); // installs our handler over the one above
            // With the length at 0 no page of the map is backed any more, so the read of m[page]
            // faults.
            if (::ftruncate(fd, 0) != 0)
                ::_exit(2);
            c = m[page]; // outside any guarded read
            ::_exit(c == 0 ? 3 : 4);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // A child killed by SIGBUS fails here. Exit code 2 would mean the truncation failed, 3 or
        // 4 that the read went through without a fault.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 42);
    }

    void deviceReads()
    {
        const QString path = makeFile(m_tmp.filePath("hundred.bin"), 100);
        ReadOnlyIODevice dev;
        QVERIFY(!dev.openFile(QString()));
        QCOMPARE(dev.errorString(), QStringLiteral("ReadOnlyIODevice: no file name set"));
        QVERIFY(!dev.openFile(m_tmp.filePath("none")));
        QCOMPARE(dev.errorString(), QStringLiteral("ReadOnlyIODevice: failed to open %1").arg(m_tmp.filePath("none")));

        // The same device opens normally after two failed attempts.
        QVERIFY(dev.openFile(path));
        QVERIFY(!dev.isSequential());
        QCOMPARE(dev.size(), 100);
        QCOMPARE(dev.bytesAvailable(), 100);
        // Reading single bytes checks atEnd at every position: false before each of the 100 reads,
        // true only after the last.
        for (int i = 0; i < 100; ++i) {
            QVERIFY(!dev.atEnd());
            char c;
            QCOMPARE(dev.read(&c, 1), 1);
            QCOMPARE(c, pattern(i));
        }
        QVERIFY(dev.atEnd());
        QCOMPARE(dev.bytesAvailable(), 0);
        QCOMPARE(dev.write("x", 1), -1);
    }

    void deviceSeeksWithinItsBuffer()
    {
        const QString path = makeFile(m_tmp.filePath("seek.bin"), 40000);
        ReadOnlyIODevice dev;
        QVERIFY(dev.openFile(path));
        char c;
        QCOMPARE(dev.read(&c, 1), 1); // fills the device's buffer
        // The jumps go both ways, and a 5-byte read from 16383 crosses the 16 KiB mark. Bytes left
        // from an earlier position would show: offset 20000 must hold 20000 % 251 = 171.
        const QList<qint64> positions = {10, 3, 20000, 16383, 16384, 39999, 0, 17000};
        for (qint64 p : positions) {
            QVERIFY(dev.seek(p));
            QCOMPARE(dev.pos(), p);
            const QByteArray got = dev.read(5);
            QVERIFY(!got.isEmpty());
            // The loop runs over what was returned, not over 5, because position 39999 has just
            // one byte left.
            for (int i = 0; i < got.size(); ++i)
                QCOMPARE(got[i], pattern(p + i));
        }
        QVERIFY(!dev.seek(40001));
        QVERIFY(dev.reset());
        // The refused seek and the reset must leave the device able to deliver all 40000 bytes
        // from the start.
        QCOMPARE(dev.pos(), 0);
        QCOMPARE(dev.readAll().size(), 40000);
    }

    void detectionKeepsDevicePosition()
    {
        QFile f(m_tmp.filePath("pos.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello world, plain text");
        // Closing flushes the text to disk before the device opens the same path.
        f.close();
        ReadOnlyIODevice dev;
        QVERIFY(dev.openFile(f.fileName()));
        // Moves to offset 6 first, since detection from the start could not show whether the
        // position is restored or just reset to 0.
        QCOMPARE(dev.read(6), QByteArray("hello "));
        QCOMPARE(text_decoder::detectCharset(&dev), QByteArray("UTF-8"));
        // Detection has to look at the device's content, yet the next read must go on at offset 6.
        QCOMPARE(dev.read(5), QByteArray("world"));
    }
};

GLIM_TEST_CLASS(TstSharedReadFile)
#include "tst_sharedreadfile.moc"
