// Our engine against Debian's kate-syntax-highlighter on the syntax project's own test inputs: every file whose
// definition that program knows must come out with the same format runs, and no bound of ours may fire on them.

#include "support/testsupport.h"
#include "syntaxdump.h"

#include "syntax/repository.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace syntaxtest;

namespace {

// Beside the source tree, or beside the folder of worktrees it is one of.
QString corpusDir()
{
    for (const char* up : {"/..", "/../.."}) {
        const QString dir =
            QDir::cleanPath(glimtest::sourceDir() + QLatin1String(up) + QStringLiteral("/shared/data/syntax-corpus"));
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return QDir::cleanPath(glimtest::sourceDir() + QStringLiteral("/../shared/data/syntax-corpus"));
}

// kate-syntax-highlighter with dataHome as its XDG_DATA_HOME, where it finds the corpus' own definitions.
void useDataHome(QProcess& p, const QString& dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    p.setProcessEnvironment(env);
}

// The definition kate-syntax-highlighter picks for a file by its name (its HTML output names it), empty when none.
QString kateDefinitionFor(const QString& path, const QString& dataHome)
{
    QProcess p;
    useDataHome(p, dataHome);
    p.start(QStringLiteral("kate-syntax-highlighter"), {path});
    if (!p.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Definition \\((.*)\\) - Theme")).match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TstSyntaxCorpus : public QObject {
    Q_OBJECT
private:
    glim_syntax::Repository* repo = nullptr;
    QSet<QString> kateDefinitions;
    QTemporaryDir dataHome;

private slots:
    void initTestCase()
    {
        if (!QFileInfo(corpusDir()).isDir())
            QSKIP("the syntax corpus (../shared/data/syntax-corpus) is not there");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter")).isEmpty(),
                 "kate-syntax-highlighter (libkf5syntaxhighlighting-tools) is needed");
        // The definitions written for some of the inputs (syntax/*.xml), for us through a search path and for
        // kate through its user data folder.
        QVERIFY(dataHome.isValid());
        const QString own = corpusDir() + QStringLiteral("/syntax");
        const QString target = dataHome.filePath(QStringLiteral("org.kde.syntax-highlighting/syntax"));
        QVERIFY(QDir().mkpath(target));
        for (const QString& name : QDir(own).entryList({QStringLiteral("*.xml")}, QDir::Files))
            QVERIFY(QFile::copy(own + u'/' + name, target + u'/' + name));
        QProcess p;
        useDataHome(p, dataHome.path());
        p.start(QStringLiteral("kate-syntax-highlighter"), {QStringLiteral("--list")});
        QVERIFY(p.waitForFinished(60000));
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            if (!line.trimmed().isEmpty())
                kateDefinitions.insert(line.trimmed());
        }
        QVERIFY2(kateDefinitions.size() > 200, qPrintable(QString::number(kateDefinitions.size())));
        repo = new glim_syntax::Repository;
        repo->addCustomSearchPath(corpusDir());
    }
    void cleanupTestCase()
    {
        delete repo;
        repo = nullptr;
    }

    void sameRuns_data()
    {
        QTest::addColumn<QString>("fileName");
        const QDir dir(corpusDir());
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            if (!name.endsWith(u".syntax"))
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    void sameRuns()
    {
        QFETCH(QString, fileName);
        const QString path = QDir(corpusDir()).filePath(fileName);
        QString syntax;
        QFile named(path + QStringLiteral(".syntax"));
        if (named.open(QIODevice::ReadOnly))
            syntax = QString::fromUtf8(named.readAll()).trimmed();
        else
            syntax = kateDefinitionFor(path, dataHome.path());
        if (syntax.isEmpty() && !named.exists()) {
            // A file that kate can't place must be one we can't place either: else its output was misread.
            const QString ours = repo->definitionForFileName(path).name();
            QVERIFY2(ours.isEmpty() || !kateDefinitions.contains(ours), qPrintable(ours));
        }
        if (syntax.isEmpty() || !kateDefinitions.contains(syntax))
            QSKIP("kate-syntax-highlighter does not know this file's definition");

        const glim_syntax::Definition def = repo->definitionForName(syntax);
        QVERIFY2(def.isValid(), qPrintable(syntax));
        if (!named.exists())
            QCOMPARE(repo->definitionForFileName(path).name(), syntax);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = splitLines(QString::fromUtf8(f.readAll()));
        EngineWork work;
        const QList<LineDump> ours = highlightWithEngine(def, lines, &work);
        // The bounds stand well above what real text takes: no line of the corpus needs a quarter of its own bound
        // (64 K units and 48 a character), no file a quarter of the whole text's (256 K and 8 a character).
        qint64 total = 0;
        qint64 characters = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const qint64 size = lines[i].size();
            QVERIFY2(4 * work.perLine[i] <= 65536 + 48 * size,
                     qPrintable(QStringLiteral("line %1 took %2 units").arg(i + 1).arg(work.perLine[i])));
            total += work.perLine[i];
            characters += size;
        }
        QVERIFY2(4 * total <= (qint64(1) << 18) + 8 * characters, qPrintable(QString::number(total)));

        QList<LineDump> kate;
        QString error;
        QVERIFY2(highlightRunsWithKate(path, syntax, lines, &kate, &error, dataHome.path()), qPrintable(error));
        QCOMPARE(ours.size(), kate.size());

        int firstDiff = -1;
        for (int i = 0; i < lines.size() && firstDiff < 0; ++i) {
            if (ours[i].runs != kate[i].runs)
                firstDiff = i;
        }
        QVERIFY2(firstDiff < 0 && !work.gaveUp,
                 qPrintable(work.gaveUp ? QStringLiteral("a bound fired")
                                        : QStringLiteral("%1 line %2: %3\n  ours: %4\n  kate: %5")
                                              .arg(syntax)
                                              .arg(firstDiff + 1)
                                              .arg(lines.value(firstDiff).left(120),
                                                   describe(ours.value(firstDiff)).left(600),
                                                   describe(kate.value(firstDiff)).left(600))));
    }
};

GLIM_TEST_CLASS(TstSyntaxCorpus)
#include "tst_syntaxcorpus.moc"
