/*
 * Checks the process-wide syntax repository: when it is built, which roots feed it, how long
 * replaced repositories live, and which log lines explain refused or competing definitions. A
 * typical test writes small XML files into roots made by syntaxtest, installs a holder, may change
 * its roots with setRoots, and then calls repository(), which builds on first use. The free
 * functions repository() and setRoots() act on the holder installed last, so a test keeps its
 * holder in a local variable for as long as it needs it. A LogCapture has to exist before the step
 * whose lines it is to count.
 */
#include "syntaxfixture.h"

#include "viewers/text/highlighting/highlightingrepository.h"
#include "syntax/definition.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace glim_text::highlighting;

namespace {

// The number of definitions the library brings along, and the base of every expected total here:
// one added definition gives 359, two give 360. The probe's expected output in
// fallbackWithoutHolder repeats 358 as plain text, so both have to change together when the
// library's set changes.
constexpr int kBuiltinDefinitions = 358;

// Builds the exact log line a build writes, so one comparison covers all four values. summary(1,
// true, 2, 360) gives "1 package root(s), user root injected; 2 custom definition(s) prescanned,
// 360 definition(s) loaded" after the prefix. The wording has to match the logging code letter for
// letter.
QString summary(int packageRoots, bool injected, int custom, int loaded)
{
    return QStringLiteral("[syntax] repository built: %1 package root(s), user root %2; %3 custom definition(s) "
                          "prescanned, %4 definition(s) loaded")
        .arg(packageRoots)
        .arg(injected ? QStringLiteral("injected") : QStringLiteral("skipped"))
        .arg(custom)
        .arg(loaded);
}

} // namespace

// The definitions written here use names starting with "Glim" and extensions of their own, so they
// add to the built-in set instead of replacing part of it. The one deliberate exception is "INI
// Files" in customDefinitions.
class TstSyntaxRepository : public QObject {
    Q_OBJECT
private slots:
    // Uses a plain library repository without a holder. When the count is wrong, this test fails
    // first and shows that the library's set differs, not the code that adds custom roots.
    void builtinDefinitions()
    {
        KSyntaxHighlighting::Repository repo;
        QCOMPARE(int(repo.definitions().size()), kBuiltinDefinitions);
    }

    // Nothing is read until the first use; then one build, reused by every later call.
    void lazyBuild()
    {
        // Starts before the holder is made, so a build during construction would be counted too.
        syntaxtest::LogCapture log;
        auto holder = makeRepositoryHolder(syntaxtest::makeRoot(false));
        // builtRepository() only reports what exists and gives null before the first build; unlike
        // ensureRepository() and repository() it does not start one.
        QVERIFY(!holder->builtRepository());
        QCOMPARE(log.count(QStringLiteral("repository built")), 0);

        // The address is kept because identity is what matters: an equal but newly built
        // repository would fail the comparisons below.
        KSyntaxHighlighting::Repository* first = &repository();
        QCOMPARE(first, holder->builtRepository());
        QCOMPARE(&repository(), first);
        QCOMPARE(holder->ensureRepository(), first);
        // Comparing with a list of one entry checks the text and also that four accesses led to a
        // single build.
        QCOMPARE(log.matching(QStringLiteral("repository built")),
                 QStringList{summary(0, false, 0, kBuiltinDefinitions)});
    }

