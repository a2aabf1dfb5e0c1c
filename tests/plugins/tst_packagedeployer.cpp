// Preparing package folders for installation on real folders: in place or copied as a journalled candidate, the
// refusals, links and special files, eight taken names, cancelling mid-copy, the modes of the copy; and the scan of
// the install root that lists what lies there.
#include "packagetestkit.h"
#include "support/testsupport.h"

#include "plugins/installedpackages.h"
#include "plugins/pluginpackagedeployer.h"
#include "plugins/unreferencedpackages.h"
#include "viewers/text/highlighting/packagesyntaxfiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using packagetest::makePackage;
using packagetest::writeFile;

// Every test that touches the disk builds its own QTemporaryDir with a settings file beside the
// install root, so journals and folders of one row cannot affect another.
class TestPackageDeployer : public QObject {
    Q_OBJECT
private slots:
    // Each row names a layout that refusals() builds and the exact message prepare must give for
    // it.
    void refusals_data()
    {
        QTest::addColumn<QString>("layout"); // what the row builds, see below
        QTest::addColumn<QString>("error");
        QTest::newRow("manifest in the root") << "root"
                                              << "Package root cannot be the install root itself.";
        QTest::newRow("nested in the root") << "nested"
                                            << "Nested packages inside the install directory cannot be added.";
        QTest::newRow("inside .deleted") << "deleted"
                                         << "Packages in the .deleted directory cannot be added.";
        QTest::newRow("second manifest in capitals")
            << "two"
            << "Multiple plugin manifests detected; this package structure is unsupported.";
        QTest::newRow("reserved name") << "reserved"
                                       << "Plugin name or ID conflicts with a reserved folder name.";
        QTest::newRow("linked source") << "linkedsource"
                                       << "Package source and install root must not contain links or reparse points.";
        QTest::newRow("relative root") << "relative"
                                       << "Install root is unavailable: plugins";
    }
    // Builds one layout, then checks that prepare refuses it before anything is written: no path
    // in the result and no candidate in the journal.
    void refusals()
    {
        QFETCH(QString, layout);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        QString manifest;
        QString installRoot = root;
        if (layout == "root") {
            manifest = makePackage(root, "acme.a");
        } else if (layout == "nested") {
            manifest = makePackage(root + "/a/b", "acme.a");
        } else if (layout == "deleted") {
            manifest = makePackage(root + "/.deleted/x", "acme.a");
        } else if (layout == "two") {
            manifest = makePackage(dir.filePath("src"), "acme.a");
            // The second manifest differs in letter case, lies in a subfolder and holds no usable
            // content. It is found by its name alone.
            QVERIFY(writeFile(dir.filePath("src/docs/PLUGIN.JSON"), "{}"));
        } else if (layout == "reserved") {
            manifest = dir.filePath("src/plugin.json");
            // The folder name is reserved whatever its case, so a package called ".DELETED"
            // clashes with .deleted. The command is written and made executable by hand because
            // this row does not use makePackage.
            QVERIFY(writeFile(manifest, packagetest::manifest("acme.a", ".DELETED")));
            QVERIFY(writeFile(dir.filePath("src/bin/tool"), "x"));
            QVERIFY(QFile::setPermissions(dir.filePath("src/bin/tool"), QFile::ReadOwner | QFile::ExeOwner));
        } else if (layout == "linkedsource") {
            makePackage(dir.filePath("real"), "acme.a");
            QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
            // The manifest file itself is real; only a folder on the way to it is a link, and that
            // is enough for a refusal.
            manifest = dir.filePath("link/plugin.json");
        } else if (layout == "relative") {
            manifest = makePackage(dir.filePath("src"), "acme.a");
            installRoot = "plugins";
        }
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        PluginPackageDeployer deployer(&store);
        glim_plugin::PreparedPackage result;
        QString message;
        QVERIFY(!deployer.prepare(manifest, installRoot, {}, &result, &message));
        QCOMPARE(message, error);
        QVERIFY(result.packagePath.directory.isEmpty());
        QVERIFY(store.readCandidates().isEmpty()); // nothing journalled
        // The same call without a result object gives its own message for every layout, so this
        // check comes before any look at the package.
        QVERIFY(!deployer.prepare(manifest, installRoot, {}, nullptr, &message));
        QCOMPARE(message, QString("A result object is required."));
    }

    // Walks one store through three calls: a package already in the root, one copied in from
    // outside, and then the copy itself. The result object is reused, so each call must set its
    // fields anew.
    void inPlaceAndCopied()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        PluginPackageDeployer deployer(&store);
        glim_plugin::PreparedPackage result;
        QString error;

