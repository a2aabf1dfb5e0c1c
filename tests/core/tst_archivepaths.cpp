/*
 * Checks the text rules for archive paths: which suffixes count, how a path splits into archive
 * and entry, which entry paths are accepted, and how 7-Zip listings are read. Several tests come
 * in pairs, where the function ending in _data fills a table and Qt Test runs its partner once per
 * row. The paths are plain strings and no files are created for them. The time zone test is the
 * exception to this string-only work: it starts a shell and changes TZ in the test process, so it
 * must put the old value back.
 */
#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/sevenzip.h"
#include "services/sevenziprunner.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QTest>

class TstArchivePaths : public QObject {
    Q_OBJECT
private slots:
    void suffixes()
    {
        const QStringList list = archiveSuffixList();
        // The size and both ends are pinned, so adding or removing a suffix needs a matching
        // change here.
        QCOMPARE(list.size(), 50);
        QCOMPARE(list.first(), QStringLiteral("7z"));
        QCOMPARE(list.last(), QStringLiteral("zst"));
        // Matching ignores letter case, and a single letter such as "z" is enough.
        for (const char* s : {"zip", "ZIP", "Tgz", "7z", "z", "squashfs"})
            QVERIFY2(isArchiveSuffix(QString::fromLatin1(s)), s);
        // The argument is the bare text after the last dot. "tar.gz" and ".zip" fail because they
        // still hold a dot, and "zipx" shows that the whole suffix must match, not just its start.
        for (const char* s : {"", "txt", "tar.gz", ".zip", "zipx"})
            QVERIFY2(!isArchiveSuffix(QString::fromLatin1(s)), s);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("error");
        // Backslashes become slashes and a drive letter counts as absolute. The suffix is matched
        // without regard to case, yet the archive name comes back as written.
        QTest::newRow("windows form, suffix case kept") << "C:\\data\\photos.ZIP\\2020\\a.jpg"
                                                        << "C:/data/photos.ZIP"
                                                        << "2020/a.jpg"
                                                        << "";
        QTest::newRow("linux form") << "/data/photos.zip/2020/a.jpg"
                                    << "/data/photos.zip"
                                    << "2020/a.jpg"
                                    << "";
        QTest::newRow("compound name, last suffix") << "/x/a.tar.gz/readme"
                                                    << "/x/a.tar.gz"
                                                    << "readme"
                                                    << "";
        // An archive suffix only counts when something follows it. With no entry after
        // "archive.zip" the path gets the same error as one without any archive.
        QTest::newRow("archive alone") << "/x/archive.zip"
                                       << ""
                                       << ""
                                       << "no archive extension found in path";
        // Parts are searched from the left, so "a.zip" ends the search and "b.7z" stays in the
        // entry path as an ordinary name.
        QTest::newRow("first archive wins") << "/x/a.zip/b.7z/c.txt"
                                            << "/x/a.zip"
                                            << "b.7z/c.txt"
                                            << "";
        QTest::newRow("part named .zip") << "/x/.zip/c.txt"
                                         << "/x/.zip"
                                         << "c.txt"
                                         << "";
        // The text after the last dot of "a." is empty, and an empty suffix is not an archive
        // suffix.
        QTest::newRow("trailing dot") << "/x/a./c.txt"
                                      << ""
                                      << ""
                                      << "no archive extension found in path";
        // The two leading slashes must survive the cleaning, or the server name would turn into a
        // local folder.
        QTest::newRow("network path") << "//server/share/a.rar/x.txt"
                                      << "//server/share/a.rar"
                                      << "x.txt"
                                      << "";
        QTest::newRow("relative") << "rel/a.zip/x"
                                  << ""
                                  << ""
                                  << "archive path is not absolute";
        // Dot-dot parts are resolved before the split: "/a.zip/sub/../x.txt" becomes
        // "/a.zip/x.txt", which then gives "/a.zip" and "x.txt".
        QTest::newRow("cleaned before split") << "/a.zip/sub/../x.txt"
                                              << "/a.zip"
                                              << "x.txt"
                                              << "";
        // Cleaning turns this into "/etc/passwd". The archive part is gone before the search
        // starts, so the error is the missing suffix and no entry path with dot-dot is ever
        // returned.
        QTest::newRow("dot-dot out of the archive") << "/x/a.zip/../../etc/passwd"
                                                    << ""
                                                    << ""
                                                    << "no archive extension found in path";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "empty path";
    }
    void parse()
    {
        QFETCH(QString, path);
        QFETCH(QString, archive);
        QFETCH(QString, entry);
        QFETCH(QString, error);
        const ArchiveEntryUrl url = parseArchiveEntryFromNaturalPath(path);
        // Rows with an error expect both parts empty, so a failed parse never hands back half a
        // result. isUsable() must agree with the error text being empty.
        QCOMPARE(url.archivePath, archive);
        QCOMPARE(url.entryPath, entry);
        QCOMPARE(url.error, error);
        QCOMPARE(url.isUsable(), error.isEmpty());
    }