    // Built-in definitions loaded ahead on another thread serve the next build, on this thread, custom roots
    // included.
    void prebuiltBuiltins()
    {
        // Comes before the capture, so the single "repository built" line expected at the end
        // belongs to the holder's build alone.
        prebuildBuiltinRepository();
        syntaxtest::LogCapture log;
        const QString root = syntaxtest::makeRoot(true);
        // The written file's path comes back; an empty one would mean there is no definition to
        // find, and the later checks would fail for the wrong reason.
        QVERIFY(!syntaxtest::writeDefinition(root, QStringLiteral("mine.xml"), QStringLiteral("Glim Mine"), 1,
                                             QStringLiteral("*.mine"))
                     .isEmpty());
        auto holder = makeRepositoryHolder(root);
        KSyntaxHighlighting::Repository* repo = holder->ensureRepository();
        // A Repository is a QObject and belongs to one thread. Definitions prepared elsewhere must
        // still end up in an object that belongs to the caller.
        QCOMPARE(repo->thread(), QThread::currentThread());
        // 358 built-in definitions plus "Glim Mine" make 359. The two lookups below then show that
        // both kinds are served by the same repository.
        QCOMPARE(repo->definitions().size(), kBuiltinDefinitions + 1);
        QVERIFY(repo->definitionForFileName(QStringLiteral("a.mine")).isValid());
        QVERIFY(repo->definitionForFileName(QStringLiteral("main.cpp")).isValid());
        QCOMPARE(log.count(QStringLiteral("repository built")), 1);
    }

    // The expected line follows from the distinct usable roots. With one package and one user
    // definition it is summary(1, true, 2, 360); when the user root is the package root itself,
    // the folder counts once, as a package root, which leaves 1 custom definition and 359 in
    // total.
    void roots_data()
    {
        QTest::addColumn<int>("packageSetup"); // 0 none, 1 one root with a definition, 2 that root twice + empty
        QTest::addColumn<int>("userSetup");    // 0 no syntax folder, 1 a definition, 2 the package root itself
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing to add") << 0 << 0 << summary(0, false, 0, kBuiltinDefinitions);
        QTest::newRow("user root injected") << 0 << 1 << summary(0, true, 1, kBuiltinDefinitions + 1);
        QTest::newRow("package root and user root") << 1 << 1 << summary(1, true, 2, kBuiltinDefinitions + 2);
        QTest::newRow("duplicate and empty package roots count once")
            << 2 << 0 << summary(1, false, 1, kBuiltinDefinitions + 1);
        QTest::newRow("user root equal to a package root is skipped")
            << 1 << 2 << summary(1, false, 1, kBuiltinDefinitions + 1);
    }
    void roots()
    {
        QFETCH(int, packageSetup);
        QFETCH(int, userSetup);
        // The package file is written in every row, even where no package root is configured. The
        // lookup of "a.glimpkg" then shows that a folder is read only when the configuration names
        // it.
        const QString package = syntaxtest::makeRoot();
        syntaxtest::writeDefinition(package, QStringLiteral("pkg.xml"), QStringLiteral("Glim Package Lang"), 1,
                                    QStringLiteral("*.glimpkg"));
        RepositoryConfig config;
        // The second root is made with makeRoot(false), like the user root without a syntax
        // folder, and the expected count stays at 1: such a root is passed over.
        if (packageSetup == 1)
            config.packageRoots = {package, syntaxtest::makeRoot(false)};
        else if (packageSetup == 2)
            config.packageRoots = {QString(), package, package};
        if (userSetup == 1) {
            config.userRoot = syntaxtest::makeRoot();
            syntaxtest::writeDefinition(config.userRoot, QStringLiteral("user.xml"), QStringLiteral("Glim User Lang"),
                                        1, QStringLiteral("*.glimusr"));
        } else if (userSetup == 2) {
            config.userRoot = package;
        } else {
            config.userRoot = syntaxtest::makeRoot(false);
        }

        // The holder starts with an empty path and gets its real roots before anything asks for a
        // repository, so only the configuration under test is ever built.
        auto holder = makeRepositoryHolder(QString());
        setRoots(config);
        syntaxtest::LogCapture log;
        KSyntaxHighlighting::Repository& repo = repository();
        // value(0) gives an empty string when nothing was logged, so a missing line shows up as a
        // failed comparison and not as an index out of range.
        QTEST(log.matching(QStringLiteral("repository built")).value(0), "expected");
        QCOMPARE(repo.definitionForFileName(QStringLiteral("a.glimpkg")).isValid(), packageSetup != 0);
        QCOMPARE(repo.definitionForFileName(QStringLiteral("a.glimusr")).isValid(), userSetup == 1);
    }

