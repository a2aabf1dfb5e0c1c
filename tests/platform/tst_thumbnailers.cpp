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
};

GLIM_TEST_CLASS(TstThumbnailers)
#include "tst_thumbnailers.moc"