        const QString inPlace = makePackage(root + "/here", "acme.here");
        QVERIFY2(deployer.prepare(inPlace, root, {}, &result, &error), qPrintable(error));
        // A package directly below the root is used where it lies. Nothing was created for it, so
        // the caller does not own the folder and there is nothing to journal or roll back.
        QVERIFY(!result.ownsDirectory);
        // Compared in canonical form, because the path of a temporary folder may itself run
        // through links.
        QCOMPARE(result.packagePath.directory, QFileInfo(root + "/here").canonicalFilePath());
        QVERIFY(store.readCandidates().isEmpty());

        const QString source = makePackage(dir.filePath("src"), "acme.copy");
        // Gives the source file every permission bit Qt knows: one hex digit each for owner, user,
        // group and others. The copy must not inherit any of this.
        QVERIFY(QFile::setPermissions(dir.filePath("src/data/deep/file.txt"), QFileDevice::Permissions(0x7777)));
        QVERIFY2(deployer.prepare(source, root, {}, &result, &error), qPrintable(error));
        QVERIFY(result.ownsDirectory);
        const QString copy = result.packagePath.directory;
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(root).canonicalFilePath());
        // The name is built from the manifest's name and version, followed by a unique part, so
        // copying the same package twice does not collide.
        QVERIFY(QFileInfo(copy).fileName().startsWith("Demo-1.0-"));
        QCOMPARE(result.reference.id, QString("acme.copy"));
        QCOMPARE(result.reference.packageRoot, copy);
        QCOMPARE(result.reference.manifestRelativePath, QString("plugin.json"));
        QCOMPARE(QFile(copy + "/data/deep/file.txt").size(), 4);
        // Content only: owner-only modes whatever the source had; the manifest's command becomes executable.
        QCOMPARE(packagetest::permissionBits(copy + "/data/deep/file.txt"), 0600);
        // Only the command named by the manifest gets the execute bit; the manifest and data files
        // stay at 0600. Folders have 0700 because a folder cannot be entered without that bit.
        QCOMPARE(packagetest::permissionBits(copy + "/plugin.json"), 0600);
        QCOMPARE(packagetest::permissionBits(copy + "/bin/tool"), 0700);
        QCOMPARE(packagetest::permissionBits(copy + "/data/deep"), 0700);
        const QList<PackageCandidate> candidates = store.readCandidates();
        QCOMPARE(candidates.size(), 1);
        // The candidate stays in the journal after a successful copy. It is marked Complete rather
        // than removed, and its path is the one handed to the caller.
        QCOMPARE(candidates.first().stage, CandidateStage::Complete);
        QCOMPARE(candidates.first().path, result.packagePath);

        // The copy, now directly in the root, prepares in place.
        QVERIFY2(deployer.prepare(copy + "/plugin.json", root, {}, &result, &error), qPrintable(error));
        // Ownership goes back to false although the previous call had set it to true on this very
        // object.
        QVERIFY(!result.ownsDirectory);
    }

    // A link or a FIFO anywhere in the package: refused unread, the partial copy left to the cleaner as a
    // cancelled candidate with its pending deletion.
    void linksAndSpecialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("link to a file") << "link"
                                        << "Package contains a link or reparse point: %1";
        QTest::newRow("fifo") << "fifo"
                              << "Unsupported package entry: %1";
    }
    // Places one odd entry deep in an otherwise good package, so the copy is already under way
    // when it is met.
    void linksAndSpecialFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        const QString manifest = makePackage(dir.filePath("src"), "acme.a");
        const QString odd = dir.filePath("src/data/deep/zz");
        // The link's target does not exist, so a check that follows links would see nothing there.
        // The FIFO has no writer, and opening one for reading would normally block, so the kind of
        // entry has to be known before it is opened.
        if (kind == "link")
            QVERIFY(QFile::link(dir.filePath("outside"), odd));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        PluginPackageDeployer deployer(&store);
        glim_plugin::PreparedPackage result;
        QString message;
        QVERIFY(!deployer.prepare(manifest, root, {}, &result, &message));
        // The message names the entry in the source, which is the one the user can do something
        // about, not a path in the copy.
        QCOMPARE(message, error.arg(odd));
        const QList<PackageCandidate> candidates = store.readCandidates();
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates.first().stage, CandidateStage::CancelledPendingCleanup);
        const QList<PendingDeletion> deletions = store.readPendingDeletions();
        QCOMPARE(deletions.size(), 1);
        // The shared task id ties the candidate to its deletion, and both name the same folder.
        // Through this pair the cleaner can finish the partial copy later.
        QCOMPARE(deletions.first().taskId, candidates.first().cleanupTaskId);
        QCOMPARE(deletions.first().original, candidates.first().path);
    }

    // The two rows sit on either side of the limit: with seven names taken the eighth attempt
    // succeeds, with eight taken there is no ninth attempt.
    void eightTakenNames_data()
    {
        QTest::addColumn<int>("taken");
        QTest::addColumn<bool>("ok");
        QTest::newRow("seven taken") << 7 << true;
        QTest::newRow("eight taken") << 8 << false;
    }
    void eightTakenNames()
    {
        QFETCH(int, taken);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QList<QUuid> ids;
        // Nine ids, one more than may be tried. The last one is free in both rows, so a deployer
        // that went on to a ninth attempt would succeed and fail the second row.
        for (int i = 0; i < 9; ++i)
            ids << QUuid::createUuid();
        // Occupies the first names by creating folders in the deployer's own naming form: name,
        // version and UUID joined by hyphens.
        for (int i = 0; i < taken; ++i)
            QVERIFY(QDir().mkpath(root + "/Demo-1.0-" + ids.at(i).toString(QUuid::WithoutBraces)));
        int next = 0;
        const QString manifest = makePackage(dir.filePath("src"), "acme.a");
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        PluginPackageDeployer deployer(&store);
        // Replaces the random source with the prepared list, so the order in which names are tried
        // is known.
        deployer.setUuidSource([&] { return ids.at(next++); });
        glim_plugin::PreparedPackage result;
        QString message;
        QCOMPARE(deployer.prepare(manifest, root, {}, &result, &message), ok);
        // With seven taken, ids 0 to 6 clash and the folder must carry id 7, the first free one:
        // no id may be skipped or used twice.
        if (ok)
            QCOMPARE(QFileInfo(result.packagePath.directory).fileName(),
                     "Demo-1.0-" + ids.at(taken).toString(QUuid::WithoutBraces));
        else
            QCOMPARE(message, QString("Unable to allocate a unique package destination."));
    }

    // Cancelled at each poll in turn: never a partly written file in the copy, always a cancelled candidate.
    void cancelDuringCopy()
    {
        QTemporaryDir dir;
        const QString manifest = makePackage(dir.filePath("src"), "acme.a");
        // Three mebibytes and five bytes: large enough to be copied in several blocks, and of a
        // length that does not end on an even block.
        QVERIFY(writeFile(dir.filePath("src/big.bin"), QByteArray(3 * 1024 * 1024 + 5, 'x')));
        int midCopy = 0;
        // Every value in this range has to fall after the candidate is journalled and before
        // prepare is done, since each pass expects exactly one cancelled candidate. Adding or
        // removing a poll in the deployer can move either end. Each pass has its own root and
        // settings file.
        for (int poll = 2; poll <= 14; ++poll) {
            const QString root = dir.filePath(QStringLiteral("plugins%1").arg(poll));
            QVERIFY(QDir().mkpath(root));
            QSettings settings(dir.filePath(QStringLiteral("main%1.ini").arg(poll)), QSettings::IniFormat);
            PluginPackageStore store(&settings);
            PluginPackageDeployer deployer(&store);
            int count = 0;
            glim_plugin::PreparedPackage result;
            QString message;
            // The function says true at one poll only and false again afterwards. The deployer
            // must therefore act on that single answer and not ask again to confirm it.
            QVERIFY(!deployer.prepare(
                manifest, root, [&] { return ++count == poll; }, &result, &message));
            QCOMPARE(message, QString("Package preparation was cancelled."));
            const QList<PackageCandidate> candidates = store.readCandidates();
            QCOMPARE(candidates.size(), 1);
            QCOMPARE(candidates.first().stage, CandidateStage::CancelledPendingCleanup);
            QCOMPARE(store.readPendingDeletions().size(), 1);
            const QString copy = candidates.first().path.directory;
            // A file may be missing from the copy, but one that is there must have its full size.
            // A large file caught halfway must not remain under its final name.
            for (const char* rel : {"plugin.json", "bin/tool", "data/deep/file.txt", "big.bin"}) {
                const QFileInfo copied(copy + "/" + QLatin1String(rel));
                if (copied.exists())
                    QCOMPARE(copied.size(), QFileInfo(dir.filePath("src/") + QLatin1String(rel)).size());
            }
            // Counts the passes that ended with data copied and big.bin still missing. Without at
            // least one of them the loop would have proved nothing about stopping in the middle.
            midCopy += QFileInfo::exists(copy + "/data") && !QFileInfo::exists(copy + "/big.bin") ? 1 : 0;
        }
        QVERIFY(midCopy > 0);
    }

    // The journal refuses the rollback's cancellation: the first failure's message stays; the partial copy is
    // removed, unless a journal transaction is pending (then start-up recovery and the cleaner take it).
    void journalRefusesRollback_data()
    {
        QTest::addColumn<QString>("journal"); // "hooks" or "store"
        QTest::newRow("hooks") << "hooks";
        QTest::newRow("store with a pending transaction") << "store";
    }
    // Sets up a failure after the candidate is journalled, then makes the journal refuse the
    // rollback too. What happens to the copy depends on whether a pending transaction will bring
    // recovery later.
    void journalRefusesRollback()
    {
        QFETCH(QString, journal);
        QTemporaryDir dir;
        const QString manifest = makePackage(dir.filePath("src"), "acme.a");
        const QString root = dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        QString destination;
        int cancelCalls = 0;
        // The two rows use different constructors, so the deployer is created once the row is
        // known.
        std::unique_ptr<PluginPackageDeployer> deployer;
        std::function<bool()> isCancelled = [] { return false; };
        if (journal == "hooks") {
            // The three hooks stand in for the journal: adding a candidate, updating it and
            // cancelling it. Adding succeeds and notes the destination, the update fails and so
            // starts the rollback, and the cancellation fails as well.
            deployer = std::make_unique<PluginPackageDeployer>(
                [&](const PackageCandidate& c, QString*) {
                    destination = c.path.directory;
                    return true;
                },
                [](const PackageCandidate&, QString* error) {
                    *error = "update refused";
                    return false;
                },
                [&](const PackageCandidate&, QString* error) {
                    ++cancelCalls;
                    *error = "cancel refused";
                    return false;
                });
        } else {
            deployer = std::make_unique<PluginPackageDeployer>(&store);
            // Once the candidate is journalled, another transaction is left pending.
            isCancelled = [&] {
                const QList<PackageCandidate> c = store.readCandidates();
                if (c.isEmpty())
                    return false;
                destination = c.first().path.directory;
                settings.setValue(PluginPackageStore::kTransactionKey, QVariantMap{{"version", 1}});
                return true;
            };
        }
        glim_plugin::PreparedPackage result;
        QString message;
        QVERIFY(!deployer->prepare(manifest, root, isCancelled, &result, &message));
        QVERIFY(!destination.isEmpty());
        if (journal == "hooks") {
            // The update's message must win: the later "cancel refused" would hide why the
            // preparation failed.
            QCOMPARE(message, QString("update refused"));
            QCOMPARE(cancelCalls, 1);
            // With no record left that would lead the cleaner to the copy, the deployer has to
            // remove it on the spot.
            QVERIFY(!QFileInfo::exists(destination));
        } else {
            QCOMPARE(message, QString("Package preparation was cancelled."));
            QVERIFY(QFileInfo::exists(destination));
            QCOMPARE(store.readCandidates().size(), 1);
            // The cancellation could not be written, so the candidate keeps the stage it had
            // during the copy and its folder stays with it for recovery.
            QCOMPARE(store.readCandidates().first().stage, CandidateStage::Preparing);
        }
    }

    // The syntax definitions a package carries: each bad file named on its own line, the package refused whole.
    void syntaxFiles_data()
    {
        QTest::addColumn<QStringList>("files"); // root element attributes, one file each (a.xml, b.xml, ...)
        QTest::addColumn<QStringList>("errors");
        const QString ok = R"(name="X" extensions="*.x;*.y" priority="10" kateversion="5.0")";
        // The empty part between two semicolons is skipped, unlike a padded wildcard, which is an
        // error.
        QTest::newRow("good, two semicolons")
            << QStringList{R"(name="X" extensions="*.x;;*.y" priority="10" kateversion="5.0")"} << QStringList();
        QTest::newRow("padded wildcard")
            << QStringList{R"(name="X" extensions="*.x; *.y" priority="10" kateversion="5.0")"}
            << QStringList{"a.xml: 'extensions' must not pad wildcards with whitespace; the "
                           "syntax library matches the tokens verbatim, so a padded token "
                           "never claims a file"};
        // Three files, of which the last is good: both bad ones are reported in a single pass, and
        // the good one does not save the package.
        QTest::newRow("lone asterisk and zero priority")
            << QStringList{R"(name="X" extensions="*" priority="10" kateversion="5.0")",
                           R"(name="X" extensions="*.x" priority="0" kateversion="5.0")", ok}
            << QStringList{"a.xml: invalid extension wildcard '*' in 'extensions'",
                           "b.xml: 'priority' must be a positive integer, got 0"};
        // "size=N": a good definition padded to N bytes.
        QTest::newRow("524288 bytes") << QStringList{"size=524288"} << QStringList();
        QTest::newRow("524289 bytes") << QStringList{"size=524289", "size=524288"}
                                      << QStringList{"a.xml: file is 524289 bytes, the limit is 524288"};
        // The value " ; " holds nothing but blanks around a semicolon, so it counts as empty
        // instead of as padded wildcards.
        QTest::newRow("blank extensions, no priority")
            << QStringList{R"(name="X" extensions=" ; " priority="1" kateversion="5.0")",
                           R"(name="X" extensions="*.x" kateversion="5.0")"}
            << QStringList{"a.xml: missing or empty 'extensions' attribute",
                           "b.xml: missing 'priority' attribute; package definitions must declare a positive integer "
                           "priority"};
    }
    void syntaxFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, errors);
        const QString ok = R"(name="X" extensions="*.x;*.y" priority="10" kateversion="5.0")";
        // The check is installed on the class, not on one deployer, so it applies to every prepare
        // call in the process until it is cleared.
        PluginPackageDeployer::setSyntaxCheck(&glim_text::highlighting::validatePackageSyntaxFiles);
        QTemporaryDir dir;
        const QString manifest = makePackage(dir.filePath("src"), "acme.a");
        // The errors carry canonical paths, so the expected texts have to be built from the
        // canonical source folder.
        const QString source = QFileInfo(dir.filePath("src")).canonicalFilePath();
        QStringList expected;
        for (int i = 0; i < files.size(); ++i) {
            const QString name = QString(QChar('a' + i)) + ".xml";
            const bool padded = files.at(i).startsWith("size=");
            // For a "size=N" entry the good definition is written first and then filled up with
            // spaces after its root element, which XML permits. From "size=524288", mid(5) yields
            // 524288, and the spaces make up the difference to the length so far.
            QByteArray xml = "<language " + (padded ? ok.toUtf8() : files.at(i).toUtf8()) + "/>";
            if (padded)
                xml.append(QByteArray(files.at(i).mid(5).toInt() - xml.size(), ' '));
            QVERIFY(writeFile(source + "/syntax/" + name, xml));
        }
        for (const QString& e : errors)
            expected << source + "/syntax/" + e;
        // Not XML at all, yet no row expects an error for it: only the .xml files are looked at.
        QVERIFY(writeFile(source + "/syntax/notes.txt", "not a definition"));
        QVERIFY(QDir().mkpath(dir.filePath("plugins")));
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore store(&settings);
        PluginPackageDeployer deployer(&store);
        glim_plugin::PreparedPackage result;
        QString message;
        const bool prepared = deployer.prepare(manifest, dir.filePath("plugins"), {}, &result, &message);
        // Cleared before the first comparison of the outcome, because a failing QCOMPARE returns
        // from the slot and would leave the check in place for later tests.
        PluginPackageDeployer::setSyntaxCheck({});
        QCOMPARE(prepared, errors.isEmpty());
        QCOMPARE(message, expected.join('\n'));
        QCOMPARE(store.readCandidates().isEmpty(), !prepared); // refused before anything is journalled
    }

    // Each row gives the part of the folder name before the UUID. The rows cover the replacement
    // of unsafe characters, the fallback for empty parts, the length limits and the removal of
    // leading dots.
    void destinationNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("prefix");
        // The outer blanks are trimmed, the inner blank and the "!" each become an underscore, and
        // the version loses its trailing dot.
        QTest::newRow("punctuation and trailing dot") << " My Viewer! "
                                                      << "1.2."
                                                      << "My_Viewer_-1.2-";
        QTest::newRow("empty version") << "A"
                                       << ""
                                       << "A-plugin-";
        // Dots at the edges are dropped, which leaves nothing of this name, so "plugin" takes its
        // place just as it does for an empty version.
        QTest::newRow("only dots") << "..."
                                   << "1"
                                   << "plugin-1-";
        // A run of unsafe characters gives one underscore, not one for each. Since that is not
        // empty, the fallback is not used.
        QTest::newRow("only punctuation") << "!?"
                                          << "1"
                                          << "_-1-";
        // A name already of the safe form is kept; any other is bounded and never hidden.
        QTest::newRow("kept") << "acme.viewer_x-y"
                              << "2.0.1"
                              << "acme.viewer_x-y-2.0.1-";
        // The name is cut to 64 characters and, in the next row, the version to 32.
        QTest::newRow("long name") << QString(4000000, 'N') << "1.0" << QString(64, 'N') + "-1.0-";
        QTest::newRow("long version") << "Demo" << QString(100, '9') << "Demo-" + QString(32, '9') + "-";
        QTest::newRow("never hidden") << ".hidden"
                                      << "..1"
                                      << "hidden-1-";
        // The slash turns into an underscore and the leading dots go, so "../x" ends as "_x" and
        // cannot climb out of the root. The version "." is left empty and becomes "plugin".
        QTest::newRow("slashes") << "../x"
                                 << "."
                                 << "_x-plugin-";
        QTest::newRow("other scripts") << QString::fromUtf8("日本語") << ""
                                       << "_-plugin-";
    }
    void destinationNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, prefix);
        ExtensionRecord record;
        record.name = name;
        record.version = version;
        const QString got = PluginPackageDeployer::destinationName(record);
        QVERIFY2(got.startsWith(prefix), qPrintable(got.left(200)));
        // The rest after the prefix must parse as a UUID, which also proves that nothing else
        // stands between the two.
        QVERIFY(!QUuid::fromString(got.mid(prefix.size())).isNull());
        // The longest case is 64 + 1 + 32 + 1 + 36 = 134 bytes. Counting in UTF-8 matters, because
        // a character outside ASCII would take more than one byte.
        QVERIFY(got.toUtf8().size() <= 140); // a file name has 255 bytes
    }

    // Fills a root with folders that must be listed and folders that must not, then scans it with
    // different references and candidates.
    void scan()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        makePackage(root + "/a", "acme.one");
        makePackage(root + "/B", "acme.one");
        makePackage(root + "/c", "acme.three");
        // From here on nothing may be listed at first: a folder still being prepared, two whose
        // names begin with a dot, a package one level too deep, a link to a package and a folder
        // without a manifest.
        makePackage(root + "/held", "acme.held");
        makePackage(root + "/.hidden", "acme.hidden");
        makePackage(root + "/.Deleted", "acme.deleted");
        makePackage(root + "/deep/inner", "acme.deep");
        makePackage(dir.filePath("elsewhere"), "acme.link");
        QVERIFY(QFile::link(dir.filePath("elsewhere"), root + "/link"));
        QVERIFY(QDir().mkpath(root + "/empty"));
        // Two references point at folder c. One has a foreign ID; the other matches the manifest
        // except for letter case and has to be the one attached.
        ExtensionRegistryReference wrong;
        wrong.id = "acme.wrong";
        wrong.packageRoot = root + "/c";
        ExtensionRegistryReference right = wrong;
        right.id = "ACME.three";
        // Selects B among the two packages with the ID acme.one, which decides which of the
        // duplicates stays enabled.
        ExtensionRegistryReference selected;
        selected.id = "acme.one";
        selected.packageRoot = root + "/B";
        PackageCandidate preparing;
        preparing.sessionId = QUuid::createUuid();
        preparing.path = glim_plugin::PackagePath::withFields(root, root + "/held");
        const InstallRootInventory inv = scanInstalledPackages(root, {wrong, right, selected}, {}, {preparing});
        QVERIFY(inv.available);
        QStringList names;
        for (const InventoryPackage& p : inv.packages)
            names << QFileInfo(p.directory).fileName();
        // The order ignores letter case; by character code "B" would come before "a".
        QCOMPARE(names, (QStringList{"a", "B", "c"}));
        // Only the package that was not selected gets the diagnostic and is disabled. B keeps its
        // place without being marked.
        QCOMPARE(inv.packages.at(0).diagnostics,
                 QStringList{"Duplicate package ID 'acme.one' conflicts with a selected package."});
        QVERIFY(!inv.packages.at(0).enabled);
        QVERIFY(inv.packages.at(1).enabled);
        // The attached reference keeps its own spelling of the ID, and the mismatch is still
        // reported on the package.
        QCOMPARE(inv.packages.at(2).reference->id, QString("ACME.three"));
        QCOMPARE(inv.packages.at(2).diagnostics,
                 QStringList{"Committed reference ID does not match package manifest."});
        // A complete candidate is scanned like an installed package.
        preparing.stage = CandidateStage::Complete;
        // The fourth package is "held": the candidate's stage alone kept it out of the first scan.
        QCOMPARE(scanInstalledPackages(root, {}, {}, {preparing}).packages.size(), 4);
        // Neither duplicate selected: both disabled.
        const InstallRootInventory none = scanInstalledPackages(root, {}, {}, {preparing});
        QCOMPARE(none.packages.at(0).diagnostics, QStringList{"Duplicate package ID 'acme.one' detected."});
        QCOMPARE(none.packages.at(1).diagnostics, QStringList{"Duplicate package ID 'acme.one' detected."});
        // A missing root is reported through the flag, so a caller can tell it from a root that is
        // there and empty.
        QVERIFY(!scanInstalledPackages(dir.filePath("none"), {}, {}, {}).available);
    }

    // A folder holding an older manifest is loaded as such and claimed by an older local reference through the file
    // it runs; the claimed id then takes part in the duplicate check.
    // The install root's packages that no reference claims: loadable ones become disabled records; one the scan
    // flagged, one that does not load and one that needs a newer Glim become disabled retained references.
    void unreferencedPackages()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        auto folder = [&](const QString& name) { return root + "/" + name; };
        makePackage(folder("good"), "acme.good");
        makePackage(folder("claimed"), "acme.claimed");
        makePackage(folder("dup"), "acme.dup");
        QVERIFY(writeFile(folder("broken/plugin.json"), "{"));
        makePackage(folder("newer"), "acme.newer");
        // Takes the kit's valid manifest and adds a minimum version far above the 1.0.0 set in the
        // context below, so that the version is its only obstacle.
        QJsonObject newer = QJsonDocument::fromJson(packagetest::manifest("acme.newer")).object();
        newer.insert("appMinVersion", "99.0.0");
        QVERIFY(writeFile(folder("newer/plugin.json"), QJsonDocument(newer).toJson()));
        QVERIFY(writeFile(folder("old/bin/conv"), "#!/bin/sh\n"));
        QVERIFY(writeFile(folder("old/plugin.json"), R"({"name":"Old","version":"1.0","type":"convert",
                                                        "entry":"bin/conv","formats":["abc"],"args":["%i"]})"));
        ExtensionServiceContext context;
        context.programVersion = "1.0.0";
        QList<ExtensionRecord> records;
        QList<ExtensionRegistryReference> retained;
        QStringList warnings;
        // The context has no package selection yet, and all three outputs must stay empty.
        addUnreferencedPackages(context, records, retained, warnings); // no inventory: nothing
        QVERIFY(records.isEmpty() && retained.isEmpty() && warnings.isEmpty());

        InstallRootInventory inventory;
        inventory.available = true;
        // The results come in the order of this list: good and old become records; dup, broken and
        // newer become retained references; claimed appears in neither because it has a reference.
        for (const char* name : {"good", "claimed", "dup", "broken", "newer", "old"}) {
            InventoryPackage package;
            package.directory = folder(name);
            package.path = glim_plugin::PackagePath(package.directory, root);
            if (QLatin1String(name) == "claimed") {
                package.reference = ExtensionRegistryReference();
                package.reference->id = "acme.claimed";
            }
            // This package would load without trouble. The diagnostic from the scan is what keeps
            // it from becoming a record.
            if (QLatin1String(name) == "dup")
                package.diagnostics = QStringList{"Duplicate package ID 'acme.dup' detected."};
            inventory.packages << package;
        }
        context.packageSelection = inventory;
        addUnreferencedPackages(context, records, retained, warnings);

        QCOMPARE(records.size(), 2);
        // A package that nobody has chosen must not start to run just because it lies in the root.
        for (const ExtensionRecord& r : records)
            QVERIFY(!r.state.enabled);
        QCOMPARE(records.at(0).id, QString("acme.good"));
        QCOMPARE(records.at(0).state.packageRoot, folder("good"));
        // The older manifest has no "id" field, and the package is told apart by this contract.
        QCOMPARE(records.at(1).executionContract, ExecutionContract::Legacy);
        QCOMPARE(records.at(1).state.packageRoot, folder("old"));

        QCOMPARE(retained.size(), 3);
        const ExtensionRegistryReference& dup = retained.at(0);
        QCOMPARE(dup.id, QString("acme.dup"));
        // The name comes from the manifest, so a flagged package is still read far enough to be
        // shown by name.
        QCOMPARE(dup.displayName, QString("Demo"));
        QCOMPARE(dup.diagnostics, QStringList{"Duplicate package ID 'acme.dup' detected."});
        const ExtensionRegistryReference& broken = retained.at(1);
        // No ID can be read from broken JSON, so the folder name takes its place and the reference
        // can still be identified.
        QCOMPARE(broken.id, QString("broken"));
        QCOMPARE(broken.packageRoot, folder("broken"));
        QCOMPARE(broken.manifestRelativePath, QString("plugin.json"));
        QCOMPARE(broken.executionContract, ExecutionContract::CanonicalV1);
        QCOMPARE(broken.diagnostics.size(), 1);
        // Only the beginning is compared, as the JSON parser's own wording follows. The file's
        // path must be part of the message.
        QVERIFY2(broken.diagnostics.first().startsWith("JSON parse error in " + folder("broken/plugin.json")),
                 qPrintable(broken.diagnostics.first()));
        const ExtensionRegistryReference& tooNew = retained.at(2);
        QCOMPARE(tooNew.id, QString("acme.newer"));
        QCOMPARE(tooNew.diagnostics, QStringList{"Requires Glim 99.0.0 or later (current: 1.0.0)"});
        // The reason is given twice: on the reference, where it stays with the package, and among
        // the warnings, where the text also names the extension.
        QVERIFY(warnings.contains(
            "Extension 'acme.newer' requires Glim 99.0.0 or later (current: 1.0.0); retaining reference only."));
        for (const ExtensionRegistryReference& r : retained)
            QVERIFY(!r.enabled);
    }

    // Two folders carry the same older manifest and a third a current one. The references show
    // which folder an older reference claims and how that claim counts against a current package.
    void scanLegacy()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        const QByteArray legacy = R"({"name":"Old","version":"1.0","type":"convert","entry":"bin/conv",
                                      "formats":["abc"],"args":["%i"]})";
        for (const QString& folder : {QString("old"), QString("other")}) {
            QVERIFY(writeFile(root + "/" + folder + "/bin/conv", "#!/bin/sh\n"));
            QVERIFY(writeFile(root + "/" + folder + "/plugin.json", legacy));
        }
        makePackage(root + "/p", "acme.claimed");
        // An older reference has no package root. It holds the folder of the executable and the
        // file name, here <root>/old/bin and conv, and the scan has to find the package around
        // that file.
        auto legacyRef = [&](const QString& id, const QString& folder, const QString& entry) {
            ExtensionRegistryReference ref;
            ref.id = id;
            ref.executionContract = ExecutionContract::Legacy;
            ref.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, -1,
                                              QVariantMap{{"path", root + "/" + folder + "/bin"}, {"entry", entry}}};
            return ref;
        };
        ExtensionRegistryReference canonical;
        canonical.id = "acme.claimed";
        canonical.packageRoot = root + "/p";
        // The first reference points into the right folder but at a file that does not exist, so
        // it must not claim the package. The second names the file that the manifest runs.
        const QList<ExtensionRegistryReference> refs{legacyRef("acme.missing", "old", "gone"),
                                                     legacyRef("acme.claimed", "old", "conv"), canonical};
        const InstallRootInventory inv = scanInstalledPackages(root, refs, {}, {});
        QCOMPARE(inv.packages.size(), 3);
        const InventoryPackage& old = inv.packages.at(0);
        QVERIFY2(old.reference.has_value(), qPrintable(old.diagnostics.join('|')));
        QCOMPARE(old.reference->id, QString("acme.claimed"));
        // Claimed under the reference's id, beside the canonical package of that id, both enabled: a duplicate.
        QCOMPARE(old.diagnostics, QStringList{"Duplicate package ID 'acme.claimed' detected."});
        // Holds an identical manifest, but no reference runs its file: it is listed as disabled
        // and without a diagnostic, since the shared name alone makes no duplicate.
        const InventoryPackage& other = inv.packages.at(1);
        QVERIFY(!other.reference);
        QVERIFY2(other.diagnostics.isEmpty(), qPrintable(other.diagnostics.join('|')));
        QVERIFY(!other.enabled);
        // Without the canonical reference the older one is the package's only claim.
        const InstallRootInventory alone = scanInstalledPackages(root, refs.mid(0, 2), {}, {});
        QVERIFY(alone.packages.at(0).enabled);
        QVERIFY(alone.packages.at(0).diagnostics.isEmpty());
    }
};

GLIM_TEST_CLASS(TestPackageDeployer)
#include "tst_packagedeployer.moc"