    // Every change of roots retires the repository in force; two retired ones stay alive, older ones go.
    void retiredRepositories()
    {
        // With r0 to r3 for the four builds, the loop ends with r3 in force and r1 and r2 retired;
        // r0 was destroyed when r2 was retired. Code that holds a reference from repository() can
        // thus outlive two changes of roots, but not a third.
        auto holder = makeRepositoryHolder(syntaxtest::makeRoot(false));
        // QPointer turns null when its object is destroyed, which makes the end of a repository
        // visible without touching freed memory.
        QList<QPointer<KSyntaxHighlighting::Repository>> built{&repository()};
        // The same configuration is set again each time, which shows that setRoots retires the
        // repository without asking whether anything changed.
        const RepositoryConfig same = holder->config();
        for (int i = 0; i < 3; ++i) {
            setRoots(same);
            QVERIFY(!holder->builtRepository());
            built.append(&repository());
            // The predecessor is still alive in the retired list, so its address can't have been
            // reused and a different address means a new object.
            QVERIFY(built.last() != built.at(built.size() - 2));
        }
        QVERIFY(built.at(0).isNull());
        QVERIFY(!built.at(1).isNull());
        QVERIFY(!built.at(2).isNull());
        QCOMPARE(holder->builtRepository(), built.at(3).data());
        const std::vector<const KSyntaxHighlighting::Repository*> retired = holder->retiredRepositories();
        QCOMPARE(retired.size(), size_t(2));
        // The retired list runs from the oldest to the newest, and the front is dropped first.
        QCOMPARE(retired.at(0), built.at(1).data());
        QCOMPARE(retired.at(1), built.at(2).data());

        // Retiring twice in a row keeps the retired list as it is.
        holder->retireRepository();
        // The first call moves r3 into the list and pushes r1 out; now nothing is in force, so
        // this second call has nothing to add and must not push r2 out as well.
        holder->retireRepository();
        QCOMPARE(holder->retiredRepositories().size(), size_t(2));
        QVERIFY(built.at(1).isNull());
        QVERIFY(!built.at(3).isNull());

        // The holder owns the retired repositories too: references obtained through it end with
        // it.
        holder.reset();
        QVERIFY(built.at(2).isNull());
        QVERIFY(built.at(3).isNull());
    }

    // New roots take effect at the next use: a definition added by them is found only after setRoots.
    void setRootsTakesEffectLazily()
    {
        const QString root = syntaxtest::makeRoot();
        syntaxtest::writeDefinition(root, QStringLiteral("late.xml"), QStringLiteral("Glim Late Lang"), 1,
                                    QStringLiteral("*.glimlate"));
        auto holder = makeRepositoryHolder(syntaxtest::makeRoot(false));
        // This lookup builds the first repository before the capture starts, so the counts below
        // cover only what setRoots and the next use cause.
        QVERIFY(!repository().definitionForFileName(QStringLiteral("x.glimlate")).isValid());
        syntaxtest::LogCapture log;
        // The new folder goes in as a package root while the user root is carried over, because
        // setRoots replaces the whole configuration.
        setRoots(RepositoryConfig{{root}, holder->config().userRoot});
        QCOMPARE(log.count(QStringLiteral("repository built")), 0);
        QCOMPARE(repository().definitionForFileName(QStringLiteral("x.glimlate")).name(),
                 QStringLiteral("Glim Late Lang"));
        QCOMPARE(log.count(QStringLiteral("repository built")), 1);
    }

