#include "platform/core/files.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace glim::platform;

namespace {

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The system's account of the mapping that holds `at`: its resident KiB and its flags ("hg": huge pages asked
// for, "nh": refused).
struct MappingState {
    qint64 residentKiB = -1;
    QByteArray flags;
};
MappingState mappingAt(const void* at)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    MappingState state;
    if (!smaps.open(QIODevice::ReadOnly))
        return state;
    const auto address = reinterpret_cast<quintptr>(at);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        const int colon = line.indexOf(':');
        if (dash > 0 && space > dash && colon > space) { // "from-to perms offset dev inode path"
            bool ok = false;
            const quintptr from = line.left(dash).toULongLong(&ok, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = ok && from <= address && address < to;
        } else if (inside && line.startsWith("Rss:")) {
            state.residentKiB = line.mid(4).trimmed().split(' ').value(0).toLongLong();
        } else if (inside && line.startsWith("VmFlags:")) {
            state.flags = line.mid(8).trimmed();
        }
    }
    return state;
}

} // namespace

class TstFiles : public QObject {
    Q_OBJECT
private slots:
    void identity()
    {
        QCOMPARE(currentProcessId(), int(::getpid()));
        QCOMPARE(currentUserId(), unsigned(::getuid()));
        // The main thread's id is the process id; another thread's differs.
        QCOMPARE(currentThreadId(), currentProcessId());
        int other = 0;
        std::thread([&other] { other = currentThreadId(); }).join();
        QVERIFY(other != 0 && other != currentProcessId());
    }

