/*
 * Tests how the text that names a preview is turned into a request, cleaned and compared.
 * PathRequest splits a text into scheme, path and parameters, and accepts a request scheme only if
 * it is in the list it is given; other texts are plain file paths. buildArchiveEntryRequest and
 * makePendingRequest produce request texts, which the parser must read back unchanged. Tests that
 * go through the process-wide registry depend on initTestCase having registered both resolvers
 * first.
 */
#include "framework/resolvers/archiveentryresolver.h"
#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/resolvers/pendingfileresolver.h"
#include "platform/core/locations.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <utility>

class TstPathRequest : public QObject {
    Q_OBJECT
private:
    const QStringList m_schemes{QStringLiteral("glim-pending"), QStringLiteral("glim-archive")};

private slots:
    void initTestCase()
    {
        // The process-wide registry knows the two request schemes from here on.
        auto& registry = PathResolverRegistry::instance();
        // The registry outlives this class, so other code in the same process may have registered
        // these already. Checking the id first avoids a second resolver for the same scheme.
        if (!registry.ids().contains(QStringLiteral("archive-entry")))
            registry.registerResolver(std::make_unique<ArchiveEntryResolver>());
        if (!registry.ids().contains(QStringLiteral("glim-pending")))
            registry.registerResolver(std::make_unique<PendingFileResolver>(0));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("naturalPath");
        QTest::addColumn<QString>("entry"); // "<none>" when params stays empty
        QTest::addColumn<QString>("canonical");

        // Decoding turns %3A and %2F into a colon and slashes, so /C%3A%2Fdir%2Fa.zip reads
        // /C:/dir/a.zip. The slash before the drive belongs to the URL form and is dropped,
        // leaving C:/dir/a.zip.
        QTest::newRow("archive, drive path encoded") << "glim-archive:///C%3A%2Fdir%2Fa.zip?entry=sub%2Ff.txt"
                                                     << "glim-archive"
                                                     << "C:/dir/a.zip"
                                                     << "sub/f.txt"
                                                     << "glim-archive://C:/dir/a.zip?entry=sub/f.txt";
        // Schemes match in capitals too and are kept in lower case, so requests that differ only
        // there share one canonical text.
        QTest::newRow("archive, scheme in capitals") << "GLIM-ARCHIVE:///C%3A%2Fdir%2Fa.zip?entry=sub%2Ff.txt"
                                                     << "glim-archive"
                                                     << "C:/dir/a.zip"
                                                     << "sub/f.txt"
                                                     << "glim-archive://C:/dir/a.zip?entry=sub/f.txt";
        QTest::newRow("archive, linux path encoded") << "glim-archive:///%2Ftmp%2Fa%20b.zip?entry=d%2Fn%20ame.txt"
                                                     << "glim-archive"
                                                     << "/tmp/a b.zip"
                                                     << "d/n ame.txt"
                                                     << "glim-archive:///tmp/a b.zip?entry=d/n ame.txt";
        // An archive request with no entry still parses. Its params hold an entry key with an
        // empty value, and the canonical text has no query.
        QTest::newRow("archive without entry") << "glim-archive:///%2Ftmp%2Fa.zip"
                                               << "glim-archive"
                                               << "/tmp/a.zip"
                                               << ""
                                               << "glim-archive:///tmp/a.zip";
        // Both leading slashes of a network path must survive. Without the URL's own slash,
        // %2F%2Fsrv still gives //srv, and the canonical text has four slashes in a row: two from
        // "://" and two from the path.
        QTest::newRow("archive, network path") << "glim-archive:///%2F%2Fsrv%2Fshare%2Fa.rar?entry=x"
                                               << "glim-archive"
                                               << "//srv/share/a.rar"
                                               << "x"
                                               << "glim-archive:////srv/share/a.rar?entry=x";
        QTest::newRow("pending, drive path unencoded") << "glim-pending:///C:/out/r.pdf"
                                                       << "glim-pending"
                                                       << "C:/out/r.pdf"
                                                       << ""
                                                       << "glim-pending://C:/out/r.pdf";
        // A Linux absolute path written unencoded keeps its root: only drive forms lose the slash.
        QTest::newRow("pending, linux path unencoded") << "glim-pending:///home/u/r.pdf"
                                                       << "glim-pending"
                                                       << "/home/u/r.pdf"
                                                       << ""
                                                       << "glim-pending:///home/u/r.pdf";
        QTest::newRow("pending, linux path encoded") << "glim-pending:///%2Fhome%2Fu%2Fr.pdf"
                                                     << "glim-pending"
                                                     << "/home/u/r.pdf"
                                                     << ""
                                                     << "glim-pending:///home/u/r.pdf";
        // A drive letter, a colon and a separator mark a Windows path whatever platform runs the
        // test, and its backslashes become slashes.
        QTest::newRow("plain windows path") << "C:\\dir\\f.txt"
                                            << "file"
                                            << "C:/dir/f.txt"
                                            << "<none>"
                                            << "file://C:/dir/f.txt";
        QTest::newRow("network path") << "\\\\srv\\share\\f.txt"
                                      << "file"
                                      << "//srv/share/f.txt"
                                      << "<none>"
                                      << "file:////srv/share/f.txt";
        QTest::newRow("drive with both separators") << "c:/dir\\f.txt"
                                                    << "file"
                                                    << "c:/dir/f.txt"
                                                    << "<none>"
                                                    << "file://c:/dir/f.txt";
        // Outside the Windows forms a backslash is part of a name.
        QTest::newRow("backslash in a linux name") << "/home/u/a\\b.txt"
                                                   << "file"
                                                   << "/home/u/a\\b.txt"
                                                   << "<none>"
                                                   << "file:///home/u/a\\b.txt";
        QTest::newRow("relative name with backslashes") << "a\\b\\c.txt"
                                                        << "file"
                                                        << "a\\b\\c.txt"
                                                        << "<none>"
                                                        << "file://a\\b\\c.txt";
        QTest::newRow("name starting with a backslash") << "\\f.txt"
                                                        << "file"
                                                        << "\\f.txt"
                                                        << "<none>"
                                                        << "file://\\f.txt";
        // With no separator right after the colon this is an ordinary name, so the backslash
        // stays. In c:/dir\f.txt above, the slash after the colon makes it a drive path.
        QTest::newRow("letter and colon, then a name") << "C:a\\b.txt"
                                                       << "file"
                                                       << "C:a\\b.txt"
                                                       << "<none>"
                                                       << "file://C:a\\b.txt";
        QTest::newRow("file url, encoded backslash") << "file:///tmp/a%5Cb.txt"
                                                     << "file"
                                                     << "/tmp/a\\b.txt"
                                                     << "<none>"
                                                     << "file:///tmp/a\\b.txt";
        QTest::newRow("plain linux path") << "/tmp/x y/f.txt"
                                          << "file"
                                          << "/tmp/x y/f.txt"
                                          << "<none>"
                                          << "file:///tmp/x y/f.txt";
        QTest::newRow("file url") << "file:///tmp/a%20b.txt"
                                  << "file"
                                  << "/tmp/a b.txt"
                                  << "<none>"
                                  << "file:///tmp/a b.txt";
        QTest::newRow("file url in capitals") << "FILE:///tmp/f.txt"
                                              << "file"
                                              << "/tmp/f.txt"
                                              << "<none>"
                                              << "file:///tmp/f.txt";
        // glim-other is not in m_schemes, so the whole text, colon and slashes included, is taken
        // as the path of a file.
        QTest::newRow("unregistered scheme is a path") << "glim-other:///x"
                                                       << "file"
                                                       << "glim-other:///x"
                                                       << "<none>"
                                                       << "file://glim-other:///x";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, scheme);
        QFETCH(QString, naturalPath);
        QFETCH(QString, entry);
        QFETCH(QString, canonical);
        const PathRequest r(text, m_schemes);
        QCOMPARE(r.raw, text);
        QCOMPARE(r.scheme, scheme);
        QCOMPARE(r.naturalPath, naturalPath);
        // A plain path must have no params at all, while a request with a scheme must hold the
        // entry key even when its value is empty. Looking up a missing key would also give an
        // empty string, so contains() is checked first.
        if (entry == QLatin1String("<none>")) {
            QVERIFY(r.params.isEmpty());
        } else {
            QVERIFY(r.params.contains(QStringLiteral("entry")));
            QCOMPARE(r.params.value(QStringLiteral("entry")).toString(), entry);
        }
        QCOMPARE(r.canonicalText, canonical);
    }

    void noSchemesMeansPlainPaths()
    {
        // The scheme list alone decides what is a request: with an empty list even a well-formed
        // archive text is a file path, and its ?entry=x yields no parameter.
        const PathRequest r(QStringLiteral("glim-archive:///%2Ftmp%2Fa.zip?entry=x"), {});
        QCOMPARE(r.scheme, QStringLiteral("file"));
        QVERIFY(r.params.isEmpty());
    }

    void builtRequestsParseBack_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "/tmp/a.zip"
                               << "docs/r.txt";
        // These characters have a meaning in a URL: ? starts the query, & and = separate
        // parameters, # starts a fragment and % an escape. If the builder left them bare, the
        // archive path or the entry would be cut or changed on the way back.
        QTest::newRow("reserved characters") << "/tmp/a?b&c=d #.zip"
                                             << "x/y?z&w=1%.txt";
        QTest::newRow("non-ascii") << "/tmp/ärchiv.7z"
                                   << "日本/ü.txt";
        QTest::newRow("drive form") << "C:/Data/a b.zip"
                                    << "docs/r.txt";
        QTest::newRow("network") << "//server/share/a.zip"
                                 << "-x.txt";
    }
    void builtRequestsParseBack()
    {
        QFETCH(QString, archive);
        QFETCH(QString, entry);
        const QString text = buildArchiveEntryRequest(archive, entry);
        // No scheme list is passed here, so this relies on the schemes registered in initTestCase.
        const PathRequest r = makePathRequest(text);
        QCOMPARE(r.scheme, QStringLiteral("glim-archive"));
        QCOMPARE(r.naturalPath, archive);
        QCOMPARE(r.params.value(QStringLiteral("entry")).toString(), entry);

        const PathRequest p = makePathRequest(makePendingRequest(archive));
        QCOMPARE(p.scheme, QStringLiteral("glim-pending"));
        QCOMPARE(p.naturalPath, archive);
    }

    void encodedForms()
    {
        // The exact text is fixed here because a round trip would also pass if builder and parser
        // shared a mistake. The colon and slashes are encoded, which makes the whole file path one
        // segment of the URL, and a space is %20, not a plus.
        QCOMPARE(buildArchiveEntryRequest("C:/Data/a b.zip", "docs/r.txt"),
                 QStringLiteral("glim-archive:///C%3A%2FData%2Fa%20b.zip?entry=docs%2Fr.txt"));
        QCOMPARE(buildArchiveEntryRequest("C:/a.zip", "dir/n ame.txt"),
                 QStringLiteral("glim-archive:///C%3A%2Fa.zip?entry=dir%2Fn%20ame.txt"));
        QCOMPARE(makePendingRequest("C:/out/r.pdf"), QStringLiteral("glim-pending:///C%3A%2Fout%2Fr.pdf"));
        // Characters outside ASCII are encoded byte by byte in UTF-8, so é becomes the two bytes
        // C3 A9.
        QCOMPARE(buildArchiveEntryRequest("/a.zip", "é"), QStringLiteral("glim-archive:///%2Fa.zip?entry=%C3%A9"));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A relative path is completed from the working directory, so the expected value is built
        // from it when the rows are made.
        const QString cwd = QDir::currentPath();
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot-dot") << "/tmp/a/../b.txt"
                                 << "/tmp/b.txt";
        // After /tmp/x/ comes a single name, ..\a\.\b.txt, which is neither a parent step nor a
        // dot folder, so nothing is folded away.
        QTest::newRow("backslashes are part of the name") << "/tmp/x/..\\a\\.\\b.txt"
                                                          << "/tmp/x/..\\a\\.\\b.txt";
        QTest::newRow("doubled and trailing") << "/tmp//a/"
                                              << "/tmp/a";
        QTest::newRow("relative") << "rel/f.txt" << cwd + "/rel/f.txt";
        QTest::newRow("file url") << "file:///tmp/x/../y.txt"
                                  << "/tmp/y.txt";
        // The ..%2Fx belongs to the entry and not to a folder on disk. Cleaning the text as a path
        // could change which entry it names, so an archive request comes back as it is.
        QTest::newRow("archive text unchanged") << "glim-archive:///%2Ftmp%2Fa.zip?entry=..%2Fx"
                                                << "glim-archive:///%2Ftmp%2Fa.zip?entry=..%2Fx";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(normalizePreviewPath(text), expected);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("samePreview");
        QTest::addColumn<bool>("sameFile");
        // The two letter case rows follow the platform, for entry names as well as files: where
        // paths are case sensitive, cs is true and the rows expect false.
        const bool cs = glim::platform::pathsCaseSensitive();
        QTest::newRow("same after cleaning") << "/tmp/x/../y"
                                             << "/tmp//y" << true << true;
        QTest::newRow("backslash name, not a folder's file") << "/tmp/a\\b.txt"
                                                             << "/tmp/a/b.txt" << false << false;
        QTest::newRow("network path, either separator") << "\\\\srv\\share\\f"
                                                        << "//srv/share/f" << true << true;
        QTest::newRow("letter case") << "/tmp/A.txt"
                                     << "/tmp/a.txt" << !cs << !cs;
        // isSamePreviewPath understands the URL form, so a file URL equals its path.
        // isSameFilePath takes the texts as bare paths and sees two different ones.
        QTest::newRow("file url and path") << "file:///tmp/a.txt"
                                           << "/tmp/a.txt" << true << false;
        QTest::newRow("empty side") << ""
                                    << "/tmp/a.txt" << false << false;
        QTest::newRow("file vs archive entry") << "/tmp/a.zip/x.txt"
                                               << "glim-archive:///%2Ftmp%2Fa.zip?entry=x.txt" << false << false;
        // Both texts decode to /tmp/a.zip and d/x.txt, so they show the same preview, although
        // they differ as text and are not the same file path.
        QTest::newRow("archive entries, encoded differently")
            << "glim-archive:///%2Ftmp%2Fa.zip?entry=d%2Fx.txt"
            << "glim-archive:////tmp/a.zip?entry=d/x.txt" << true << false;
        QTest::newRow("archive entries, entry case") << "glim-archive:///%2Ftmp%2Fa.zip?entry=X.txt"
                                                     << "glim-archive:///%2Ftmp%2Fa.zip?entry=x.txt" << !cs << false;
        QTest::newRow("other entry") << "glim-archive:///%2Ftmp%2Fa.zip?entry=x.txt"
                                     << "glim-archive:///%2Ftmp%2Fa.zip?entry=y.txt" << false << false;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, samePreview);
        QFETCH(bool, sameFile);
        QCOMPARE(isSamePreviewPath(a, b), samePreview);
        QCOMPARE(isSamePreviewPath(b, a), samePreview);
        QCOMPARE(isSameFilePath(a, b), sameFile);
    }

    // A file named "a\b.txt" beside a folder "a" holding "b.txt": every form of its name reaches that file, never
    // the other one.
    void backslashNameIsItsOwnFile_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("relative path") << "relative";
        QTest::newRow("file url") << "url";
    }
    void backslashNameIsItsOwnFile()
    {
        QFETCH(QString, form);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a")));
        // Where the backslash is an ordinary character these are two files. Their contents differ
        // so that reading the wrong one shows up below.
        const QString own = dir.filePath(QStringLiteral("a\\b.txt"));
        const QString other = dir.filePath(QStringLiteral("a/b.txt"));
        for (const auto& [path, text] : {std::pair{own, "own"}, std::pair{other, "other"}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QString before = QDir::currentPath();
        // QCOMPARE and QVERIFY return from the function on failure, so a guard puts the working
        // directory back. It is declared after dir and so runs before the temporary folder is
        // removed.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QString text = own;
        if (form == QLatin1String("relative")) {
            QVERIFY(QDir::setCurrent(dir.path()));
            text = QStringLiteral("a\\b.txt");
        } else if (form == QLatin1String("url")) {
            text = QUrl::fromLocalFile(own).toString();
        }

        QCOMPARE(normalizePreviewPath(text), own);
        const PathResolveOutcome outcome = PathResolverRegistry::instance().resolve(text);
        QCOMPARE(outcome.kind, PathResolveOutcome::Immediate);
        // The result may itself be relative, so it is made absolute before the comparison. For the
        // relative form this needs the working directory to still be dir.
        QCOMPARE(QFileInfo(outcome.result.localFilePath).absoluteFilePath(), own);
        QFile shown(outcome.result.localFilePath);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), QByteArray("own"));
        QVERIFY(!isSamePreviewPath(text, other));
        QVERIFY(isSamePreviewPath(text, own));
    }

    void defaultResolvedPath()
    {
        // An untouched result has to read as invalid, with no resolver and nothing to clean up.
        // The registry tests rely on this: a job outcome carries an invalid result until the job
        // has delivered.
        const ResolvedPath r;
        QVERIFY(!r.isValid());
        QVERIFY(!r.hasResolver());
        QVERIFY(!r.cleanup);
    }
};

GLIM_TEST_CLASS(TstPathRequest)
#include "tst_pathrequest.moc"