    // Installing a second holder is allowed but logged, and the newest one serves. Destruction
    // order matters: only the end of the current holder leaves the program without one.
    void holderTakeOver()
    {
        syntaxtest::LogCapture log;
        auto first = makeRepositoryHolder(syntaxtest::makeRoot(false));
        QCOMPARE(log.count(QStringLiteral("already installed")), 0);
        auto second = makeRepositoryHolder(syntaxtest::makeRoot(false));
        QCOMPARE(log.matching(QStringLiteral("already installed")),
                 QStringList{"[syntax] a repository holder is already installed; the new one takes over"});
        KSyntaxHighlighting::Repository* served = &repository();
        QCOMPARE(served, second->builtRepository());
        // The superseded holder was never asked, so it has built nothing.
        QVERIFY(!first->builtRepository());

        // The superseded holder leaves the current one alone; destroying the current leaves none.
        first.reset();
        // Destroying the older holder must not clear the installed one; otherwise this call would
        // return a different repository.
        QCOMPARE(&repository(), served);
        second.reset();
        QVERIFY(&repository() != served);
        // With both holders gone there is no configuration to change, so the call only logs.
        setRoots(RepositoryConfig{{}, syntaxtest::makeRoot()});
        QCOMPARE(log.matching(QStringLiteral("setRoots ignored")),
                 QStringList{"[syntax] setRoots ignored: no repository holder installed"});
    }

