// The remarks library against stores it did not make and input it must refuse, through a separate process
// (remarkpeer) as GlimViewer would use it: planted schema objects, lone surrogates, a folder it cannot write.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

namespace {

QString peer()
{
    return glimtest::testsDir() + QStringLiteral("/remarkpeer");
}

QString library()
{
    return glimtest::binDir() + QStringLiteral("/libglim_remarks.so");
}

bool execSql(const QString& file, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

const QByteArray kOurTable =
    "CREATE TABLE remarks(path TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, stamp INTEGER NOT NULL);";

} // namespace

class TstRemarksStore : public QObject {
    Q_OBJECT

    // Runs remarkpeer on `dir`; its output, or "exit <code>" when it did not end well.
    static QByteArray run(const QString& dir, const QStringList& args)
    {
        QProcess p;
        p.start(peer(), QStringList{library(), dir + '/'} + args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return "hung";
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return "exit " + QByteArray::number(p.exitCode());
        return p.readAllStandardOutput();
    }

private slots:
    // A store holding anything besides the remarks table is refused at Init: a planted trigger with an endless query
    // made every write hang with the library's lock held.
    void foreignSchemaRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("ours") << kOurTable << QByteArray("1 1");
        QTest::newRow("endless trigger")
            << kOurTable + "CREATE TRIGGER t BEFORE INSERT ON remarks BEGIN SELECT count(*) FROM (WITH RECURSIVE "
                           "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;"
            << QByteArray("-7");
        QTest::newRow("another table") << kOurTable + "CREATE TABLE other(a);" << QByteArray("-7");
        QTest::newRow("a view") << kOurTable + "CREATE VIEW v AS SELECT * FROM remarks;" << QByteArray("-7");
        QTest::newRow("other columns") << QByteArray("CREATE TABLE remarks(path TEXT PRIMARY KEY, text, stamp, x);")
                                       << QByteArray("-7");
    }
    void foreignSchemaRefused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, result);
        QTemporaryDir dir;
        QVERIFY(execSql(dir.filePath("remarks.db"), sql));
        QCOMPARE(run(dir.path(), {"initwrite", "/f/a.txt", "note"}), result);
    }

    // Reading makes no database: a store is made by the first write, and a process that started before it was made
    // finds the remark written by another one.
    void storeMadeByTheFirstWrite()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath("remarks.db");
        QCOMPARE(run(dir.path(), {"read", "/f/a.txt"}), QByteArray("exit 1"));
        QVERIFY(!QFile::exists(store));

        QProcess reader;
        reader.start(peer(), QStringList{library(), dir.path() + '/', "waitread", "/f/a.txt"});
        QVERIFY(glimtest::waitUntil([&] { return reader.canReadLine(); }, 30000));
        QCOMPARE(reader.readLine(), QByteArray("0\n"));
        QVERIFY(!QFile::exists(store));

        QCOMPARE(run(dir.path(), {"write", "/f/a.txt", "note"}), QByteArray());
        QVERIFY(QFile::exists(store));
        QVERIFY(reader.write("written\n") > 0);
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.readAllStandardOutput(), QByteArray("note\n"));
    }

    // Ill-formed UTF-16 names no file exactly: refused with its own code, never stored as another path.
    void loneSurrogatesRefused()
    {
        QTemporaryDir dir;
        QCOMPARE(run(dir.path(), {"surrogates"}), QByteArray("-8 -8 -8 -8 -8 0"));
    }

    // A store in a folder this user cannot write opens read-only: reads are served, writes answer "read-only".
    void readOnlyFolderServesReads()
    {
        // As root the store is read as another user, who must reach the folder: one under /tmp.
        const bool root = ::geteuid() == 0;
        QTemporaryDir dir(root ? QStringLiteral("/tmp/glimremarks-XXXXXX") : QDir::tempPath() + "/remarks-XXXXXX");
        QVERIFY(dir.isValid());
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
        QCOMPARE(run(dir.path(), {"write", "/docs/r.txt", "kept"}), QByteArray());
        QStringList as;
        if (root)
            as = {"--uid", "65534"}; // root writes anywhere: read as a user who owns nothing here
        else
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QCOMPARE(run(dir.path(), as + QStringList{"read", "/docs/r.txt"}), QByteArray("kept"));
        QCOMPARE(run(dir.path(), as + QStringList{"writecode", "/docs/r.txt", "changed"}), QByteArray("-5"));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

GLIM_TEST_CLASS(TstRemarksStore)
#include "tst_remarksstore.moc"