    void entryPaths_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "a/b.txt"
                               << "";
        // Trailing and doubled slashes leave empty components, and these are tolerated, unlike "."
        // and "..".
        QTest::newRow("trailing slash") << "a/b/"
                                        << "";
        QTest::newRow("doubled slash") << "a//b"
                                       << "";
        QTest::newRow("minus first") << "-rf.txt"
                                     << "";
        QTest::newRow("empty") << ""
                               << "entry path is empty";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "entry path must not start with /";
        QTest::newRow("absolute, backslash") << "\\etc\\passwd"
                                             << "entry path must not start with /";
        QTest::newRow("drive letter") << "c:x"
                                      << "entry path contains drive letter";
        // The string is joined from pieces because a plain literal would be cut at the NUL when
        // converted to QString.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                             << "entry path contains NUL";
        QTest::newRow("dot") << "a/./b"
                             << "entry path contains invalid component: .";
        QTest::newRow("dot-dot") << "../x"
                                 << "entry path contains invalid component: ..";
        QTest::newRow("dot-dot inside") << "a/../../x"
                                        << "entry path contains invalid component: ..";
        QTest::newRow("dot-dot, backslashes") << "a\\..\\..\\x"
                                              << "entry path contains invalid component: ..";
        // "a/.." would not leave the extraction folder, but it is refused too: the check looks for
        // the component itself and does not work out where the path ends up.
        QTest::newRow("dot-dot last") << "a/.."
                                      << "entry path contains invalid component: ..";
        // The lister's rule: 512 levels are listed, one more is dropped.
        QTest::newRow("deepest listed") << QStringList(512, QStringLiteral("d")).join(u'/') << "";
        QTest::newRow("one level deeper")
            << QStringList(513, QStringLiteral("d")).join(u'/') << "entry path nested too deeply";
        // Backslashes count as separators for the depth as well; otherwise these 513 levels would
        // look like one long name.
        QTest::newRow("one level deeper, backslashes")
            << QStringList(513, QStringLiteral("d")).join(u'\\') << "entry path nested too deeply";
    }
    void entryPaths()
    {
        QFETCH(QString, entry);
        QFETCH(QString, error);
        // The preset text shows that the error string is written only on failure. A caller must
        // not expect success to clear it.
        QString got = QStringLiteral("untouched");
        QCOMPARE(validateEntryPath(entry, &got), error.isEmpty());
        QCOMPARE(got, error.isEmpty() ? QStringLiteral("untouched") : error);
        QCOMPARE(validateEntryPath(entry, nullptr), error.isEmpty());
    }

    void sourcePaths()
    {
        // The argument is both input and output: "/x//y/../a.zip" is cleaned in place to
        // "/x/a.zip".
        QString p = QStringLiteral("/x//y/../a.zip");
        QVERIFY(normalizeArchiveSourcePath(p));
        QCOMPARE(p, QStringLiteral("/x/a.zip"));
        p = QStringLiteral("rel/a.zip");
        QString error;
        QVERIFY(!normalizeArchiveSourcePath(p, &error));
        // Failure empties the path, so a caller that wants to report the original must keep a
        // copy.
        QVERIFY(p.isEmpty());
        QCOMPARE(error, QStringLiteral("archive path is not absolute"));
    }

    void listing()
    {
        // The records differ on purpose: "docs" has CRLF line ends and a Folder line, while
        // "docs\sub" has no Folder line and is known as a folder only by the D in its attributes.
        // Blank lines separate records.
        const QByteArray listing = "7-Zip header\n\nPath = a.zip\nType = zip\n\n----------\n"
                                   "Path = docs\r\nFolder = +\r\nSize = 0\r\n\r\n"
                                   "Path = docs\\sub\nAttributes = D drwxr-xr-x\n\n"
                                   "Path = file.txt\nFolder = -\nAttributes =  -rw-r--r--\nEncrypted = +\n\n"
                                   "Path = plain.txt\nFolder = -\nEncrypted = -\n";
        QVERIFY(isArchiveEntryDirectory(listing, "docs"));
        QVERIFY(isArchiveEntryDirectory(listing, "docs/"));
        QVERIFY(isArchiveEntryDirectory(listing, "docs\\"));
        QVERIFY(isArchiveEntryDirectory(listing, "docs/sub"));
        QVERIFY(!isArchiveEntryDirectory(listing, "file.txt"));
        QVERIFY(!isArchiveEntryDirectory(listing, "missing"));
        // Entry names are compared with letter case, unlike archive suffixes.
        QVERIFY(!isArchiveEntryDirectory(listing, "DOCS"));
        QVERIFY(!isArchiveEntryDirectory("no listing here", "docs"));
        // A bare record without the dashed line is read too, and "1" means a folder just as "+"
        // does.
        QVERIFY(isArchiveEntryDirectory("Path = d\nFolder = 1\n", "d"));
        QVERIFY(isArchiveEntryEncrypted(listing, "file.txt"));
        QVERIFY(!isArchiveEntryEncrypted(listing, "plain.txt"));
        QVERIFY(!isFolderRecord("Path = x\nFolder = -\n"));
    }

    void sevenZipNames_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("compressedTar");
        QTest::newRow("upper case") << "/x/Backup.TAR.GZ" << true;
        QTest::newRow("tgz") << "x.tgz" << true;
        QTest::newRow("lzma") << "y.tar.lzma" << true;
        QTest::newRow("tar.Z") << "y.tar.Z" << true;
        QTest::newRow("plain tar") << "a.tar" << false;
        QTest::newRow("gz") << "a.gz" << false;
        QTest::newRow("zst") << "a.zst" << false;
        QTest::newRow("tar.7z") << "a.tar.7z" << false;
        // Only the file name is examined, so ".tgz" in a folder name has no effect.
        QTest::newRow("folder looks like it") << "C:/d.tgz/inner.zip" << false;
    }
    void sevenZipNames()
    {
        QFETCH(QString, archive);
        QFETCH(bool, compressedTar);
        QCOMPARE(isCompressedTarArchive(archive), compressedTar);
    }

    // 7-Zip gets a time zone it reads once, but never in place of one the user set (an empty TZ means UTC).
    void sevenZipTimeZone_data()
    {
        // A separate flag is needed because unset and empty share the same empty byte array in the
        // table.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QString>("child");
        QTest::newRow("unset") << false << QByteArray() << ":/etc/localtime";
        QTest::newRow("empty") << true << QByteArray() << "";
        QTest::newRow("named") << true << QByteArray("Asia/Tokyo") << "Asia/Tokyo";
    }
    void sevenZipTimeZone()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, ours);
        QFETCH(QString, child);
        const QByteArray saved = qgetenv("TZ");
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        // The guard is in place before TZ is touched, because a failing check returns early.
        // wasSet keeps an empty TZ apart from a missing one, which qgetenv alone cannot do.
        auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv("TZ", saved);
            else
                qunsetenv("TZ");
        });
        if (set)
            qputenv("TZ", ours);
        else
            qunsetenv("TZ");
        QProcess p;
        // This must come after TZ has been arranged, as the result depends on it, and before
        // start(), when the child receives its environment.
        glim_core::sevenzip::handDownTimeZone(p);
        // Without a colon, ${TZ-unset} falls back only when TZ is missing. An empty TZ therefore
        // prints nothing, and a missing one prints "unset".
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"${TZ-unset}\"")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), child);
    }

    void entryForSevenZip()
    {
        // Backslashes are turned first, then one leading slash is dropped: "//a" keeps its second
        // slash. Dot parts and a trailing slash stay, since nothing is cleaned here.
        QCOMPARE(normalizeArchiveEntryPath("\\dir\\file.txt"), QStringLiteral("dir/file.txt"));
        QCOMPARE(normalizeArchiveEntryPath("//a"), QStringLiteral("/a"));
        QCOMPARE(normalizeArchiveEntryPath("a/./b/"), QStringLiteral("a/./b/"));
    }
};

GLIM_TEST_CLASS(TstArchivePaths)
#include "tst_archivepaths.moc"