    // Files of the user's and the packages' "syntax" folders: the refused ones, duplicate names and shared
    // extensions are reported, and what the log says wins is what the library keeps.
    void customDefinitions_data()
    {
        // The higher version wins whatever the load order; only a tie such as 1 and 1 is settled
        // by order, where package roots come before the user root.
        QTest::addColumn<int>("packageVersion");
        QTest::addColumn<int>("userVersion");
        QTest::addColumn<bool>("userWins");
        QTest::newRow("equal versions: the package root loads first and wins") << 1 << 1 << false;
        QTest::newRow("a newer user definition wins") << 1 << 2 << true;
        QTest::newRow("an older user definition loses") << 3 << 2 << false;
    }
    void customDefinitions()
    {
        QFETCH(int, packageVersion);
        QFETCH(int, userVersion);
        QFETCH(bool, userWins);
        const QString package = syntaxtest::makeRoot();
        const QString user = syntaxtest::makeRoot();
        const QString pkgShared =
            syntaxtest::writeDefinition(package, QStringLiteral("shared.xml"), QStringLiteral("Glim Shared"),
                                        packageVersion, QStringLiteral("*.glimshared"));
        const QString userShared =
            syntaxtest::writeDefinition(user, QStringLiteral("shared.xml"), QStringLiteral("Glim Shared"), userVersion,
                                        QStringLiteral("*.glimshared"));
        // Version 999 is meant to exceed the built-in definition's own version, so the user's file
        // replaces it.
        const QString iniFile = syntaxtest::writeDefinition(user, QStringLiteral("ini.xml"),
                                                            QStringLiteral("INI Files"), 999, QStringLiteral("*.ini"));
        const QString alpha = syntaxtest::writeDefinition(
            user, QStringLiteral("alpha.xml"), QStringLiteral("Glim Alpha"), 1, QStringLiteral("*.glimx"), 5);
        // The pattern differs from alpha's only in case. Both are reported as 'glimx', so
        // extensions are compared without regard to case.
        const QString beta = syntaxtest::writeDefinition(user, QStringLiteral("beta.xml"), QStringLiteral("Glim Beta"),
                                                         1, QStringLiteral("*.GLIMX"), 5);
        // Gamma has priority 6 and delta 5 on the same extension, so there is a clear winner and
        // nothing to report.
        const QString gamma = syntaxtest::writeDefinition(
            user, QStringLiteral("gamma.xml"), QStringLiteral("Glim Gamma"), 1, QStringLiteral("*.glimy"), 6);
        syntaxtest::writeDefinition(user, QStringLiteral("delta.xml"), QStringLiteral("Glim Delta"), 1,
                                    QStringLiteral("*.glimy"), 5);
        const QString nameless =
            syntaxtest::writeDefinition(user, QStringLiteral("nameless.xml"), QString(), 1, QStringLiteral("*.gnn"));
        // Written as raw bytes because the language element's attributes themselves are under test
        // here: no kateversion, one without a dot, and one above the supported 6.30.
        const QString missing = syntaxtest::writeBytes(user + QStringLiteral("/syntax/kate-missing.xml"),
                                                       syntaxtest::definitionXml("name=\"Glim NoKate\""));
        const QString undotted =
            syntaxtest::writeBytes(user + QStringLiteral("/syntax/kate-undotted.xml"),
                                   syntaxtest::definitionXml("name=\"Glim K7\" kateversion=\"7\""));
        const QString newer =
            syntaxtest::writeBytes(user + QStringLiteral("/syntax/kate-newer.xml"),
                                   syntaxtest::definitionXml("name=\"Glim K631\" kateversion=\"6.31\""));
        const QString wrongRoot = syntaxtest::writeBytes(user + QStringLiteral("/syntax/wrong-root.xml"),
                                                         "<?xml version=\"1.0\"?>\n<syntax name=\"Glim Wrong\"/>");
        // Path and version of the built-in definition are asked from the library, so the expected
        // log line stays right when the library ships a newer one.
        const QString builtinIni =
            KSyntaxHighlighting::Repository().definitionForName(QStringLiteral("INI Files")).filePath();
        QVERIFY(!builtinIni.isEmpty());
        const int builtinIniVersion =
            KSyntaxHighlighting::Repository().definitionForName(QStringLiteral("INI Files")).version();

        auto holder = makeRepositoryHolder(user);
        setRoots(RepositoryConfig{{package}, user});
        syntaxtest::LogCapture log;
        KSyntaxHighlighting::Repository& repo = repository();
        // Taken after repository() has returned, since the lines are written during the build.
        const QStringList syntaxLines = log.matching(QStringLiteral("[syntax]"));

        // QVERIFY2 returns from this lambda only: a missing line marks the test as failed, yet the
        // following expectations still run. The message lists the captured lines, so a changed
        // wording is easy to spot.
        auto expectLine = [&syntaxLines](const QString& line) {
            QVERIFY2(syntaxLines.contains(line),
                     qPrintable(line + QStringLiteral("\n-- in --\n") + syntaxLines.join(QLatin1Char('\n'))));
        };
        // The kateversion rule and the root element, one line per refused file.
        expectLine(QStringLiteral("[syntax] ignoring definition file %1: missing 'kateversion' attribute; the syntax "
                                  "library refuses a definition without one and would never claim its extensions")
                       .arg(missing));
        expectLine(QStringLiteral("[syntax] ignoring definition file %1: invalid 'kateversion' value '7'; the syntax "
                                  "library requires a dotted major.minor value and would never load this definition")
                       .arg(undotted));
        expectLine(QStringLiteral("[syntax] ignoring definition file %1: 'kateversion' 6.31 is newer than the "
                                  "supported 6.30")
                       .arg(newer));
        expectLine(QStringLiteral("[syntax] ignoring definition file %1: root element is '<syntax>', expected "
                                  "'<language>'")
                       .arg(wrongRoot));
        // The refused files really are left out by the library.
        for (const char* name : {"Glim NoKate", "Glim K7", "Glim K631", "Glim Wrong"})
            QVERIFY2(!repo.definitionForName(QString::fromLatin1(name)).isValid(), name);

        // A user definition named like a built-in one with a higher version replaces it.
        expectLine(QStringLiteral("[syntax] syntax definition 'INI Files' declared twice: version 999 (%1) vs version "
                                  "%2 (%3); version 999 (%1) wins")
                       .arg(iniFile)
                       .arg(builtinIniVersion)
                       .arg(builtinIni));
        // The log's claim is checked against the library: the definition served under that name
        // comes from the user's file.
        QCOMPARE(repo.definitionForName(QStringLiteral("INI Files")).filePath(), iniFile);

        // Package root against user root: the log names the winner the library keeps.
        const QString winner = userWins ? userShared : pkgShared;
        // The ending of the log line for the rows the package wins. Versions 1 and 1 name the
        // first loaded file, versions 3 and 2 give "version 3 (package file) wins"; when the user
        // wins it stays empty, because that branch writes its own ending.
        const QString reason = packageVersion == userVersion
                                   ? QStringLiteral("equal versions, the first loaded (%1) wins").arg(pkgShared)
                               : userWins ? QString()
                                          : QStringLiteral("version %1 (%2) wins").arg(packageVersion).arg(pkgShared);
        // The winner is named first. For versions 1 and 2 the line reads "version 2 (user file) vs
        // version 1 (package file); version 2 (user file) wins"; arg() fills both places of %1 and
        // %2.
        if (userWins)
            expectLine(QStringLiteral("[syntax] syntax definition 'Glim Shared' declared twice: version %1 (%2) vs "
                                      "version %3 (%4); version %1 (%2) wins")
                           .arg(userVersion)
                           .arg(userShared)
                           .arg(packageVersion)
                           .arg(pkgShared));
        else
            expectLine(QStringLiteral("[syntax] syntax definition 'Glim Shared' declared twice: version %1 (%2) vs "
                                      "version %3 (%4); %5")
                           .arg(packageVersion)
                           .arg(pkgShared)
                           .arg(userVersion)
                           .arg(userShared, reason));
        QCOMPARE(repo.definitionForName(QStringLiteral("Glim Shared")).filePath(), winner);
        // Two files declaring one name are both accounted for.
        QCOMPARE(log.count(QStringLiteral("contributed no definition: ") + pkgShared), 0);
        // Losing to another file of the same name is already reported as a double declaration, so
        // the loser must not also be listed as contributing nothing.
        QCOMPARE(log.count(QStringLiteral("contributed no definition: ") + userShared), 0);

        // Equal priorities on one extension are reported; a higher priority settles it silently.
        expectLine(QStringLiteral("[syntax] extension 'glimx' is claimed by 'Glim Alpha' (%1) and 'Glim Beta' (%2) "
                                  "with equal priority 5; which definition wins is unspecified")
                       .arg(alpha, beta));
        QCOMPARE(log.count(QStringLiteral("extension 'glimy'")), 0);
        QCOMPARE(repo.definitionForFileName(QStringLiteral("a.glimy")).filePath(), gamma);

        // A file the pre-scan accepts but the library refuses (no name) contributed nothing.
        expectLine(QStringLiteral("[syntax] definition file contributed no definition: %1").arg(nameless));
        // Just the nameless file: those refused by the pre-scan have their own lines and don't
        // appear here again.
        QCOMPARE(log.count(QStringLiteral("contributed no definition")), 1);

        // 7 accepted user files, 1 package file; 5 new names, one built-in replaced.
        QCOMPARE(log.matching(QStringLiteral("repository built")),
                 QStringList{summary(1, true, 8, kBuiltinDefinitions + 5)});
    }

