/*
 * Checks how a command string becomes the path of an executable, using a small tree of real files,
 * links and folders. initTestCase builds a package folder, two PATH folders and an outside folder
 * once, and the table-driven tests resolve commands and compare paths against that tree. Other
 * tests cover the helpers: expansion of %NAME% variables, the test whether a path lies under a
 * root, and the handling of path prefixes, links and extensions. Rows name files relative to the
 * temporary root, whose real path is put in when a row runs.
 */
#include "support/testsupport.h"
#include "utilities/commandresolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates missing parent folders and overwrites an existing file. Permissions are set explicitly
// afterwards, so the execute bit depends on the argument alone and not on the umask.
void makeFile(const QString& path, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    f.setPermissions(p);
}

} // namespace

class TstCommandResolver : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_base;    // the package root
    QString m_bin1;    // a PATH folder
    QString m_bin2;    // a later PATH folder
    QString m_outside; // a folder outside the package

private slots:
    void initTestCase()
    {
        // Resolved paths come back with links followed. If the temp folder itself lay behind a
        // link, comparisons against the uncanonical path would fail.
        const QString root = QFileInfo(m_tmp.path()).canonicalFilePath();
        m_base = root + "/pkg";
        m_bin1 = root + "/bin1";
        m_bin2 = root + "/bin2";
        m_outside = root + "/outside";
        makeFile(m_base + "/run", true);
        makeFile(m_base + "/tool.cmd", false); // executable by its extension
        // Neither file has the execute bit; both count through their extension, so the pair shows
        // which extension is tried first.
        makeFile(m_base + "/both.exe", false);
        makeFile(m_base + "/both.cmd", false);
        makeFile(m_base + "/UPPER.EXE", false);
        makeFile(m_base + "/plain.txt", false);
        makeFile(m_base + "/sub/inner", true);
        QDir().mkpath(m_base + "/dirlike");
        makeFile(m_bin1 + "/tool.exe", true);
        makeFile(m_bin2 + "/onpath", true);
        // bin1 comes first in the PATH rows, so a search that stopped at the first matching name
        // would wrongly end here instead of at bin2/onpath.
        makeFile(m_bin1 + "/onpath", false); // not executable: passed over
        makeFile(m_outside + "/evil", true);
        // Three links for the confinement rows: a file link and a folder link that leave the
        // package, and one that stays inside it.
        QVERIFY(QFile::link(m_outside + "/evil", m_base + "/escape"));
        QVERIFY(QFile::link(m_outside, m_base + "/outlink"));
        QVERIFY(QFile::link(m_base + "/run", m_base + "/innerlink"));
    }

    // The source column tells where the command was found: 0 is a failure, 1 an absolute path, 2
    // the base folder and 3 PATH. On failure the result column holds the exact error text, so a
    // change of wording has to be made here too.
    void resolve_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path"); // PATH value; "-" for none
        QTest::addColumn<bool>("confine");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("result"); // the resolved path relative to the temp root, or the error

        const QString notExec = QStringLiteral("Command target does not exist or is not a valid executable file: '%1'");
        const QString traversal = QStringLiteral("Path traversal detected in command '%1'");
        QTest::newRow("blank") << "   "
                               << "-" << true << 0 << "Command string is empty";
        QTest::newRow("empty quotes") << "\"\""
                                      << "-" << true << 0 << "Command string is empty";
        // A lone quote has no partner to be stripped with, so it is looked up as a file name.
        QTest::newRow("one quote is a name")
            << "\""
            << "-" << true << 0 << "Executable target for command '\"' not found (PATH is empty)";
        QTest::newRow("base folder") << "run"
                                     << "-" << true << 2 << "pkg/run";
        QTest::newRow("quoted") << " \"run\" "
                                << "-" << true << 2 << "pkg/run";
        // Quotes come off only when they enclose the whole command. Here text follows the closing
        // quote, so the entire string, argument included, is taken as one name and not found.
        QTest::newRow("quoted with argument")
            << "\"run\" -x"
            << "-" << true << 0 << "Executable target for command '\"run\" -x' not found (PATH is empty)";
        // bin1 holds tool.exe, but the base folder is tried with its extensions before PATH is
        // looked at, so pkg/tool.cmd wins.
        QTest::newRow("extension in base beats PATH") << "tool"
                                                      << "BIN1" << true << 2 << "pkg/tool.cmd";
        QTest::newRow("exe before cmd") << "both"
                                        << "-" << true << 2 << "pkg/both.exe";
        QTest::newRow("upper-case extension kept") << "UPPER.EXE"
                                                   << "-" << true << 2 << "pkg/UPPER.EXE";
        QTest::newRow("not executable") << "plain.txt"
                                        << "-" << true << 0
                                        << "Executable target for command 'plain.txt' not found (PATH is empty)";
        QTest::newRow("subfolder") << "sub/inner"
                                   << "-" << true << 2 << "pkg/sub/inner";
        // The path would end at pkg/run, inside the base, and is still refused: under confinement
        // the ".." itself is enough. The next row resolves the same command with confinement off.
        QTest::newRow("dotdot refused") << "sub/../run"
                                        << "-" << true << 0 << traversal.arg("sub/../run");
        QTest::newRow("dotdot allowed unconfined") << "sub/../run"
                                                   << "-" << false << 2 << "pkg/run";
        QTest::newRow("link leaving the base") << "escape"
                                               << "-" << true << 0 << traversal.arg("escape");
        // The command contains no "..", so only following the folder link reveals that the file
        // lies outside the base.
        QTest::newRow("folder link leaving the base") << "outlink/evil"
                                                      << "-" << true << 0 << traversal.arg("outlink/evil");
        // The result is the link's target, pkg/run, not the link's own path.
        QTest::newRow("link inside the base") << "innerlink"
                                              << "-" << true << 2 << "pkg/run";
        // A command with a separator is tried against the base only, so the error speaks of the
        // target and not of PATH.
        QTest::newRow("separator: no PATH search") << "sub/none"
                                                   << "BIN1" << true << 0 << notExec.arg("sub/none");
        QTest::newRow("folder never accepted")
            << "dirlike"
            << "-" << true << 0 << "Executable target for command 'dirlike' not found (PATH is empty)";
        QTest::newRow("PATH order, executables only") << "onpath"
                                                      << "BIN1:BIN2" << true << 3 << "bin2/onpath";
        QTest::newRow("relative PATH entries skipped") << "onpath"
                                                       << "rel:BIN2" << true << 3 << "bin2/onpath";
        QTest::newRow("not in PATH") << "nothere"
                                     << "BIN1:BIN2" << true << 0
                                     << "Executable target for command 'nothere' not found in PATH";
        // Confinement is on and bin2 lies outside the package, yet the command resolves: the limit
        // applies to relative commands, not to absolute ones.
        QTest::newRow("absolute") << "ABS/bin2/onpath"
                                  << "-" << true << 1 << "bin2/onpath";
        QTest::newRow("absolute with extension") << "ABS/pkg/tool"
                                                 << "-" << true << 1 << "pkg/tool.cmd";
        QTest::newRow("absolute missing") << "ABS/pkg/none"
                                          << "-" << true << 0 << notExec.arg("ABS/pkg/none");
    }

    void resolve()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(bool, confine);
        QFETCH(int, source);
        QFETCH(QString, result);
        const QString root = QFileInfo(m_tmp.path()).canonicalFilePath();
        // ABS, BIN1 and BIN2 stand for folders whose names change with each run. Error texts that
        // quote the command need the same replacement.
        command.replace("ABS", root);
        result.replace("ABS", root);
        QProcessEnvironment env;
        // With "-" the variable stays undefined, and the resolver reports that as an empty PATH.
        if (path != "-") {
            path.replace("BIN1", m_bin1).replace("BIN2", m_bin2);
            env.insert("PATH", path);
        }
        CommandResolveOptions o;
        o.allowPathSearch = true;
        o.confineToBase = confine;
        o.tryExtensions = true;
        QStringList notes;
        const CommandResolveResult r = resolveCommand(command, m_base, env, o, &notes);
        QCOMPARE(r.source, source);
        QCOMPARE(r.ok, source != 0);
        if (r.ok) {
            QCOMPARE(r.resolvedPath, root + "/" + result);
            QVERIFY(r.error.isEmpty());
        } else {
            QCOMPARE(r.error, result);
            QVERIFY(r.resolvedPath.isEmpty());
        }
        // Compares the whole list, so skipping the entry must leave exactly one note and the valid
        // entry after it none.
        if (path.startsWith("rel:"))
            QCOMPARE(notes, QStringList{"Skipping relative PATH entry 'rel'"});
    }

    void expansion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "plain"
                              << "plain";
        QTest::newRow("defined") << "%HOMEX%/x"
                                 << "/h/x";
        QTest::newRow("case-insensitive fallback") << "%homex%"
                                                   << "/h";
        // An unknown name keeps its percent signs, whereas a variable that is defined but empty,
        // as in the next row, is replaced by nothing.
        QTest::newRow("undefined stays") << "%NOPE%/x"
                                         << "%NOPE%/x";
        QTest::newRow("empty vanishes") << "a%EMPTY%b"
                                        << "ab";
        // Two adjacent percent signs enclose no name, so they are neither expanded nor reduced to
        // one.
        QTest::newRow("adjacent percents") << "100%% sure"
                                           << "100%% sure";
        // The first two signs enclose A, which becomes 1. The scan goes on after them, and the
        // remaining "B%" has only one sign, so it stays: "1B%".
        QTest::newRow("first three only") << "%A%B%"
                                          << "1B%";
    }

    void expansion()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QProcessEnvironment env;
        env.insert("HOMEX", "/h");
        env.insert("EMPTY", "");
        env.insert("A", "1");
        QCOMPARE(expandEnvironmentVariables(text, env), expected);
    }

    // Expansion has to come before the check for an empty command: "%EMPTY%" is not blank as
    // written and becomes so only once expanded.
    void expandedToNothing()
    {
        QProcessEnvironment env;
        env.insert("EMPTY", "");
        CommandResolveOptions o;
        o.expandEnvironment = true;
        QCOMPARE(resolveCommand("%EMPTY%", m_base, env, o).error, QStringLiteral("Command string is empty"));
    }

    void containment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("under");
        QTest::newRow("inside") << "pkg/run"
                                << "pkg" << true;
        QTest::newRow("root itself") << "pkg"
                                     << "pkg" << true;
        QTest::newRow("root with slash") << "pkg/run"
                                         << "pkg/" << true;
        // As plain text "pkgx/a" begins with "pkg", so the comparison has to stop at a folder
        // boundary.
        QTest::newRow("sibling with the root's name") << "pkgx/a"
                                                      << "pkg" << false;
        QTest::newRow("other case") << "pkg/run"
                                    << "PKG" << false;
        // Judged by where the link leads, outside/evil, not by where the link lies.
        QTest::newRow("through a link out") << "pkg/escape"
                                            << "pkg" << false;
        QTest::newRow("missing") << "pkg/none"
                                 << "pkg" << false;
        QTest::newRow("empty root") << "pkg/run"
                                    << "" << false;
    }

    void containment()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, under);
        const QString base = QFileInfo(m_tmp.path()).canonicalFilePath();
        // The sibling has to exist: a missing path is never under a root, so without the file that
        // row would pass for the wrong reason.
        makeFile(base + "/pkgx/a", true);
        // An empty root is passed on as it is; joined to base it would name the temporary root,
        // which does contain pkg/run.
        QCOMPARE(isPathUnder(base + "/" + path, root.isEmpty() ? root : base + "/" + root), under);
    }

    void pathForms()
    {
        QCOMPARE(stripLongPathPrefix("\\\\?\\C:\\x"), QStringLiteral("C:\\x"));
        QCOMPARE(stripLongPathPrefix("\\\\?\\unc\\srv\\share"), QStringLiteral("\\\\srv\\share"));
        QCOMPARE(stripLongPathPrefix("/plain"), QStringLiteral("/plain"));
        QCOMPARE(finalPathOf(m_base + "/innerlink"), m_base + "/run");
        // A path that doesn't exist has no final form and gives an empty string.
        QVERIFY(finalPathOf(m_base + "/none").isEmpty());
        QVERIFY(hasExecutableExtension("a.CmD"));
        QVERIFY(!hasExecutableExtension("a.sh"));
    }
};

GLIM_TEST_CLASS(TstCommandResolver)
#include "tst_commandresolver.moc"