    void entryKindsNeverFollowLinks()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        writeFile(d + "/file", "x");
        QVERIFY(QDir(d).mkdir("dir"));
        QVERIFY(QFile::link(d + "/dir", d + "/linkToDir"));
        QVERIFY(QFile::link(d + "/gone", d + "/dangling"));
        QCOMPARE(entryKind(local(d + "/file")), EntryKind::File);
        QCOMPARE(entryKind(local(d + "/dir")), EntryKind::Directory);
        QCOMPARE(entryKind(local(d + "/linkToDir")), EntryKind::Link);
        QCOMPARE(entryKind(local(d + "/dangling")), EntryKind::Link);
        QCOMPARE(entryKind(local(d + "/missing")), EntryKind::Missing);
        QCOMPARE(entryKind(""), EntryKind::Missing);
        QVERIFY(entryExists(local(d + "/dangling")));
    }

    void exclusiveCreation()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        QCOMPARE(createExclusiveFile(local(d + "/new")), CreateResult::Created);
        struct stat st {};
        QCOMPARE(::stat(local(d + "/new").c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(createExclusiveFile(local(d + "/new")), CreateResult::Exists);
        // A link in the file's place is never followed, even when its target is missing.
        QVERIFY(QFile::link(d + "/target", d + "/trap"));
        QCOMPARE(createExclusiveFile(local(d + "/trap")), CreateResult::Exists);
        QVERIFY(!QFile::exists(d + "/target"));
        QCOMPARE(createExclusiveFile(local(d + "/no/such/folder/f")), CreateResult::Failed);
    }

    // Writing never goes through a link or into a special file; a regular file there is emptied and given the mode.
    void writeOpenNeverFollows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("created");
        QTest::newRow("nothing") << "nothing" << true << true;
        QTest::newRow("regular file") << "file" << true << false;
        QTest::newRow("link to a file") << "link" << false << false;
        QTest::newRow("dangling link") << "dangling" << false << false;
        QTest::newRow("folder") << "folder" << false << false;
        QTest::newRow("fifo") << "fifo" << false << false;
    }
    void writeOpenNeverFollows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QFETCH(bool, created);
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString p = d + "/entry";
        writeFile(d + "/target", "kept");
        if (kind == "file") {
            writeFile(p, "old contents");
            QVERIFY(
                QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther));
        }
        if (kind == "link")
            QVERIFY(QFile::link(d + "/target", p));
        if (kind == "dangling")
            QVERIFY(QFile::link(d + "/missing", p));
        if (kind == "folder")
            QVERIFY(QDir().mkdir(p));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(local(p).c_str(), 0600), 0); // a blocking open would hang here
        bool made = !created;
        const int fd = openFileForWrite(local(p), 0600, &made);
        QCOMPARE(fd >= 0, opens);
        QCOMPARE(made, created);
        // Only where nothing lay does the creating open make a file.
        const int fresh = createFileForWrite(local(p), 0600);
        QCOMPARE(fresh, -1);
        if (fd >= 0) {
            QVERIFY(glim::platform::writeFile(fd, "new", 3));
            closeFile(fd);
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("new"));
            struct stat st {};
            QCOMPARE(::lstat(local(p).c_str(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        QFile target(d + "/target");
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("kept"));
        QVERIFY(!QFile::exists(d + "/missing"));
    }

    void uniqueDirectoryAndRename()
    {
        QTemporaryDir tmp;
        const std::string made = makeUniqueDirectory(local(tmp.path() + "/x-XXXXXX"));
        QVERIFY(!made.empty());
        QCOMPARE(entryKind(made), EntryKind::Directory);
        QVERIFY(makeUniqueDirectory(local(tmp.path() + "/no-pattern")).empty());
        const std::string moved = local(tmp.path() + "/moved");
        QVERIFY(renameEntry(made, moved));
        QVERIFY(removeEmptyDirectory(moved));
        QVERIFY(!entryExists(moved));
    }

    void treeRemovalStaysInsideTheTree_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << QString();
        QTest::newRow("trailing slash") << QStringLiteral("/");
    }
    void treeRemovalStaysInsideTheTree()
    {
        QFETCH(QString, suffix);
        QTemporaryDir tmp;
        const QString d = tmp.path();
        QVERIFY(QDir().mkpath(d + "/outside/keep"));
        writeFile(d + "/outside/keep/precious", "1");
        QVERIFY(QDir().mkpath(d + "/tree/a/b"));
        writeFile(d + "/tree/a/b/f", "2");
        writeFile(d + "/tree/top", "3");
        QVERIFY(QFile::link(d + "/outside", d + "/tree/a/linkOut"));
        QVERIFY(removeTreeNoFollow(local(d + "/tree" + suffix)));
        QVERIFY(!QFileInfo::exists(d + "/tree"));
        QVERIFY(QFile::exists(d + "/outside/keep/precious"));
        // Gone already counts as removed; "." and ".." are refused.
        QVERIFY(removeTreeNoFollow(local(d + "/tree")));
        QVERIFY(!removeTreeNoFollow(local(d + "/outside/..")));
        QVERIFY(QFile::exists(d + "/outside/keep/precious"));
    }

    void resolvedPath()
    {
        QTemporaryDir tmp;
        const QString real = QDir(tmp.path()).canonicalPath();
        QVERIFY(QDir(real).mkdir("target"));
        QVERIFY(QFile::link(real + "/target", real + "/via"));
        QCOMPARE(QString::fromStdString(resolvedPathOf(local(real + "/via"))), real + "/target");
        QVERIFY(resolvedPathOf(local(real + "/missing")).empty());
        QVERIFY(resolvedPathOf(local(real + "/target"), 4).empty()); // longer than allowed
    }

    void directoryLockIsExclusiveAcrossProcesses()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path() + "/locked";
        QVERIFY(QDir().mkdir(d));
        DirectoryLock held = DirectoryLock::lock(local(d), false);
        QVERIFY(held.isHeld());
        // flock locks belong to the open file description, so a second open in another process must fail.
        auto otherProcessCanLock = [&d] {
            QProcess flock;
            flock.start(QStringLiteral("flock"), {QStringLiteral("-n"), d, QStringLiteral("true")});
            if (!flock.waitForFinished(30000))
                return -1;
            return flock.exitCode() == 0 ? 1 : 0;
        };
        if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
            QSKIP("flock(1) is not installed");
        QCOMPARE(otherProcessCanLock(), 0);
        DirectoryLock moved = std::move(held);
        QVERIFY(!held.isHeld());
        QVERIFY(moved.isHeld());
        QCOMPARE(otherProcessCanLock(), 0);
        moved.release();
        QCOMPARE(otherProcessCanLock(), 1);
        // A link is never locked through.
        QVERIFY(QFile::link(d, tmp.path() + "/link"));
        QVERIFY(!DirectoryLock::lock(local(tmp.path() + "/link"), false).isHeld());
    }

    void readOnlyFiles()
    {
        QTemporaryDir tmp;
        const QString f = tmp.path() + "/data";
        QByteArray data(3 * int(mappingGranularity()) + 17, 'a');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char('a' + i % 26);
        writeFile(f, data);

        const OpenedFile opened = openRegularFileForRead(local(f));
        QVERIFY(opened.handle >= 0);
        QCOMPARE(opened.size, qint64(data.size()));
        char buf[8] = {};
        QVERIFY(seekFile(opened.handle, 26));
        QCOMPARE(readFile(opened.handle, buf, 3), qint64(3));
        QCOMPARE(QByteArray(buf, 3), QByteArray("abc"));
        QCOMPARE(linkCount(opened.handle), 1);

        const std::int64_t g = mappingGranularity();
        void* view = mapFileView(opened.handle, g, size_t(g + 17));
        QVERIFY(view);
        QCOMPARE(QByteArray(static_cast<const char*>(view), 4), data.mid(int(g), 4));
        QVERIFY(unmapFileView(view, size_t(g + 17)));
        int error = 0;
        QVERIFY(!mapFileView(opened.handle, 1, 10, &error)); // not on the granularity
        QVERIFY(error != 0);

        QVERIFY(QFile::remove(f));
        QCOMPARE(linkCount(opened.handle), 0);
        closeFile(opened.handle);
        QCOMPARE(linkCount(opened.handle, &error), -1);
    }

    // Large blocks start on a 2 MiB boundary (where one huge page can back every whole 2 MiB of them), keep their
    // contents through every resize, and come zero-filled.
    void largeBlocks()
    {
        constexpr std::size_t kMiB = std::size_t(1) << 20;
        const auto aligned = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB) == 0; };
        const auto byteAt = [](std::size_t i) { return char(i * 7 + i / 4096); };
        std::size_t length = 5 * kMiB + 100;
        auto* block = static_cast<char*>(allocateLargeBlock(length));
        QVERIFY(block);
        QVERIFY(aligned(block));
        QCOMPARE(block[length - 1], char(0));
        for (std::size_t i = 0; i < length; ++i)
            block[i] = byteAt(i);
        // Another block right after it takes the room it could grow into.
        void* neighbour = allocateLargeBlock(3 * kMiB);
        QVERIFY(neighbour);
        QVERIFY(aligned(neighbour));
        for (const std::size_t to : {40 * kMiB + 4096, 41 * kMiB, 3 * kMiB + 1, 64 * kMiB}) {
            const std::size_t kept = std::min(length, to);
            auto* moved = static_cast<char*>(resizeLargeBlock(block, length, to));
            QVERIFY(moved);
            QVERIFY2(aligned(moved), qPrintable(QString::number(to)));
            for (std::size_t i = 0; i < kept; i += 997)
                QCOMPARE(moved[i], byteAt(i));
            QCOMPARE(moved[kept - 1], byteAt(kept - 1));
            if (to > length)
                QCOMPARE(moved[to - 1], char(0));
            block = moved;
            length = kept;
            for (std::size_t i = kept; i < to; ++i)
                block[i] = byteAt(i);
            length = to;
        }
        freeLargeBlock(neighbour, 3 * kMiB);
        freeLargeBlock(block, length);
    }

    // A large block is made present ahead of its writes in whole 2 MiB steps. It goes on in huge pages while they
    // cost no more than small ones on the whole, a slow one now and then included; past that, in small pages, also as
    // it grows, keeping its contents.
    void largeBlockPages()
    {
        constexpr std::size_t kMiB = std::size_t(1) << 20;
        constexpr std::int64_t kNeverSlow = std::numeric_limits<std::int64_t>::max() / 64;
        constexpr std::int64_t kAlwaysSlow = -1;
        std::size_t length = 9 * kMiB;
        auto* block = static_cast<char*>(allocateLargeBlock(length));
        QVERIFY(block);
        QCOMPARE(mappingAt(block).residentKiB, 0);
        const bool advised = mappingAt(block).flags.contains("hg"); // where the system has huge pages at all
        const auto smallPagesAdvised = [advised](const void* at) {
            const QByteArray flags = mappingAt(at).flags;
            return !advised || (flags.contains("nh") && !flags.contains("hg"));
        };

        LargePageCost cost;
        QVERIFY(prepareLargeBlock(block, length, 100, 3 * kMiB, &cost, kNeverSlow));
        QCOMPARE(cost.pages, LargePages::Huge);
        QCOMPARE(cost.hugePages, 2);
        QCOMPARE(mappingAt(block).residentKiB, 4096);
        block[0] = 5;
        QCOMPARE(block[4 * kMiB - 1], char(0));

        // Twenty cheap pages before: one more, even a slow one, stays in huge pages (a budget this page can't
        // take twice over).
        constexpr std::int64_t kMs = 1'000'000;
        cost = {LargePages::Huge, 20, 20 * 5 * kMs};
        QVERIFY(prepareLargeBlock(block, length, 4 * kMiB, 5 * kMiB, &cost, 50 * kMs));
        QCOMPARE(cost.pages, LargePages::Huge);
        QCOMPARE(cost.hugePages, 21);
        if (advised)
            QVERIFY(mappingAt(block).flags.contains("hg"));
        // Pages that took longer than the budget on the whole: the rest of the block comes in small pages.
        cost.nanoseconds = 30 * kMs;
        QVERIFY(prepareLargeBlock(block, length, 6 * kMiB, 7 * kMiB, &cost, kMs));
        QCOMPARE(cost.pages, LargePages::Small);
        QCOMPARE(mappingAt(block).residentKiB, 8192);
        QVERIFY2(smallPagesAdvised(block), mappingAt(block).flags.constData());
        // Small pages are not timed; the last part, short of 2 MiB, is made present too, and nothing past the end.
        QVERIFY(prepareLargeBlock(block, length, 8 * kMiB, 20 * kMiB, &cost, kAlwaysSlow));
        QCOMPARE(cost.hugePages, 22);
        QCOMPARE(mappingAt(block).residentKiB, 9216);
        QCOMPARE(block[0], char(5));

        block[length - 1] = 7;
        // A neighbour takes the room it could grow into, so that it moves as well as grows.
        void* neighbour = allocateLargeBlock(2 * kMiB);
        QVERIFY(neighbour);
        for (const std::size_t to : {12 * kMiB, 40 * kMiB}) {
            auto* grown = static_cast<char*>(resizeLargeBlock(block, length, to, LargePages::Small));
            QVERIFY(grown);
            QCOMPARE(grown[0], char(5));
            QCOMPARE(grown[9 * kMiB - 1], char(7));
            QCOMPARE(grown[to - 1], char(0));
            QVERIFY2(smallPagesAdvised(grown), mappingAt(grown).flags.constData());
            block = grown;
            length = to;
        }
        freeLargeBlock(neighbour, 2 * kMiB);
        freeLargeBlock(block, length);

        // However cheap the pages before, one that took more than twice the budget ends the huge pages: it came
        // from memory given back, and so do its neighbours.
        void* other = allocateLargeBlock(4 * kMiB);
        QVERIFY(other);
        cost = {LargePages::Huge, 10'000'000, 0};
        QVERIFY(prepareLargeBlock(other, 4 * kMiB, 0, 2 * kMiB, &cost, 1));
        QCOMPARE(cost.pages, LargePages::Small);
        QCOMPARE(cost.hugePages, 10'000'001);
        QVERIFY2(smallPagesAdvised(other), mappingAt(other).flags.constData());
        freeLargeBlock(other, 4 * kMiB);
    }

    void openRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("openFails");
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("fifo") << "fifo" << false;
    }
    void openRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, openFails);
        QTemporaryDir tmp;
        const QString p = tmp.path() + "/entry";
        if (kind == "folder")
            QVERIFY(QDir().mkdir(p));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(local(p).c_str(), 0600), 0); // a blocking open would hang here
        const OpenedFile opened = openRegularFileForRead(local(p));
        QCOMPARE(opened.handle, -1);
        QCOMPARE(opened.openFailed, openFails);
        QVERIFY(opened.error != 0);
    }

    // Only a file of /proc or of a control group is read for what the kernel makes of it; never the kernel's log,
    // whose reading would take its messages from the system's logger, nor a tracing file: those say they are not read.
    void generatedOnRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<MadeOnRead>("made");
        QTest::newRow("a file of /proc") << "/proc/filesystems" << MadeOnRead::ReadOnce;
        QTest::newRow("the kernel's log") << "/proc/kmsg" << MadeOnRead::NotRead;
        QTest::newRow("a file of /sys") << "/sys/devices/system/cpu/online" << MadeOnRead::Ordinary;
        QTest::newRow("a control group's file") << "/sys/fs/cgroup/cgroup.controllers" << MadeOnRead::ReadOnce;
        QTest::newRow("a control group's file, beside the first hierarchy")
            << "/sys/fs/cgroup/unified/cgroup.controllers" << MadeOnRead::ReadOnce;
        QTest::newRow("a control group's file, first hierarchy")
            << "/sys/fs/cgroup/memory/memory.stat" << MadeOnRead::ReadOnce;
        QTest::newRow("a tracing file") << "/sys/kernel/tracing/README" << MadeOnRead::NotRead;
        QTest::newRow("a file of debugfs") << "/sys/kernel/debug/sched/features" << MadeOnRead::NotRead;
        QTest::newRow("an ordinary file") << "" << MadeOnRead::Ordinary;
    }
    void generatedOnRead()
    {
        QFETCH(QString, path);
        QTemporaryDir tmp;
        if (path.isEmpty()) {
            path = tmp.path() + "/empty";
            writeFile(path, {});
        }
        const OpenedFile opened = openRegularFileForRead(local(path));
        if (opened.handle < 0)
            QSKIP("the file can't be opened here");
        const MadeOnRead made = madeOnRead(opened.handle);
        closeFile(opened.handle);
        QTEST(made, "made");
    }
};

GLIM_TEST_CLASS(TstFiles)
#include "tst_files.moc"
