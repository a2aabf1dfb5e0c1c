// Package path rules over real folders the test builds, links leading out of an install root included.
#include "support/testsupport.h"

#include "platform/core/locations.h"
#include "plugins/packagepaths.h"
#include "plugins/pluginpackagestore.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace glim_plugin;

namespace {

// A fresh folder layout on disk for each test or data row, removed again with its QTemporaryDir.
// The member order matters: root and elsewhere are built from dir, so dir must be declared before
// them.
struct Tree {
    QTemporaryDir dir;
    QString root = dir.filePath("plugins");
    QString elsewhere = dir.filePath("elsewhere");
    Tree()
    {
        QDir().mkpath(root + "/pkg/sub");
        QDir().mkpath(root + "/.deleted/task/pkg");
        QDir().mkpath(elsewhere + "/inner");
        // Both links point to elsewhere, a sibling of root. A path through them is spelled below
        // the install root but really ends outside it.
        QFile::link(elsewhere, root + "/linked");
        QFile::link(elsewhere, root + "/pkg/out");
    }
};

} // namespace

class TestPackagePaths : public QObject {
    Q_OBJECT
private slots:
    void sameness()
    {
        // True where the platform ignores case in paths; the two case-dependent expectations below
        // turn with it.
        const bool folds = !glim::platform::pathsCaseSensitive();
        QVERIFY(samePackagePath("/a/b/../b/", "/a/b"));
        QVERIFY(samePackagePath("/a//b/./c", "/a/b/c"));
        QCOMPARE(samePackagePath("/A/B", "/a/b"), folds);
        // A blank path equals nothing, not even itself, so two records without a path never count
        // as the same package.
        QVERIFY(!samePackagePath("  ", "  "));
        QVERIFY(!samePackagePath("", ""));
        QCOMPARE(normalizePackagePath("/X/y/"), folds ? QString("/x/y") : QString("/X/y"));
    }

    void managedDirectories_data()
    {
        QTest::addColumn<QString>("directory"); // below the install root
        QTest::addColumn<QString>("error");
        QTest::newRow("package") << "pkg" << QString();
        QTest::newRow("not yet created") << "new" << QString();
        QTest::newRow("reserved") << ".deleted"
                                  << "The directory name '.deleted' is reserved.";
        QTest::newRow("two levels") << "pkg/sub"
                                    << "A managed plugin must be a direct child of its install root.";
        // The joined path ends in "/.", which is the root itself. It gets another message than a
        // directory that is too deep.
        QTest::newRow("the root itself") << "."
                                         << "Invalid package directory or root.";
        // By its name this is a direct child of the root, so only the link check can refuse it.
        QTest::newRow("link to elsewhere") << "linked"
                                           << "Reparse points are not allowed in a managed plugin path.";
    }
    void managedDirectories()
    {
        QFETCH(QString, directory);
        QFETCH(QString, error);
        Tree t;
        // Starting from "stale" proves that an accepted path also clears the error text, rather
        // than leaving an earlier message in place.
        QString got = "stale";
        QCOMPARE(validateManagedPluginDirectory(t.root + "/" + directory, t.root, &got), error.isEmpty());
        QCOMPARE(got, error);
    }

