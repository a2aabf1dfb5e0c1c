// The suffixes the thumbnailers take: the name patterns of each MIME type a thumbnailer names, read from the shared
// database's lists, are the ones the database itself gives for that type.
#include "platform/thumbnails.h"
#include "support/testsupport.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class TstThumbnailers : public QObject {
    Q_OBJECT
private slots:
    void suffixesFollowTheMimeDatabase()
    {
        QMimeDatabase db;
        QStringList names;
        for (const QMimeType& type : db.allMimeTypes())
            names << type.name();
        QVERIFY(names.size() > 100);
        // An alias counts as its type, and a name the database does not know adds nothing.
        names << QStringLiteral("image/x-MS-bmp") << QStringLiteral("application/x-glim-no-such-type");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile entry(dir.filePath(QStringLiteral("all.thumbnailer")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Thumbnailer Entry]\nExec=/bin/true %i %o\nMimeType=" + names.join(u';').toUtf8() + ";\n");
        entry.close();
        glim::platform::setThumbnailerFolders({dir.path()});

        QStringList expected;
        for (const QString& name : std::as_const(names)) {
            const QMimeType type = db.mimeTypeForName(name);
            for (const QString& glob : type.globPatterns()) {
                const QString ext = glob.mid(2);
                if (glob.startsWith(QLatin1String("*.")) && !ext.isEmpty() &&
                    std::none_of(ext.begin(), ext.end(),
                                 [](QChar c) { return c == u'*' || c == u'?' || c == u'[' || c == u']'; }))
                    expected << glob.mid(1).toLower();
            }
        }
        expected.removeDuplicates();
        expected.sort();

        const QStringList suffixes = glim::platform::thumbnailerSuffixes();
        glim::platform::setThumbnailerFolders({});
        QCOMPARE(suffixes, expected);
        QVERIFY(suffixes.contains(QStringLiteral(".png")));
        QVERIFY(suffixes.contains(QStringLiteral(".bmp")));
        for (const QString& s : suffixes)
            QVERIFY2(!s.contains(u'[') && !s.contains(u'*'), qPrintable(s));
    }

    // A list worked out ahead is the one a call would have worked out, and one for folders since replaced is dropped.
    void aListWorkedOutAheadFollowsTheFolders()
    {
        glim::platform::setThumbnailerFolders({});
        const QStringList direct = glim::platform::thumbnailerSuffixes();
        glim::platform::prefetchThumbnailerSuffixes();
        glim::platform::prefetchThumbnailerSuffixes(); // one is on its way already
        QCOMPARE(glim::platform::thumbnailerSuffixes(), direct);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile entry(dir.filePath(QStringLiteral("png.thumbnailer")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Thumbnailer Entry]\nExec=/bin/true %i %o\nMimeType=image/png;\n");
        entry.close();
        glim::platform::prefetchThumbnailerSuffixes();
        glim::platform::setThumbnailerFolders({dir.path()});
        const QStringList png = glim::platform::thumbnailerSuffixes();
        // Replaced folders start nothing ahead either.
        glim::platform::prefetchThumbnailerSuffixes();
        const QStringList again = glim::platform::thumbnailerSuffixes();
        glim::platform::setThumbnailerFolders({});
        QCOMPARE(png, QStringList{QStringLiteral(".png")});
        QCOMPARE(again, png);
    }
};

GLIM_TEST_CLASS(TstThumbnailers)
#include "tst_thumbnailers.moc"