    // Before any holder exists the program still gets the built-in definitions, with one error line.
    void fallbackWithoutHolder()
    {
        // Runs in a process of its own, because the other tests here install holders and use the
        // repository without one, while the probe has to observe the very first use.
        QProcess probe;
        probe.start(glimtest::testsDir() + QStringLiteral("/text_syntaxprobe"), {});
        // A program that can't be started also ends up here, and errorString() tells that apart
        // from running into the two-minute limit.
        QVERIFY2(probe.waitForFinished(120000), qPrintable(probe.errorString()));
        QCOMPARE(probe.exitCode(), 0);
        const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        // The whole line is compared at once: the error comes with the first use and not with the
        // second, and the built-in count is the same 358 as above.
        QCOMPARE(out, QStringLiteral("first-errors=1 second-errors=0 same=1 definitions=358 holder-serves=1 "
                                     "after-holder=fallback later-errors=0"));
        QVERIFY2(err.contains(QRegularExpression(QStringLiteral(
                     "ERROR \\d+ src/viewers/text/highlighting/highlightingrepository .*highlighting::repository\\(\\) "
                     "syntax repository used without a holder; custom definitions are unavailable"))),
                 qPrintable(err));
    }
};

GLIM_TEST_CLASS(TstSyntaxRepository)
#include "tst_syntaxrepository.moc"
