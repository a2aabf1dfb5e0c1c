// The property reader's rows for files, folders, programs, links and the root, and the remark section's decision.
#include "peimage.h"
#include "platform/core/fileaccess.h"
#include "support/testsupport.h"
#include "viewers/unknown/worker/propertyreader.h"
#include "viewers/unknown/worker/remarksection.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace inspector;

namespace {

// Gives the children's keys in the order of the group, so the tests can check a row's position as
// well as its presence.
QStringList keys(const Group& g)
{
    QStringList out;
    for (const GroupChild& c : g.children)
        out << c.row.key;
    return out;
}

// Gives the first row with the key, or a default-made Row when there is none. A missing row
// therefore looks like one with an empty value; tests that care about the difference look at
// keys() instead.
Row rowOf(const Group& g, const QString& key)
{
    for (const GroupChild& c : g.children)
        if (c.row.key == key)
            return c.row;
    return {};
}

// The file is closed when the function returns, so the reader sees the whole content. The folder
// must exist already. A failed QVERIFY leaves only this helper: the test is marked as failed but
// goes on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// While it lives, file modes bind this thread even for the root user: the overrides of read and search
// permissions leave its effective capabilities, and come back after.
class ModesBind {
public:
    // If either system call fails, m_ok stays false, the destructor changes nothing, and the
    // caller learns of it from ok(). Under an ordinary user there is nothing to take away, and
    // setting the same capabilities again succeeds.
    ModesBind()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of the interface splits the capabilities over two 32-bit words, so both have
        // to be read and written back. The two cleared here are numbers 1 and 2, bits of the first
        // word (mask 6).
        __user_cap_data_struct bound[2] = {m_saved[0], m_saved[1]};
        // Only the effective set is cut. The permitted set keeps both capabilities, and without
        // that the kernel would refuse to let the destructor raise them again.
        bound[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = ::syscall(SYS_capset, &m_header, bound) == 0;
    }
    ~ModesBind()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would put the capabilities back when it dies, while the first object is still meant
    // to hold them down.
    ModesBind(const ModesBind&) = delete;
    ModesBind& operator=(const ModesBind&) = delete;
    bool ok() const { return m_ok; }

private:
    // The 0 is the thread id and means the calling thread, so the object has to be destroyed on
    // the thread that made it.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

} // namespace

// Runs PropertyReader::readDocument() on real paths, mostly in a temporary folder, and checks the
// rows of the first group: which are there, in what order, and with what values. The optional bool
// tells whether the path counts as a program with more details to fetch. The last tests leave the
// reader and check when the remark section appears: first the plain decision, then the group built
// from files on disk.
class TestPropertyReader : public QObject {
    Q_OBJECT
private slots:
    void rowsByKindOfPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("requestSuffix");
        QTest::addColumn<bool>("onCloud");
        QTest::addColumn<QStringList>("expectedKeys");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("versionRows");
        // These rows come last in each expected list, so the cases below spell out only what
        // stands before them.
        const QStringList times{"Created", "Modified", "Accessed"};
        QTest::newRow("text file") << "a.txt" << QByteArray(1536, 'x') << "txt" << false
                                   << (QStringList{"Name", "Size", "Location", "Type"} + times) << false << 0;
        QTest::newRow("program with version") << "tool.exe" << peimage::sampleImage() << "exe" << false
                                              << (QStringList{"Name", "Size", "Location", "Type"} + times) << true << 4;
        // The details flag follows the name, in any case, and not the strings found: this file
        // holds two bytes and no version resource, yet the flag is set.
        QTest::newRow("upper-case EXE without version")
            << "plain.EXE" << QByteArray("MZ") << "exe" << false
            << (QStringList{"Name", "Size", "Location", "Type"} + times) << true << 0;
        // The suffix comes from the request because the name has none; only then is there an
        // Extension row.
        QTest::newRow("no suffix, request pdf")
            << "document" << QByteArray("%PDF-1.4") << "pdf" << false
            << (QStringList{"Name", "Size", "Location", "Type", "Extension"} + times) << false << 0;
        // The content is the same good program image as above, but a file marked as on the cloud
        // gets no type, no details flag and no version rows.
        QTest::newRow("cloud placeholder program") << "cloud.exe" << peimage::sampleImage() << "exe" << true
                                                   << (QStringList{"Name", "Size", "Location"} + times) << false << 0;
    }
    void rowsByKindOfPath()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, requestSuffix);
        QFETCH(bool, onCloud);
        QFETCH(QStringList, expectedKeys);
        QFETCH(bool, details);
        QFETCH(int, versionRows);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeFile(path, content);
        // Starts as the opposite of the expected value, so the comparison below also shows that
        // the reader wrote it.
        bool flag = !details;
        const InspectorDocument doc = PropertyReader::readDocument({path, requestSuffix, onCloud}, &flag);
        QCOMPARE(flag, details);
        const Group basic = doc.groups.first();
        QStringList got = keys(basic);
        got.removeAll("OpensWith"); // only where the desktop associates a program
        QCOMPARE(got, expectedKeys);
        QCOMPARE(rowOf(basic, "Name").id, QStringLiteral("basic/name"));
        QCOMPARE(rowOf(basic, "Name").exactValue, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        QCOMPARE(rowOf(basic, "Name").kind, ItemKind::Path);
        QCOMPARE(rowOf(basic, "Size").exactValue, QString::number(content.size()));
        // The second group exists only when version strings were found, so "plain.EXE" has the
        // details flag and still a single group.
        QCOMPARE(doc.groups.size(), versionRows ? 2 : 1);
        if (versionRows) {
            const Subgroup sub = doc.groups[1].children.first().subgroup;
            QCOMPARE(sub.id, QStringLiteral("extended/details"));
            QCOMPARE(sub.rows.size(), versionRows);
            QCOMPARE(sub.rows.first().key, QStringLiteral("Comments"));
            QCOMPARE(sub.rows.first().id, QStringLiteral("extended/details/comments"));
            QCOMPARE(sub.rows[2].value, QStringLiteral("1.2.3.4"));
            QCOMPARE(sub.rows[2].kind, ItemKind::VersionInfo);
        }
        if (name == "document")
            QCOMPARE(rowOf(basic, "Extension").value, QStringLiteral("pdf"));
    }

    void sizeText()
    {
        // The decimal sign and the unit depend on the locale; a German one, for example, writes a
        // comma.
        if (QLocale::system().name() != QLatin1String("C") && !QLocale::system().name().startsWith("en"))
            QSKIP("the size text is checked in an English or C locale");
        QTemporaryDir dir;
        writeFile(dir.filePath("a.bin"), QByteArray(1536, 'x'));
        const InspectorDocument doc = PropertyReader::readDocument({dir.filePath("a.bin"), "bin", false}, nullptr);
        // 1536 bytes / 1024 = 1.5, shown with two decimals.
        QCOMPARE(rowOf(doc.groups.first(), "Size").value, QStringLiteral("1.50 KiB"));
    }

    // Only a folder says "Folder": special files take their type's name, and no size.
    void specialFilesAreNotFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mime");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("inode/fifo");
        QTest::newRow("character device") << QStringLiteral("/dev/null") << QStringLiteral("inode/chardevice");
        // An empty MIME name stands for a path where nothing exists; such a page must have no Type
        // row at all.
        QTest::newRow("missing") << QStringLiteral("gone.txt") << QString();
    }
    void specialFilesAreNotFolders()
    {
        QFETCH(QString, path);
        QFETCH(QString, mime);
        QTemporaryDir dir;
        // Relative names are placed in the temporary folder; the device keeps its absolute path.
        if (!path.startsWith(QLatin1Char('/')))
            path = dir.filePath(path);
        if (mime == QLatin1String("inode/fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const Group g = PropertyReader::readDocument({path, QFileInfo(path).suffix(), false}, nullptr).groups.first();
        QVERIFY(!keys(g).contains("Size"));
        if (mime.isEmpty()) {
            QVERIFY2(!keys(g).contains("Type"), qPrintable(rowOf(g, "Type").value));
        } else {
            // The expected text is looked up rather than written out because the MIME database
            // translates it. If it were empty, the comparison would hold for a missing Type row
            // too, hence the check that follows.
            const QString expected = QMimeDatabase().mimeTypeForName(mime).comment();
            QVERIFY(!expected.isEmpty());
            QCOMPARE(rowOf(g, "Type").value, expected);
        }
    }

    void folderLinkAndRoot()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("sub");
        // Set to true first, so that the check after the folder is read shows that the reader
        // cleared it.
        bool details = true;
        Group g = PropertyReader::readDocument({dir.filePath("sub"), "", false}, &details).groups.first();
        QCOMPARE(keys(g), (QStringList{"Name", "Location", "Type", "Created", "Modified", "Accessed"}));
        QCOMPARE(rowOf(g, "Type").value, trFileProperty("Folder"));
        QVERIFY(!details);

        writeFile(dir.filePath("target.txt"), "t");
        QVERIFY(QFile::link(dir.filePath("target.txt"), dir.filePath("link.txt")));
        g = PropertyReader::readDocument({dir.filePath("link.txt"), "txt", false}, nullptr).groups.first();
        const QStringList k = keys(g);
        // The target gets its own row right below Location, while the rest of the page still
        // describes the link.
        QCOMPARE(k.indexOf("Original location"), k.indexOf("Location") + 1);
        QCOMPARE(rowOf(g, "Original location").value, dir.filePath("target.txt"));

        // A pipe named like a program is not read (it would block the reader for good).
        const QString pipe = dir.filePath("pipe.exe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        g = PropertyReader::readDocument({pipe, "exe", false}, &details).groups.first();
        QVERIFY(!details);

        // "/" is the root of its volume: volume figures instead of the shell type, no version lookup.
        g = PropertyReader::readDocument({QStringLiteral("/"), "", false}, &details).groups.first();
        QVERIFY(!details);
        QVERIFY(keys(g).contains("Total bytes"));
        QVERIFY(keys(g).contains("Free bytes"));
        QCOMPARE(rowOf(g, "Name").exactValue, QStringLiteral("/"));
        QVERIFY(!rowOf(g, "Type").value.isEmpty());
        // The volume's figures bring a Type of their own, so the ordinary one has to be left out
        // and not merely followed by a second.
        QCOMPARE(keys(g).count("Type"), 1);
    }

    // What the user may not read says why, in the system's words; what they may read has no such row. The root user
    // reads whatever the modes say, so the reader runs here without the root user's overrides of file modes (dropped
    // from this thread's effective capabilities while it reads: the modes of the owner apply).
    void unreadableSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("access");
        // An empty text means that no Access row may appear.
        QTest::newRow("readable file") << "open/a.txt" << QString();
        QTest::newRow("file without read permission") << "open/closed.txt"
                                                      << "Permission denied";
        QTest::newRow("folder without read permission") << "open/shut"
                                                        << "Permission denied";
        QTest::newRow("file in a folder that can't be entered") << "locked/inside.txt"
                                                                << "Permission denied";
    }
    void unreadableSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QString, access);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("open/shut"));
        QVERIFY(QDir(dir.path()).mkpath("locked"));
        writeFile(dir.filePath("open/a.txt"), "a");
        writeFile(dir.filePath("open/closed.txt"), "c");
        writeFile(dir.filePath("locked/inside.txt"), "i");
        // The modes are taken away only after all files are written: once "locked" is closed,
        // nothing can be created in it without the root user's overrides.
        for (const char* closed : {"open/closed.txt", "open/shut", "locked"})
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath(closed)).constData(), 0), 0);
        // Declared after the temporary folder, so it runs before that folder is removed, also when
        // a check returns early. Removal has to list and enter both subfolders. The closed file
        // needs no new mode, since deleting it depends on the folder's permissions.
        const auto reopen = qScopeGuard([&dir] {
            for (const char* closed : {"open/shut", "locked"})
                ::chmod(QFile::encodeName(dir.filePath(closed)).constData(), 0700);
        });
        InspectorDocument doc;
        {
            // Lives only for the read: its end gives the capabilities back before the checks and
            // the cleanup run.
            const ModesBind bound;
            // Had the capabilities stayed, the root user would read everything and the cases would
            // fail for the wrong reason.
            QVERIFY(bound.ok());
            doc = PropertyReader::readDocument({dir.filePath(name), "txt", false}, nullptr);
        }
        const Group g = doc.groups.first();
        if (access.isEmpty()) {
            QVERIFY(!keys(g).contains("Access"));
            return;
        }
        QCOMPARE(keys(g).indexOf("Access"), 1); // right below the name
        QCOMPARE(rowOf(g, "Access").value, trFileProperty("Can't be read: %1").arg(access));
    }

    // A file the kernel makes as it is read, whose reading would wait (the tracing pipe) or take the system logger's
    // messages (its log), says so and is never read: the page comes at once, typed by the name alone.
    void kernelFileThatMayWaitSaysWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a tracing file that waits") << "/sys/kernel/tracing/trace_pipe";
        QTest::newRow("the kernel's log") << "/proc/kmsg";
    }
    void kernelFileThatMayWaitSaysWhy()
    {
        QFETCH(QString, path);
        // Only opens the file and closes it again at once; a read here could wait for good or take
        // messages from the log. Opening these paths usually needs the root user, so elsewhere the
        // case is skipped.
        if (!QFile(path).open(QIODevice::ReadOnly))
            QSKIP("the file can't be opened here");
        const Group g = PropertyReader::readDocument({path, QString(), false}, nullptr).groups.first();
        QCOMPARE(keys(g).indexOf("Access"), 1);
        QCOMPARE(rowOf(g, "Access").value,
                 trFileProperty("Not read: the system makes this file as it is read, and reading it may wait for "
                                "events or take them from the program that reads them"));
        // Neither name has a suffix that says anything, so typing by name ends at the general
        // binary type.
        QCOMPARE(rowOf(g, "Type").value, QMimeDatabase().mimeTypeForName("application/octet-stream").comment());
    }

    // A file that opens and then fails to give its bytes says so, and its type comes from its name, not from the
    // nothing it gave.
    void fileWhoseReadFailsSaysWhy()
    {
        // Opening one's own memory file works, but a read from its start fails with EIO because
        // nothing is mapped at address 0.
        const QString path = QStringLiteral("/proc/self/mem");
        if (!QFile(path).open(QIODevice::ReadOnly))
            QSKIP("no /proc here");
        const Group g = PropertyReader::readDocument({path, QString(), false}, nullptr).groups.first();
        QCOMPARE(keys(g).indexOf("Access"), 1);
        QCOMPARE(rowOf(g, "Access").value,
                 trFileProperty("Can't be read: %1").arg(QString::fromStdString(glim::platform::systemErrorText(EIO))));
        // Typing by content would see no bytes here and take the file for an empty one, which has
        // a MIME type of its own.
        QCOMPARE(rowOf(g, "Type").value, QMimeDatabase().mimeTypeForName("application/octet-stream").comment());
    }

    void remarkSectionDecision_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("readOnlyAttr");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("shown");
        // A folder, a disabled feature or an empty path hides the section even though a remark is
        // stored, and its text is dropped as well.
        QTest::newRow("folder") << "/d" << false << false << true << true << 1 << "t" << false << false << "";
        QTest::newRow("disabled") << "/f" << false << false << false << false << 1 << "t" << false << false << "";
        QTest::newRow("empty path") << "" << false << false << false << true << 1 << "t" << false << false << "";
        // A writable file shows the section with nothing in it, so that a first remark can be
        // entered.
        QTest::newRow("writable, none") << "/f" << false << false << false << true << 0 << "" << true << false << "";
        QTest::newRow("writable, remark")
            << "/f" << false << false << false << true << 1 << "t" << true << false << "t";
        QTest::newRow("read-only, remark") << "/f" << false << true << false << true << 1 << "t" << true << true << "t";
        // With nothing stored and no way to write, there is nothing to show.
        QTest::newRow("read-only, none") << "/f" << false << true << false << true << 0 << "" << false << true << "";
        // Forcing has the effect of the read-only attribute: a stored remark is shown but locked,
        // and without one the section is hidden.
        QTest::newRow("forced, remark") << "/f" << true << false << false << true << 1 << "t" << true << true << "t";
        QTest::newRow("forced, none") << "/f" << true << false << false << true << -1 << "" << false << true << "";
        // The lookup reports a remark here (1) but its text is empty, which counts as having none.
        QTest::newRow("empty stored text") << "/f" << true << false << false << true << 1 << "" << false << true << "";
    }
    void remarkSectionDecision()
    {
        QFETCH(QString, path);
        QFETCH(bool, force);
        QFETCH(bool, readOnlyAttr);
        QFETCH(bool, folder);
        QFETCH(bool, enabled);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(bool, show);
        QFETCH(bool, readOnly);
        QFETCH(QString, shown);
        const RemarkSectionState s = makeRemarkSectionState(path, force, readOnlyAttr, folder, enabled, result, text);
        QCOMPARE(s.show, show);
        // A hidden section's read-only state has no meaning, so the value in those rows of the
        // table isn't compared.
        if (show)
            QCOMPARE(s.readOnly, readOnly);
        QCOMPARE(s.text, shown);
    }

    // Read-only follows the link's target while the record keeps the link's own path.
    void remarkGroupOfALink()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("t.txt"), "t");
        // The mode is set on the target, before the link to it is made; the link itself has no
        // write permission of its own to take away.
        QFile::setPermissions(dir.filePath("t.txt"), QFileDevice::ReadOwner);
        QVERIFY(QFile::link(dir.filePath("t.txt"), dir.filePath("l.txt")));
        writeFile(dir.filePath("w.txt"), "w");
        // No remarks engine here: nothing is stored, so only the writable file gets the group.
        QVERIFY(!buildRemarkGroup(dir.filePath("l.txt"), false, true));
        const auto g = buildRemarkGroup(dir.filePath("w.txt"), false, true);
        // Has to come before the lines below, which dereference the result.
        QVERIFY(g);
        QCOMPARE(g->id, QStringLiteral("remarks"));
        QCOMPARE(findRemarkRecord(*g)->path, dir.filePath("w.txt"));
        QCOMPARE(findRemarkRecord(*g)->id, QStringLiteral("remarks/note"));
        QVERIFY(!buildRemarkGroup(dir.path(), false, true));
    }
};

GLIM_TEST_CLASS(TestPropertyReader)
#include "tst_propertyreader.moc"