    void containment_data()
    {
        QTest::addColumn<QString>("path"); // below the package
        QTest::addColumn<QString>("error");
        QTest::newRow("existing") << "sub" << QString();
        QTest::newRow("not yet created") << "sub/new/file.txt" << QString();
        QTest::newRow("through a link") << "out/inner/file.txt"
                                        << "Reparse points are not allowed in a package path.";
        // This becomes root/linked/x, which is outside the package and behind a link as well. The
        // expected text shows that being outside is reported first.
        QTest::newRow("climbs out") << "../linked/x"
                                    << "Path is outside its package root.";
    }
    void containment()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        Tree t;
        QString got = "stale";
        QCOMPARE(resolvePackagePath(t.root + "/pkg/" + path, t.root + "/pkg", &got), error.isEmpty());
        QCOMPARE(got, error);
        QVERIFY(!resolvePackagePath(" ", t.root, &got));
        QCOMPARE(got, QString("Path and root must not be empty."));
    }

    void linksAndRoots()
    {
        Tree t;
        // The link sits in the middle of this path: every step below the root counts, not just the
        // last one.
        QVERIFY(hasReparsePointBetween(t.root + "/pkg/out/inner", t.root));
        QVERIFY(!hasReparsePointBetween(t.root + "/pkg/sub", t.root));
        QVERIFY(pathHasReparsePoint(t.root + "/linked/inner"));
        QVERIFY(!pathHasReparsePoint(t.root + "/pkg/sub"));
        // The temporary folder may itself be reached through a link, as on macOS, so results that
        // come back resolved are compared with canonical paths.
        const QString pkg = QFileInfo(t.root + "/pkg").canonicalFilePath();
        // The file deep.txt does not exist; the answer is still the direct child of the root that
        // would hold it.
        QCOMPARE(packageDirectoryOfPath(t.root + "/pkg/sub/deep.txt", t.root), pkg);
        QCOMPARE(packageDirectoryOfPath(t.root + "/.deleted/task/pkg/x", t.root), QString());
        QCOMPARE(packageDirectoryOfPath(t.root + "/linked/inner", t.root), QString());
        QCOMPARE(managedInstallRoot(t.root + "/pkg", t.root), QFileInfo(t.root).canonicalFilePath());
        // Two levels down is not a managed place, so the parent, root/pkg, is returned instead of
        // the install root.
        QCOMPARE(managedInstallRoot(t.root + "/pkg/sub", t.root), t.root + "/pkg");
    }

    // The value built from a directory and an install root: the root that manages it (its parent when none does),
    // the directory made absolute; the fields taken as given compare by the same rule.
    void packagePathValue()
    {
        Tree t;
        const PackagePath managed(t.root + "/pkg/../pkg", t.root);
        QCOMPARE(managed.root, QFileInfo(t.root).canonicalFilePath());
        QCOMPARE(managed.directory, t.root + "/pkg");
        const PackagePath nested(t.root + "/pkg/sub", t.root);
        QCOMPARE(nested.root, t.root + "/pkg");
        // A link is not a managed directory either, so the root falls back to the parent as it was
        // spelled.
        const PackagePath linked(t.root + "/linked", t.root);
        QCOMPARE(linked.root, t.root);
        const PackagePath relative(QStringLiteral("pkg"), QString());
        QCOMPARE(relative.directory, QDir::current().absoluteFilePath("pkg"));
        QCOMPARE(relative.root, QDir::currentPath());
        // withFields takes the root first, while the constructor takes the directory first.
        // Trailing slashes make no difference to the comparison.
        QVERIFY(managed == PackagePath::withFields(t.root + "/", t.root + "/pkg/"));
        QVERIFY(!(PackagePath() == PackagePath()));
    }

    void protectedLocations()
    {
        QVERIFY(isProtectedPackageLocation(QDir::tempPath()));
        QVERIFY(isProtectedPackageLocation("/"));
        // A blank path counts as protected, so a missing value is refused rather than let through.
        QVERIFY(isProtectedPackageLocation(" "));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(isProtectedPackageLocation(desktop));
        // The desktop itself is protected, but a folder below it is not.
        QVERIFY(!isProtectedPackageLocation(desktop + "/plugin"));
    }

    void referenceRoots()
    {
        Tree t;
        ExtensionRegistryReference canonical;
        canonical.packageRoot = "/p/x";
        QCOMPARE(referencePackageRoot(canonical), QString("/p/x"));
        QCOMPARE(packageRootForSettings(canonical, t.root), QString("/p/x"));

        ExtensionRegistryReference legacy;
        legacy.executionContract = ExecutionContract::Legacy;
        legacy.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, 0, {{"path", t.root + "/pkg/sub"}}};
        QCOMPARE(referencePackageRoot(legacy), t.root + "/pkg/sub");
        // With an install root, the legacy path pkg/sub is raised to its package directory, pkg.
        // Without one, as in the next check, it is returned unchanged.
        QCOMPARE(packageRootForSettings(legacy, t.root), QFileInfo(t.root + "/pkg").canonicalFilePath());
        QCOMPARE(packageRootForSettings(legacy, QString()), t.root + "/pkg/sub");
        legacy.legacyPayload->data.insert("package_root", t.root + "/pkg");
        // An explicit package_root wins over path and is returned as spelled, not resolved.
        QCOMPARE(packageRootForSettings(legacy, t.root), t.root + "/pkg");
        legacy.legacyPayload->source = LegacySource::ControlsActions;
        QCOMPARE(referencePackageRoot(legacy), QString());
    }
};

GLIM_TEST_CLASS(TestPackagePaths)
#include "tst_packagepaths.moc"
